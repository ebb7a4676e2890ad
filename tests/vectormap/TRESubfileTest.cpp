// TRE levels and subdivisions on hand-made subfiles.
#include "vectormap/IMGFile.h"

#include <gtest/gtest.h>

#include "display/IStatusPainter.h"
#include "tests/support/TempDir.h"
#include "tests/vectormap/ImgBuilder.h"

using namespace imgtest;

namespace {

struct RecordingStatus : IStatusPainter {
    std::vector<std::string> calls;
    void SetText(const std::wstring&) override { calls.push_back("text"); }
    void SetProgressTotal(int level, unsigned total) override
    {
        calls.push_back("total " + std::to_string(level) + " " + std::to_string(total));
    }
    void SetProgressPos(int level, unsigned done) override
    {
        calls.push_back("pos " + std::to_string(level) + " " + std::to_string(done));
    }
    void StepProgress(int level) override { calls.push_back("step " + std::to_string(level)); }
};

// A map with levels 18 (two subdivisions, the second terminating by count), 20 and 24 bits.
TreBuilder ThreeLevels()
{
    TreBuilder t;
    t.north = 0x210000; t.east = 0x070000; t.south = 0x200000; t.west = 0x060000;
    t.levels = {{2, 18, 2}, {1, 20, 2}, {0, 24, 3}};
    t.subs = {
        {0, 0, 0x064000, 0x204000, 0x100, 0x100, false, 3},
        {0, 0, 0x066000, 0x204000, 0x100, 0x100, false, 4},
        {0, 0x40, 0x064000, 0x204000, 0x300, 0x300, true, 5},
        {0x20, 0x10, 0x066000, 0x204000, 0x300, 0x300, true, 7},
        {0x40, 0x10, 0x064000, 0x204000, 0x1000, 0x1000, false, 0},
        {0x60, 0x80, 0x064100, 0x204100, 0x1000, 0x1000, true, 0},
        {0x90, 0x90, 0x066000, 0x204000, 0x7FFF, 0x1000, false, 0},
    };
    return t;
}

struct Map {
    TempDir dir;
    CIMGFile file;
    explicit Map(const TreBuilder& tre, size_t rgnLength = 0xA0)
    {
        ImgBuilder b;
        const auto t = tre.Build();
        b.AddSubfile("TRE", t, b.FirstDataBlock(2));
        b.AddSubfile("RGN", RgnSubfile(std::vector<uint8_t>(rgnLength, 0)),
                     static_cast<uint16_t>(b.FirstDataBlock(2) + (t.size() + 511) / 512));
        WriteFile(dir / "m.img", b.Build());
        EXPECT_TRUE(file.Open((dir / "m.img").wstring()));
    }
    CTRESubfile& tre() { return file.GetMaps()[0]->GetTRE(); }
};

} // namespace

TEST(TRESubfile, HeaderGivesBoundsAndReadsNothingMore)
{
    Map m(ThreeLevels());
    const GeoRect b = m.tre().GetBounds();
    EXPECT_EQ(b, GeoRect(0x060000 << 6, 0x200000 << 6, 0x070000 << 6, 0x210000 << 6));
    EXPECT_TRUE(m.file.NeedsParsing());
    EXPECT_FALSE(m.tre().LevelsRead());
    EXPECT_EQ(m.file.GetCentre(), GeoPoint(0x068000 << 6, 0x208000 << 6));
    EXPECT_EQ(m.file.GetBounds(), b);
}

TEST(TRESubfile, MapAcrossThe180thMeridianKeepsWestBelowEast)
{
    TreBuilder t = ThreeLevels();
    t.west = 0x7F0000;  // 178.6 degrees east
    t.east = -0x7F0000; // 178.6 degrees west
    Map m(t);
    const GeoRect b = m.tre().GetBounds();
    EXPECT_EQ(b.minLon, 0x7F0000 << 6);
    EXPECT_EQ(b.maxLon, -(0x7F0000 << 6) + 0x40000000);
    EXPECT_LT(b.minLon, b.maxLon);
}

