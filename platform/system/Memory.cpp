/*
 * Scans a meminfo listing line by line, keeps the few entries it needs as bytes, and fills the
 * caller's status only once enough of them were found; on failure the status is left untouched.
 */
#include "platform/system/Memory.h"

#include <cstdio>
#include <cstring>

namespace platform::system {

bool GetMemoryStatus(MemoryStatus& status, const std::string& meminfo)
{
    FILE* f = std::fopen(meminfo.c_str(), "re");
    if (!f)
        return false;
    uint64_t total = 0, available = 0, free = 0, buffers = 0, cached = 0;
    bool haveTotal = false, haveAvailable = false, haveFree = false;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        char key[64];
        unsigned long long kib = 0;
        // Lines that are not a name, a colon and a number are skipped.
        if (std::sscanf(line, "%63[^:]: %llu", key, &kib) != 2)
            continue;
        const uint64_t bytes = static_cast<uint64_t>(kib) * 1024;
        // Whole names are compared, so "SwapCached" is not taken for "Cached".
        if (!std::strcmp(key, "MemTotal")) { total = bytes; haveTotal = true; }
        else if (!std::strcmp(key, "MemAvailable")) { available = bytes; haveAvailable = true; }
        else if (!std::strcmp(key, "MemFree")) { free = bytes; haveFree = true; }
        else if (!std::strcmp(key, "Buffers")) buffers = bytes;
        else if (!std::strcmp(key, "Cached")) cached = bytes;
    }
    std::fclose(f);
    // Buffers and Cached may be absent and then count as 0; the total may not.
    if (!haveTotal || (!haveAvailable && !haveFree))
        return false;
    status.totalPhysical = total;
    // Kernels before 3.14 give no estimate; free memory and the caches come close to it.
    status.availablePhysical = haveAvailable ? available : free + buffers + cached;
    return true;
}

} // namespace platform::system
