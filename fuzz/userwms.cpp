// Reads the bytes as the ini file of a user tile source, then asks the source for the URL,
// cache path and demo point of tiles at every zoom. The cache folders made are removed again.
#include "raster/UserWMSMapSource.h"
#include "raster/TileKey.h"

#include "platform/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::Folder() / "mapcfg.ini";
    const auto cache = fuzz::Folder() / "cache";
    fuzz::WriteFile(path, data, size);
    {
        CUserWMSMapSource source(8, L"Fuzz", fuzz::Wide(path), fuzz::Wide(cache), 1, 2, 3);
        if (source.GetState() == CUserWMSMapSource::StateUsable) {
            GeoPoint point{0, 0};
            double scale = 0;
            source.GetDemoPoint(point, scale);
            for (int level = 0; level <= 18; ++level) {
                const TileKey key(static_cast<uint8_t>(level), 8, 3 * level + 1, 5 * level + 2);
                (void)source.GetRequestUrl(key);
                std::wstring folder, fileName;
                if (source.GetTilePath(key, folder, fileName, fuzz::Wide(cache))) {
                    // Whatever the templates say, the tile stays below the cache folder.
                    const std::filesystem::path full =
                        (std::filesystem::path(platform::ToUtf8(folder)) / platform::ToUtf8(fileName)).lexically_normal();
                    if (full.string().rfind(cache.string() + "/", 0) != 0)
                        std::abort();
                }
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(cache, ec);
    return 0;
}
