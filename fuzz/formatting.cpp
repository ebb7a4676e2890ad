// Parses the bytes as typed numbers and coordinates, narrow and wide.
#include "foundation/Formatting.h"
#include "foundation/FormatSettings.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the coordinate format the pair is read in (5 is UTM).
    if (size) {
        GetFormatSettings().CoordinateFormat.Set(data[0] % 6);
        GetFormatSettings().UTMZone.Set(static_cast<int8_t>(data[0]) / 6 % 61);
        ++data;
        --size;
    }
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    // Wide texts from pairs of bytes, so that signs like the degree sign can appear.
    std::wstring wide;
    for (size_t i = 0; i + 1 < size; i += 2)
        wide += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    (void)ParseDouble(narrow);
    (void)ParseDoubleW(wide);
    (void)ParseCoordinate(wide);
    (void)ParseCoordinate(std::wstring(narrow.begin(), narrow.end()));
    const size_t half = wide.size() / 2;
    double lon = 0, lat = 0;
    ParseCoordinates(wide.substr(0, half), wide.substr(half), lon, lat);
    if (std::isfinite(lon) && std::isfinite(lat))
        for (int format = 0; format <= 4; ++format)
            (void)FormatCoordinate(lat, true, format);
    std::wstring lonText, latText;
    FormatCoordinates(lon, lat, lonText, latText);
    return 0;
}
