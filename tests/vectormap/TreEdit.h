// Damaging a copy of a compiled map in place: the bytes of its TRE subfiles, reached by their
// offsets within the subfile, wherever the file's blocks put them.
#pragma once

#include "tests/vectormap/Fixtures.h"
#include "tests/vectormap/ImgBuilder.h"
#include "vectormap/IMGFile.h"
#include "vectormap/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imgtest {

// A subdivision record: its offset within the TRE subfile, and whether its level is the last
// (whose records are 14 bytes long instead of 16).
struct TreRecord {
    uint64_t at;
    bool lastLevel;
};

// The byte of the copy at an offset within a TRE subfile; nullptr outside the subfile.
using TreByte = std::function<uint8_t*(uint64_t)>;

// The file's bytes, handed to edit once for each map with a TRE subfile, with its byte access
// and its subdivision records in file order.
inline std::vector<uint8_t> EditTre(const std::string& path,
                                    const std::function<void(const TreByte&, const std::vector<TreRecord>&)>& edit)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    CIMGFile f;
    EXPECT_TRUE(f.Open(Wide(path)));
    for (const auto& map : f.GetMaps()) {
        if (!map->HasSubfile("TRE"))
            continue;
        const CIMGSubfile& sub = map->GetSubfile("TRE");
        const TreByte byte = [&](uint64_t o) -> uint8_t* {
            for (const auto& fr : sub.GetFragments())
                if (o >= fr.start && o < fr.start + fr.length) {
                    const uint32_t bs = fr.entry->GetBlockSize();
                    return &bytes[uint64_t{fr.entry->GetBlocks()[(o - fr.start) / bs]} * bs + (o - fr.start) % bs];
                }
            return nullptr;
        };
        uint8_t h[0x31] = {};
        sub.Read(h, 0, sizeof h);
        uint64_t at = img::U32(h + 0x29);
        CTRESubfile& tre = map->GetTRE();
        tre.ReadLevels();
        std::vector<TreRecord> records;
        for (const CTRELevel& level : tre.GetLevels())
            for (unsigned n = 0; n < level.subdivisions; ++n, at += level.lastLevel ? 14 : 16)
                records.push_back({at, level.lastLevel});
        edit(byte, records);
    }
    return bytes;
}

} // namespace imgtest
