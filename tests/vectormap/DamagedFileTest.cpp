// Damaged copies of the mkgmap fixtures: cut short at many points, with flipped bytes and with
// offsets and lengths pointed far away. Each either fails to open or is read whole, and the
// sanitizers watch every read.
#include "vectormap/IMGFile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "display/IStatusPainter.h"
#include "tests/support/TempDir.h"
#include "tests/vectormap/Fixtures.h"
#include "tests/vectormap/ImgBuilder.h"
#include "tests/vectormap/MapWalk.h"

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