TEST(TRESubfile, LevelsAndSubdivisionsAsRecorded)
{
    Map m(ThreeLevels());
    RecordingStatus status;
    m.file.ReadSubdivisions(&status, 1);
    EXPECT_FALSE(m.file.NeedsParsing());
    EXPECT_TRUE(m.file.IsParsed());

    const auto& levels = m.tre().GetLevels();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].zoom, 2);
    EXPECT_EQ(levels[2].bits, 24);
    EXPECT_TRUE(levels[2].lastLevel);
    EXPECT_FALSE(levels[1].lastLevel);

    const auto& subs = m.tre().GetSubdivisions();
    ASSERT_EQ(subs.size(), 7u);
    // Counts end each level: the last of each level terminates even without bit 15.
    EXPECT_FALSE(subs[0].terminating);
    EXPECT_TRUE(subs[1].terminating);
    EXPECT_TRUE(subs[3].terminating);
    EXPECT_TRUE(subs[6].terminating);
    EXPECT_EQ(subs[4].levelNumber, 2);
    EXPECT_EQ(subs[4].level, &levels[2]);
    // Bounds: half sizes in units of 2^(30 - bits).
    EXPECT_EQ(subs[0].centre, GeoPoint(0x064000 << 6, 0x204000 << 6));
    EXPECT_EQ(subs[0].bounds.minLon, (0x064000 << 6) - (0x100 << 12));
    EXPECT_EQ(subs[2].bounds.maxLat, (0x204000 << 6) + (0x300 << 10));
    EXPECT_EQ(subs[6].bounds.maxLon, (0x066000 << 6) + (0x7FFF << 6));
    // RGN lengths come from the next record; the last one reaches the end of the RGN data.
    EXPECT_EQ(subs[3].rgnLength, 0x20u);
    EXPECT_EQ(subs[5].rgnLength, 0x30u);
    EXPECT_EQ(subs[6].rgnLength, 0xA0u - 0x90u);
    // The last level's records are 14 bytes: 4 x 16 + 3 x 14.
    ASSERT_GE(status.calls.size(), 4u);
    EXPECT_EQ(status.calls[0], "total 1 1");
    EXPECT_EQ(status.calls[1], "total 2 106");
    EXPECT_EQ(status.calls[2], "pos 2 0");
    EXPECT_EQ(status.calls[6], "pos 2 64");
    EXPECT_EQ(status.calls[8], "pos 2 92");
    EXPECT_EQ(status.calls.back(), "step 1");
    // The top level holds nothing and is left out of the level list.
    EXPECT_EQ(m.tre().GetLevelBits(), (std::vector<uint8_t>{20, 24}));
}

TEST(TRESubfile, NoStatusPainterReadsNothing)
{
    Map m(ThreeLevels());
    m.file.ReadSubdivisions(nullptr, 0);
    EXPECT_TRUE(m.file.NeedsParsing());
    EXPECT_EQ(m.tre().GetLevelBits().size(), 2u); // reads on demand
    EXPECT_FALSE(m.file.NeedsParsing());
}

TEST(TRESubfile, LinksDownTheTreeMustPointIntoTheNextLevel)
{
    TreBuilder t = ThreeLevels();
    t.subs[0].next = 1;      // itself
    t.subs[1].next = 2;      // its own level
    t.subs[2].next = 1;      // a coarser level
    t.subs[3].next = 0xFFFF; // past the end
    Map m(t);
    const auto& subs = [&]() -> const std::vector<CTRESubdivision>& {
        m.tre().ReadSubdivisions(nullptr, 0);
        return m.tre().GetSubdivisions();
    }();
    ASSERT_EQ(subs.size(), 7u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(subs[i].nextLevel, 0) << i;

    TreBuilder skip = ThreeLevels();
    skip.subs[0].next = 5; // two levels down
    Map m2(skip);
    m2.tre().ReadSubdivisions(nullptr, 0);
    EXPECT_EQ(m2.tre().GetSubdivisions()[0].nextLevel, 0);
    EXPECT_EQ(m2.tre().GetSubdivisions()[1].nextLevel, 4);
}

TEST(TRESubfile, DamagedLengthsAndOffsets)
{
    // RGN offsets that go down, or past the RGN data, give no bytes to paint.
    TreBuilder t = ThreeLevels();
    t.subs[4].rgnOffset = 0x80;
    t.subs[6].rgnOffset = 0x5000;
    Map m(t);
    m.tre().ReadSubdivisions(nullptr, 0);
    const auto& subs = m.tre().GetSubdivisions();
    EXPECT_EQ(subs[3].rgnLength, 0x80u - 0x20u);
    EXPECT_EQ(subs[4].rgnLength, 0u);
    EXPECT_EQ(subs[5].rgnLength, 0xA0u - 0x60u); // the next offset lies past the data
    EXPECT_EQ(subs[6].rgnLength, 0u);

    // Levels of 0 or 31 bits and full half sizes do not overflow.
    TreBuilder odd = ThreeLevels();
    odd.levels[0].bits = 0;
    odd.levels[1].bits = 31;
    odd.subs[0].halfWidth = 0x7FFF;
    odd.subs[2].halfWidth = 0x7FFF;
    Map m2(odd);
    EXPECT_EQ(m2.tre().GetLevelBits(), (std::vector<uint8_t>{31, 24}));
}

TEST(TRESubfile, SectionsLongerThanTheSubfileAreCut)
{
    TreBuilder t = ThreeLevels();
    auto bytes = t.Build();
    Put32(bytes, 0x25, 0xFFFFFFF0); // levels
    Put32(bytes, 0x2D, 0xFFFFFFF0); // subdivisions
    ImgBuilder b;
    b.AddSubfile("TRE", bytes, b.FirstDataBlock(1));
    TempDir dir;
    WriteFile(dir / "m.img", b.Build());
    CIMGFile f;
    ASSERT_TRUE(f.Open((dir / "m.img").wstring()));
    CTRESubfile& tre = f.GetMaps()[0]->GetTRE();
    tre.ReadSubdivisions(nullptr, 0);
    // Everything after the levels offset reads as levels; no subdivision section remains after it,
    // and nothing larger than the subfile was allocated.
    EXPECT_LE(tre.GetLevels().size(), bytes.size() / 4);
    EXPECT_TRUE(tre.SubdivisionsRead());
}
