// Reads everything a map offers, as the drawing code will: levels, subdivisions and their
// bytes. Used on damaged files, where only the absence of faults counts.
#pragma once

#include <vector>

#include "vectormap/IMGFile.h"

namespace imgtest {

inline size_t WalkEveryObject(CIMGFile& file)
{
    size_t bytes = 0;
    for (const auto& map : file.GetMaps()) {
        CTRESubfile& tre = map->GetTRE();
        (void)tre.GetLevelBits();
        for (const CTRESubdivision& s : tre.GetSubdivisions()) {
            std::vector<uint8_t> data(s.rgnLength);
            map->GetRGN().Read(data.data(), s.rgnOffset, s.rgnLength);
            bytes += data.size();
        }
    }
    return bytes;
}

} // namespace imgtest
