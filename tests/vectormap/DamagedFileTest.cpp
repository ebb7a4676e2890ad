// Damaged copies of the mkgmap fixtures: cut short at many points, with flipped bytes and with
// offsets and lengths pointed far away. Each either fails to open or is read whole, and the
// sanitizers watch every read.
#include "vectormap/IMGFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <tuple>

#include "display/IStatusPainter.h"
#include "tests/support/TempDir.h"
#include "tests/vectormap/CallRecorder.h"
#include "tests/vectormap/Fixtures.h"
#include "tests/vectormap/ImgBuilder.h"
#include "tests/vectormap/MapWalk.h"
#include "tests/vectormap/TreEdit.h"
#include "vectormap/LittleEndian.h"

using namespace imgtest;

namespace {

struct NullStatus : IStatusPainter {
    void SetText(const std::wstring&) override {}
    void SetProgressTotal(int, unsigned) override {}
    void SetProgressPos(int, unsigned) override {}
    void StepProgress(int) override {}
};

struct Damaged {
    std::string what;
    std::vector<uint8_t> bytes;
};

// Where each subfile starts in the intact file (its first block).
std::vector<std::pair<std::string, size_t>> SubfileStarts(const std::string& path)
{
    std::vector<std::pair<std::string, size_t>> starts;
    CIMGFile f;
    if (!f.Open(Wide(path)))
        return starts;
    for (const auto& e : f.GetEntries())
        if (e->IsUsed() && e->GetPart() == 0 && !e->GetBlocks().empty())
            starts.emplace_back(e->GetType(), static_cast<size_t>(e->GetBlocks()[0]) * f.GetBlockSize());
    return starts;
}

std::vector<Damaged> Damage(const std::string& name, size_t truncations, bool fields, int flips)
{
    const std::string path = FixturePath(name);
    const auto good = ReadFile(path);
    std::vector<Damaged> out;
    uint32_t seed = 12345;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };

    for (size_t i = 1; i <= truncations; ++i) {
        size_t at = good.size() * i / (truncations + 1) + rnd() % 7;
        out.push_back({"cut at " + std::to_string(at), std::vector<uint8_t>(good.begin(), good.begin() + at)});
    }
    for (size_t at : {size_t{0x40C}, size_t{0x61}, size_t{0x62}, size_t{0x600}, size_t{0x600 + 17}, size_t{0x600 + 32}})
        for (uint8_t x : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
            auto b = good;
            b[at] ^= x;
            out.push_back({"flip " + std::to_string(at), b});
        }
    for (const auto& [type, start] : SubfileStarts(path)) {
        if (type != "TRE" && type != "RGN" && type != "LBL" && type != "NET")
            continue; // subfiles the reader never looks into
        // Header fields: offsets and lengths pointed far away or made huge.
        for (size_t field = 0x15; fields && field < 0xB0 && start + field + 4 <= good.size(); field += 2)
            for (uint32_t v : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x00FFFFFFu, 0x00000000u}) {
                auto b = good;
                Put32(b, start + field, v);
                out.push_back({type + " field " + std::to_string(field) + " = " + std::to_string(v), b});
            }
        // Random flips in the subfile's first bytes (headers, levels, subdivisions, objects).
        for (int k = 0; k < flips; ++k) {
            auto b = good;
            size_t at = start + rnd() % 1024;
            if (at >= b.size())
                continue;
            b[at] ^= static_cast<uint8_t>(1 + rnd() % 255);
            out.push_back({type + " flip " + std::to_string(at - start), b});
        }
    }
    // Flips anywhere in the file.
    for (int k = 0; k < 2 * flips; ++k) {
        auto b = good;
        size_t at = rnd() % b.size();
        b[at] ^= static_cast<uint8_t>(1 + rnd() % 255);
        out.push_back({"flip anywhere " + std::to_string(at), b});
    }
    return out;
}

} // namespace

struct DamageCase {
    const char* img;
    size_t truncations;
    bool fields;
    int flips;
};

class DamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, OpenOrFailWithoutFaults)
{
    const DamageCase& c = GetParam();
    TempDir dir;
    const auto path = dir / "damaged.img";
    size_t opened = 0, failed = 0;
    for (const Damaged& d : Damage(c.img, c.truncations, c.fields, c.flips)) {
        SCOPED_TRACE(std::string(c.img) + ": " + d.what);
        WriteFile(path, d.bytes);
        CIMGFile f;
        if (!f.Open(path.wstring())) {
            ++failed;
            continue;
        }
        ++opened;
        NullStatus status;
        f.ReadSubdivisions(&status, 0);
        (void)f.GetBounds();
        (void)f.GetCentre();
        WalkEveryObject(f);
        // And through the walk down the tree, at every level, in every pass.
        for (const auto& map : f.GetMaps())
            for (uint8_t bits : map->GetTRE().GetLevelBits())
                for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}}) {
                    CallRecorder painter(GeoRect(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2));
                    f.Draw(painter, bits, kind, kind != 64);
                }
    }
    // Cuts inside the data never open; most single flips still do.
    EXPECT_GE(failed, c.truncations / 2);
    EXPECT_GT(opened, 0u);
}

// The large map gets fewer cases: each of its copies is decoded whole.
INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFiles,
                         ::testing::Values(DamageCase{"town.img", 80, true, 60},
                                           DamageCase{"town-route.img", 40, true, 60},
                                           DamageCase{"town-cp1252.img", 40, true, 60},
                                           DamageCase{"gmapsupp.img", 80, true, 60},
                                           DamageCase{"grid.img", 24, false, 12}),
                         [](const auto& info) {
                             std::string n = info.param.img;
                             n = n.substr(0, n.find('.'));
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

namespace {

const GeoRect kAll(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);

// What a pass paints, in an order that does not depend on the walk.
std::multiset<std::tuple<int, unsigned, std::wstring, int32_t, int32_t>> PaintedSet(const CallRecorder& r)
{
    std::multiset<std::tuple<int, unsigned, std::wstring, int32_t, int32_t>> out;
    for (size_t i = 0; i < r.calls.size(); ++i) {
        const PainterCall& c = r.calls[i];
        if (c.op == PainterCall::PaintPoint)
            out.emplace(c.op, c.type, c.label, c.point.lon, c.point.lat);
        else if ((c.op == PainterCall::Polygon || c.op == PainterCall::Polyline) && i + 1 < r.calls.size())
            out.emplace(c.op, c.type, c.label, r.calls[i + 1].point.lon, r.calls[i + 1].point.lat);
    }
    return out;
}

// A copy of the file whose subdivision records have lost their terminating flags.
std::vector<uint8_t> WithoutTerminatingFlags(const std::string& path, size_t& cleared)
{
    cleared = 0;
    return EditTre(path, [&](const TreByte& byte, const std::vector<TreRecord>& records) {
        for (const TreRecord& r : records)
            // The flag is bit 15 of the half width, at record byte 11.
            if (uint8_t* b = byte(r.at + 11)) {
                cleared += (*b & 0x80) != 0;
                *b &= 0x7F;
            }
    });
}

} // namespace

// A real tile whose terminating flags are gone paints every object of every level once, the
// same as the sound file, also when only part of it is in view.
TEST(DamagedTree, TerminatingFlagsClearedPaintEachObjectOnce)
{
    for (const char* name : {"town.img", "gmapsupp.img", "grid.img"}) {
        SCOPED_TRACE(name);
        size_t cleared = 0;
        TempDir dir;
        WriteFile(dir / "flagless.img", WithoutTerminatingFlags(FixturePath(name), cleared));
        EXPECT_GT(cleared, 0u);
        CIMGFile sound, flagless;
        ASSERT_TRUE(sound.Open(Wide(FixturePath(name))));
        ASSERT_TRUE(flagless.Open((dir / "flagless.img").wstring()));
        const GeoRect b = sound.GetBounds();
        const GeoRect views[] = {kAll, GeoRect(b.minLon, b.minLat, b.minLon + (b.maxLon - b.minLon) / 3,
                                               b.minLat + (b.maxLat - b.minLat) / 3)};
        for (const GeoRect& view : views) {
            for (uint8_t bits : sound.GetMaps().front()->GetTRE().GetLevelBits()) {
                for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}}) {
                    SCOPED_TRACE(testing::Message() << "level " << int(bits) << " kind " << int(kind));
                    CallRecorder a(view), c(view);
                    sound.Draw(a, bits, kind, true);
                    flagless.Draw(c, bits, kind, true);
                    EXPECT_EQ(PaintedSet(a), PaintedSet(c));
                    EXPECT_LE(c.Count(PainterCall::Visible), a.Count(PainterCall::Visible) + 1);
                }
            }
        }
    }
}

