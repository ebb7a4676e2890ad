// Reads the bytes as the map-service version list and asks the sources for tile addresses
// with the prefixes it installed.
#include "raster/GMFileHolder.h"
#include "raster/TileKey.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGMFileHolder holder;
    (void)holder.ParseMapVersions(std::string(reinterpret_cast<const char*>(data), size));
    for (int type = 1; type < holder.GetSourceCount(); ++type)
        for (int i = 0; i < 3; ++i)
            (void)holder.GetRequestUrl(TileKey(10, static_cast<uint8_t>(type), 600 + i, 300));
    return 0;
}
