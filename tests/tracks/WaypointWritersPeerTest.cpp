// Cross-reads with gpsbabel: it reads our GPX waypoint files and our OpenStreetMap exports back
// with the same names, positions and altitudes; and the waypoints of other programs' GPX files
// come out of our writer as gpsbabel found them in the original.
#include "tracks/Waypoints.h"

#include "foundation/TextCodec.h"
#include "platform/controls/MessageBox.h"
#include "tests/support/RunTool.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The altitude is optional so that a point without one can be told from a point at 0 m.
struct PeerPoint {
    std::wstring name;
    double lat = 0, lon = 0;
    std::optional<double> altitude;
};

// Tab-separated: name, latitude, longitude, altitude in metres (empty when unknown). Only the
// waypoints: gpsbabel would write empty lines for track points too.
const char kStyle[] = "FIELD_DELIMITER TAB\nRECORD_DELIMITER NEWLINE\nBADCHARS TAB\n"
                      "OFIELD SHORTNAME, \"\", \"%s\"\n"
                      "OFIELD LAT_DECIMAL, \"\", \"%.9f\"\n"
                      "OFIELD LON_DECIMAL, \"\", \"%.9f\"\n"
                      "OFIELD ALT_METERS, \"\", \"%.3f\"\n";

// Converts the waypoints of a file to tab-separated lines with gpsbabel and parses those. The
// result is empty when the tool gave no output to read, which differs from a file without
// waypoints.
std::optional<std::vector<PeerPoint>> GpsbabelRead(const std::string& format, const fs::path& file, const TempDir& dir)
{
    const auto style = dir / "points.style";
    // The unnamed stream closes at the end of this statement, so the style is complete on disk
    // before gpsbabel opens it. Each call writes the same file again.
    std::ofstream(style) << kStyle;
    // Tracks and routes are dropped so that the lines left are waypoints, and "-F -" sends them to
    // standard output, from where they are collected.
    const auto lines = RunTool("gpsbabel -i " + format + " -f '" + file.string() +
                                   "' -x nuketypes,tracks,routes -o xcsv,style='" + style.string() + "' -F - 2>/dev/null",
                               "");
    if (!lines)
        return std::nullopt;
    std::vector<PeerPoint> points;
    for (const std::string& line : *lines) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, '\t');)
            f.push_back(field);
        // getline yields no field after a trailing tab, so a line with an unknown altitude splits
        // into three. Padding to four makes the reads of f[0] to f[3] valid.
        while (f.size() < 4)
            f.emplace_back();
        PeerPoint p;
        p.name = Utf8ToWide(f[0]);
        p.lat = std::atof(f[1].c_str());
        p.lon = std::atof(f[2].c_str());
        if (!f[3].empty())
            p.altitude = std::atof(f[3].c_str());
        points.push_back(p);
    }
    return points;
}

CWaypoints::CPoint Point(double lon, double lat, int altitude, const std::wstring& name,
                         std::vector<std::pair<std::wstring, std::wstring>> tags = {})
{
    // The longitude comes before the latitude here too, the other way round from the columns
    // gpsbabel prints.
    CWaypoints::CPoint p(lon, lat, altitude, name);
    for (auto& [k, v] : tags)
        p.m_Tags.emplace_back(CWaypoints::CStringProp::kTag, k, v);
    return p;
}

} // namespace

TEST(WaypointWritersPeer, GpsbabelReadsOurGpxWaypoints)
{
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    TempDir dir;
    const auto path = dir / "ours.gpx";
    CWaypoints w;
    // The points cover more than nine decimals, characters that XML must escape, non-ASCII names,
    // an unknown and a negative altitude, and a tag.
    w.InsertPoint(Point(13.376999812345, 52.516274987654, 34, L"Brandenburger Tor"));
    w.InsertPoint(Point(-70.0107, -32.6532, 6961, L"Fish & Chips <Hut> \"x\""));
    w.InsertPoint(Point(0.5, -0.25, CWaypoints::CPoint::kNoAltitude, L"Gr\u00fc\u00dfe \u65e5\u672c"));
    w.InsertPoint(Point(179.9, 89.9, -430, L"Dead Sea", {{L"natural", L"water"}}));
    ASSERT_TRUE(w.SaveGpx(path.wstring()));

    const auto peer = GpsbabelRead("gpx", path, dir);
    ASSERT_TRUE(peer);
    // Stops the test on a wrong count, as the loop below steps through our points alongside the
    // peer's and would run past their end. It also relies on both lists having the same order.
    ASSERT_EQ(peer->size(), 4u);
    auto it = w.GetPoints().begin();
    for (const PeerPoint& p : *peer) {
        const CWaypoints::CPoint& q = *it++;
        EXPECT_EQ(p.name, q.m_Name);
        // The style prints nine decimals, so rounding alone costs up to 5e-10 and still fits this
        // tolerance.
        EXPECT_NEAR(p.lat, q.m_dLat, 1e-9);
        EXPECT_NEAR(p.lon, q.m_dLon, 1e-9);
        // An unknown altitude must be left out of the file; its marker number must not appear as a
        // height.
        if (q.m_iAltitude == CWaypoints::CPoint::kNoAltitude) {
            EXPECT_FALSE(p.altitude.has_value());
        } else {
            // The fallback of -1e9 turns a missing altitude into a failed comparison. The values
            // can be compared exactly because ours are whole metres.
            EXPECT_EQ(p.altitude.value_or(-1e9), q.m_iAltitude) << WideToUtf8(q.m_Name);
        }
    }
}

