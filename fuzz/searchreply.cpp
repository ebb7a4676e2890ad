// Scans the bytes as a place-search reply.
#include "online/SearchReply.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the reply's bytes, so that a read past its end is seen.
    char* body = size ? static_cast<char*>(std::malloc(size)) : nullptr;
    if (size)
        __builtin_memcpy(body, data, size);
    // A second name in one element reuses the element's coordinates, so only each text on its
    // own is bounded by the reply.
    ScanSearchReply(body, static_cast<int>(size), [&](const std::string& name, const std::string& lat, const std::string& lon) {
        if (name.empty() || lat.empty() || lon.empty() || name.size() + lat.size() + lon.size() > size)
            std::abort();
    });
    std::free(body);
    return 0;
}