// Crafted trees of a few kilobytes without any terminating flag whose links are sound but
// shared: every parent of a level names the first subdivision of the next one as its first
// child. Walked naively, 16 levels of 4 ask for 4^16 paints; each finest subdivision holds one
// point, which is painted once.
TEST(DamagedTree, SharedChildrenWithoutTerminatingFlagsAreWalkedOnce)
{
    struct Case {
        int levels;
        int perLevel;
        bool shared; // every parent links to the first subdivision of the next level
    };
    const Case cases[] = {{3, 4, true}, {3, 4, false}, {16, 4, true}, {16, 4, false}, {8, 300, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.levels << " levels of " << k.perLevel << (k.shared ? " shared" : ""));
        TreBuilder tre;
        tre.west = tre.south = 100000;
        tre.east = tre.north = 104000;
        std::vector<uint8_t> rgn;
        for (int l = 0; l < k.levels; ++l) {
            tre.levels.push_back({static_cast<uint8_t>(l), static_cast<uint8_t>(8 + l), static_cast<uint16_t>(k.perLevel)});
            for (int i = 0; i < k.perLevel; ++i) {
                TreBuilder::Sub s;
                s.lon = s.lat = 102000;
                s.halfWidth = s.halfHeight = 100;
                const int nextFirst = (l + 1) * k.perLevel + 1; // 1-based
                if (l + 1 < k.levels)
                    s.next = static_cast<uint16_t>(k.shared ? nextFirst : nextFirst + i);
                if (l + 1 == k.levels) {
                    // One point each, told apart by its longitude.
                    s.kinds = 0x10;
                    s.rgnOffset = static_cast<uint32_t>(rgn.size());
                    rgn.insert(rgn.end(), {0x2F, 0, 0, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0});
                }
                tre.subs.push_back(s);
            }
        }
        ImgBuilder img;
        const uint16_t first = img.FirstDataBlock(2);
        const auto treBytes = tre.Build();
        img.AddSubfile("TRE", treBytes, first);
        img.AddSubfile("RGN", RgnSubfile(rgn), static_cast<uint16_t>(first + (treBytes.size() + 511) / 512));
        TempDir dir;
        WriteFile(dir / "tree.img", img.Build());
        CIMGFile file;
        ASSERT_TRUE(file.Open((dir / "tree.img").wstring()));
        const uint8_t finest = static_cast<uint8_t>(8 + k.levels - 1);
        for (bool direct : {true, false}) {
            for (int pass = 0; pass < 2; ++pass) {
                CallRecorder painter(kAll);
                file.Draw(painter, finest, 16, direct);
                std::set<int32_t> lons;
                for (const PainterCall& c : painter.calls)
                    if (c.op == PainterCall::PaintPoint)
                        lons.insert(c.point.lon);
                EXPECT_EQ(painter.Count(PainterCall::PaintPoint), static_cast<size_t>(k.perLevel));
                EXPECT_EQ(lons.size(), static_cast<size_t>(k.perLevel));
                EXPECT_LE(painter.Count(PainterCall::Visible), 2u * k.levels * k.perLevel);
            }
        }
    }
}