TEST(WaypointWritersPeer, GpsbabelReadsOurOsmExport)
{
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    TempDir dir;
    MessageBoxLog boxes;
    const auto path = dir / "ours.osm";
    CWaypoints w;
    w.InsertPoint(Point(9.52, 47.14, 455, L"Vaduz bench", {{L"amenity", L"bench"}}));
    w.InsertPoint(Point(1, 1, 0, L"untagged"));
    w.InsertPoint(Point(-122.419415123, 37.774929456, 16, L"own", {{L"name", L"Caf\u00e9 \"Z\""}, {L"amenity", L"cafe"}}));
    ASSERT_TRUE(w.ExportOsm(path.wstring()));

    const auto peer = GpsbabelRead("osm", path, dir);
    ASSERT_TRUE(peer);
    // Three points go in and two come out, because the one without tags is not exported. The label
    // serves as the name when there is no name tag; otherwise the tag wins, so "own" does not
    // appear.
    ASSERT_EQ(peer->size(), 2u);
    EXPECT_EQ((*peer)[0].name, L"Vaduz bench");
    EXPECT_NEAR((*peer)[0].lat, 47.14, 1e-9);
    EXPECT_NEAR((*peer)[0].lon, 9.52, 1e-9);
    EXPECT_EQ((*peer)[1].name, L"Caf\u00e9 \"Z\"");
    EXPECT_NEAR((*peer)[1].lat, 37.774929456, 1e-9);
    EXPECT_NEAR((*peer)[1].lon, -122.419415123, 1e-9);
}

// Other programs' waypoints, read by us and written by our writer, are what gpsbabel finds in
// the originals: names (commas become full stops), positions, altitudes in whole metres.
TEST(WaypointWritersPeer, SharedGpxWaypointsSurviveOurWriter)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "gpx";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    TempDir dir;
    MessageBoxLog boxes;
    // Counts the compared points so that the test cannot pass on a folder without GPX files or
    // with files that hold no waypoints.
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".gpx")
            continue;
        const std::string file = entry.path().filename().string();
        const auto original = GpsbabelRead("gpx", entry.path(), dir);
        ASSERT_TRUE(original) << file;
        CWaypoints w;
        ASSERT_TRUE(w.Load(entry.path().wstring())) << file;
        const auto ours = dir / ("ours-" + file);
        ASSERT_TRUE(w.SaveGpx(ours.wstring())) << file;
        const auto back = GpsbabelRead("gpx", ours, dir);
        ASSERT_TRUE(back) << file;
        // Both lists are read by index below, so a different count has to end the test here.
        ASSERT_EQ(back->size(), original->size()) << file;
        for (size_t i = 0; i < back->size(); ++i) {
            const PeerPoint& o = (*original)[i];
            const PeerPoint& b = (*back)[i];
            // The same comma replacement is applied to the expected name, so that only other
            // differences in the names count.
            std::wstring name = o.name;
            for (wchar_t& c : name)
                if (c == L',')
                    c = L'.';
            EXPECT_EQ(b.name, name) << file;
            EXPECT_NEAR(b.lat, o.lat, 1e-9) << file;
            EXPECT_NEAR(b.lon, o.lon, 1e-9) << file;
            // Must be an ASSERT: the altitude of our file is dereferenced below after a check of
            // the original's alone.
            ASSERT_EQ(b.altitude.has_value(), o.altitude.has_value()) << file;
            if (o.altitude) {
                // Fractions are cut towards zero, not rounded: 34.7 becomes 34 and -3.7 becomes
                // -3.
                EXPECT_EQ(*b.altitude, std::trunc(*o.altitude)) << file;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
    // Loading and saving these files must not have raised a message box either.
    EXPECT_TRUE(boxes.boxes.empty());
}
