// Every type that mkgmap writes for our OSM files and for the synthetic city has a style of its
// own in the built-in day scheme, and every area and line type a row in the night overlay:
// none of them is drawn as an unknown type (a "?" icon, a red area, a red dashed line).
// The maps are compiled with mkgmap's default style while the test runs.
#include "tests/display/DisplayTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/vectormap/Fixtures.h"
#include "tests/vectormap/RecordingPainter.h"

#include "display/ColorScheme.h"
#include "display/FontCache.h"
#include "platform/resources/Resources.h"
#include "vectormap/IMGFile.h"
#include "vectormap/RGNSubfile.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

using namespace display_test;
namespace fs = std::filesystem;

namespace {

struct Types {
    std::set<unsigned> areas, lines, points;
};

bool Quiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Every object of every level of every map in the file.
void Collect(const fs::path& img, Types& types)
{
    CIMGFile file;
    ASSERT_TRUE(file.Open(img.wstring())) << img;
    for (const auto& map : file.GetMaps()) {
        CTRESubfile& tre = map->GetTRE();
        tre.ReadSubdivisions(nullptr, 0);
        for (const CTRESubdivision& s : tre.GetSubdivisions()) {
            std::vector<uint8_t> bytes;
            map->GetRGN().ReadSubdivision(s, bytes);
            imgtest::RecordingPainter painter;
            for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}})
                CRGNSubfile::PaintSubdivision(s, bytes.data(), s.rgnLength, kind, painter);
            for (const auto& o : painter.objects) {
                if (o.what == 'A' && o.type != 0x4A && o.type != 0x4B) // never drawn
                    types.areas.insert(o.type);
                else if (o.what == 'L')
                    types.lines.insert(o.type);
                else if (o.what == 'P')
                    types.points.insert(o.type);
            }
        }
    }
}

std::string Hex(const std::set<unsigned>& types)
{
    std::ostringstream out;
    for (unsigned t : types)
        out << " 0x" << std::hex << t;
    return out.str();
}

class SchemeCoverage : public PainterTest {};

} // namespace

TEST_F(SchemeCoverage, EveryTypeOfTheCompiledMapsHasADayAndANightStyle)
{
    if (!Quiet("command -v mkgmap"))
        GTEST_SKIP() << "mkgmap is not installed";
    TempDir dir;
    std::vector<fs::path> maps;
    const fs::path data = fs::path(TOLMO_TEST_DATA) / "img";
    const std::vector<fs::path> sources = {data / "town.osm", data / "ostfeld.osm", data / "unicode.osm",
                                           imgtest::OsmPath("grid.osm"),
                                           fs::path(TOLMO_SOURCE_DIR) / "resources/demo/demo-town.osm"};
    int name = 63249001;
    for (const fs::path& osm : sources) {
        ASSERT_TRUE(fs::exists(osm)) << osm;
        const fs::path out = dir / std::to_string(name);
        fs::create_directories(out);
        ASSERT_TRUE(Quiet("mkgmap --output-dir='" + out.string() + "' --mapname=" + std::to_string(name) + " '" +
                          osm.string() + "'"))
            << osm;
        maps.push_back(out / (std::to_string(name) + ".img"));
        ++name;
    }
    ASSERT_TRUE(Quiet("'" TOLMO_SOURCE_DIR "/tools/osm/build-synthetic-map.sh' '" + (dir / "city").string() + "'"));
    maps.push_back(dir / "city" / "synthetic-city.img");

    Types types;
    for (const fs::path& img : maps)
        Collect(img, types);
    ASSERT_GT(types.areas.size(), 10u);
    ASSERT_GT(types.lines.size(), 6u);
    ASSERT_GT(types.points.size(), 40u);

    // The day scheme, as the program loads it.
    InitPainter();
    painter->LoadSchemeResources(false);
    const CColorScheme& day = painter->GetScheme();
    std::set<unsigned> noDay[3];
    for (unsigned t : types.areas)
        if (!day.FindArea(t))
            noDay[0].insert(t);
    for (unsigned t : types.lines)
        if (!day.FindLine(t))
            noDay[1].insert(t);
    for (unsigned t : types.points)
        if (!day.FindPoint(t))
            noDay[2].insert(t);
    EXPECT_TRUE(noDay[0].empty()) << "areas without a day style:" << Hex(noDay[0]);
    EXPECT_TRUE(noDay[1].empty()) << "lines without a day style:" << Hex(noDay[1]);
    EXPECT_TRUE(noDay[2].empty()) << "points without a day style:" << Hex(noDay[2]);

    // The night overlay alone: each area and line restyled for the dark background.
    CColorScheme night;
    CFontCache fonts;
    const auto bytes = platform::FindResource("schemes/QXC2");
    ASSERT_TRUE(bytes);
    std::istringstream text(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    for (std::string line; std::getline(text, line);)
        night.ApplyLine(line, L"", fonts);
    std::set<unsigned> noNight[2];
    for (unsigned t : types.areas)
        if (!night.FindArea(t))
            noNight[0].insert(t);
    for (unsigned t : types.lines)
        if (!night.FindLine(t))
            noNight[1].insert(t);
    EXPECT_TRUE(noNight[0].empty()) << "areas without a night row:" << Hex(noNight[0]);
    EXPECT_TRUE(noNight[1].empty()) << "lines without a night row:" << Hex(noNight[1]);
}
