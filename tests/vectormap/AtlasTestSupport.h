// Shared by the atlas tests: a settings key in a temporary home, and small IMG files of our own
// whose area and levels a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../support/TempDir.h"
#include "ImgBuilder.h"
#include "platform/Registry.h"

namespace imgtest {

class AtlasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<TempHome>();
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key),
                  platform::ERROR_SUCCESS);
    }
    void TearDown() override
    {
        platform::RegCloseKey(key);
        // Before the temporary home goes away, or the settings would be written elsewhere.
        platform::RegShutdown();
        home.reset();
    }
    std::filesystem::path Dir() const { return home->path(); }

    std::unique_ptr<TempHome> home;
    platform::HKEY key = nullptr;
};

// Writes an IMG file with one map over the rectangle (24-bit map units) and two levels of 18
// and 20 bits, one subdivision each, that hold no objects but count as filled.
inline void WriteSmallMap(const std::filesystem::path& path, int32_t west, int32_t south, int32_t east,
                          int32_t north, std::vector<uint8_t> bits = {18, 20})
{
    TreBuilder tre;
    tre.west = west;
    tre.south = south;
    tre.east = east;
    tre.north = north;
    for (size_t i = 0; i < bits.size(); ++i) {
        tre.levels.push_back({static_cast<uint8_t>(i), bits[i], 1});
        TreBuilder::Sub s;
        s.kinds = 0x10;
        s.lon = (west + east) / 2;
        s.lat = (south + north) / 2;
        const int unit = 1 << (24 - bits[i]);
        s.halfWidth = static_cast<uint16_t>((east - west) / 2 / unit + 1);
        s.halfHeight = static_cast<uint16_t>((north - south) / 2 / unit + 1);
        s.next = i + 1 < bits.size() ? static_cast<uint16_t>(i + 2) : 0;
        tre.subs.push_back(s);
    }
    ImgBuilder img;
    img.AddSubfile("TRE", tre.Build(), img.FirstDataBlock(1));
    WriteFile(path, img.Build());
}

} // namespace imgtest
