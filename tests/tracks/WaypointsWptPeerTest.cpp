// Cross-reads of OziExplorer waypoint files with gpsbabel: it reads what we write with the same
// names, positions, altitudes and times, and we read what it writes the same way.
#include "tracks/Waypoints.h"

#include "foundation/Geodesy.h"
#include "foundation/TextCodec.h"
#include "tests/support/RunTool.h"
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

// One waypoint as gpsbabel reports it. The altitude is optional so that an unknown height stays
// apart from a true 0 m, while unixMs has no such mark: 0 also stands for a point whose time field
// came out empty.
struct PeerPoint {
    std::wstring name;
    double lat = 0, lon = 0;
    std::optional<double> altitude;
    long long unixMs = 0;
};

// Tab-separated: name, latitude, longitude, altitude in metres (empty when unknown), time.
const char kStyle[] = "FIELD_DELIMITER TAB\nRECORD_DELIMITER NEWLINE\nBADCHARS TAB\n"
                      "OFIELD SHORTNAME, \"\", \"%s\"\n"
                      "OFIELD LAT_DECIMAL, \"\", \"%.8f\"\n"
                      "OFIELD LON_DECIMAL, \"\", \"%.8f\"\n"
                      "OFIELD ALT_METERS, \"\", \"%.3f\"\n"
                      "OFIELD TIMET_TIME_MS, \"\", \"%lld\"\n";

// Has gpsbabel turn the waypoint file into the five columns of kStyle on its standard output and
// parses them. The result is nullopt when the tool run gives nothing to parse; a run without
// points gives an empty vector instead, so callers check both the result and its size.
std::optional<std::vector<PeerPoint>> GpsbabelRead(const fs::path& wpt, const TempDir& dir)
{
    const auto style = dir / "points.style";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // style file before gpsbabel opens it.
    std::ofstream(style) << kStyle;
    const auto lines = RunTool("gpsbabel -i ozi -f '" + wpt.string() + "' -o xcsv,style='" + style.string() + "' -F -", "");
    if (!lines)
        return std::nullopt;
    std::vector<PeerPoint> points;
    for (const std::string& line : *lines) {
        std::vector<std::string> f;
        std::stringstream s(line);
        // getline yields no field after a final tab, so a line with neither altitude nor time,
        // "A", "1", "2" and two empty columns, splits into four fields, not five.
        for (std::string field; std::getline(s, field, '\t');)
            f.push_back(field);
        // Filling up to five makes the indexes 0 to 4 below valid for short lines too; an added
        // field is empty and so counts as unknown altitude or time 0.
        while (f.size() < 5)
            f.emplace_back();
        PeerPoint p;
        p.name = Utf8ToWide(f[0]);
        p.lat = std::atof(f[1].c_str());
        p.lon = std::atof(f[2].c_str());
        // "0.000" sets an altitude of 0, an empty column leaves the optional unset. Without this
        // test atof would turn unknown into sea level.
        if (!f[3].empty())
            p.altitude = std::atof(f[3].c_str());
        p.unixMs = std::atoll(f[4].c_str());
        points.push_back(p);
    }
    return points;
}

// Converts Unix milliseconds to the scale of m_dCreationTime: 100 ns ticks since 1601, which
// begins 11644473600 seconds before 1970. For example 1700000000000 ms becomes 133444736000000000.
// One second is 1e7 ticks, the tolerance the time checks use.
double FileTimeFromUnixMs(long long ms) { return (static_cast<double>(ms) / 1000.0 + 11644473600.0) * 1e7; }

} // namespace

TEST(WaypointsWptPeer, GpsbabelReadsWhatWeWrite)
{
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    TempDir dir;
    const auto path = dir / "ours.wpt";
    CWaypoints w;
    // The heights cover unknown, sea level, below sea level, and values as small as 1 m, where
    // rounding to whole feet is coarsest in proportion.
    const std::vector<int> altitudes = {35, CWaypoints::CPoint::kNoAltitude, 0, 8848, -430, 1};
    for (size_t i = 0; i < altitudes.size(); ++i) {
        // The constructor takes longitude before latitude. The steps give coordinates with more
        // than eight decimals and both signs, from -120.5, -60.25 up to about 65.12, 59.69; point
        // 1 has accented letters to exercise the code page.
        CWaypoints::CPoint p(-120.5 + i * 37.123456789, -60.25 + i * 23.987654321, altitudes[i],
                             i == 1 ? std::wstring(L"Caf\u00e9 Z\u00fcrich") : L"Point " + std::to_wstring(i));
        // The step is 23:59:59.123, so the points differ in day, second and millisecond.
        p.m_dCreationTime = FileTimeFromUnixMs(1700000000000LL + static_cast<long long>(i) * 86399123LL);
        w.InsertPoint(p);
    }
    ASSERT_TRUE(w.SaveWpt(path.wstring()));
    const auto peer = GpsbabelRead(path, dir);
    ASSERT_TRUE(peer);
    // Fatal on purpose: the loop below indexes the peer's points with the count of ours, and it
    // relies on both sides keeping the file order.
    ASSERT_EQ(peer->size(), altitudes.size());
    size_t k = 0;
    for (const auto& p : w.GetPoints()) {
        SCOPED_TRACE(k);
        const PeerPoint& q = (*peer)[k++];
        EXPECT_EQ(q.name, p.GetName());
        // The file carries eight decimals, so rounding moves a coordinate by up to 0.5e-8; the
        // rest of the tolerance is for floating-point error.
        EXPECT_NEAR(q.lat, p.m_dLat, 0.6e-8);
        EXPECT_NEAR(q.lon, p.m_dLon, 0.6e-8);
        if (p.m_iAltitude == CWaypoints::CPoint::kNoAltitude) {
            EXPECT_FALSE(q.altitude);
        } else {
            ASSERT_TRUE(q.altitude);
            // Rounding to whole metres undoes the rounding to whole feet: 1 m is written as 3
            // feet, comes back as 0.914 m and rounds to 1.
            EXPECT_EQ(std::lround(*q.altitude), p.m_iAltitude); // feet in the file
        }
        // gpsbabel reads the date field to the second.
        EXPECT_NEAR(FileTimeFromUnixMs(q.unixMs), p.m_dCreationTime, 1e7);
    }
}

TEST(WaypointsWptPeer, WeReadWhatGpsbabelWrites)
{
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    struct Src {
        const char* name;
        double lat, lon;
        int ele; // -777: none
        const char* time;
        long long unixMs;
    };
    // The time is given twice, as text for the GPX file and as the same instant in milliseconds
    // for the check, so a changed row needs both changed. The second name is spelled as UTF-8
    // bytes.
    const std::vector<Src> src = {
        {"Alpha", 47.5, 8.25, 100, "2020-01-02T03:04:05Z", 1577934245000LL},
        {"Z\xc3\xbcrich", -33.123456, -70.654321, 35, "2023-06-30T23:59:59Z", 1688169599000LL},
        {"NoHeight", 0.5, 179.5, -777, "2001-09-09T01:46:40Z", 1000000000000LL},
        {"Deep", 31.5, 35.5, -430, "2010-12-31T12:00:00Z", 1293796800000LL},
    };
    TempDir dir;
    const auto gpx = dir / "in.gpx";
    {
        // The enclosing block closes this stream, so the GPX file is complete on disk before
        // gpsbabel reads it.
        std::ofstream f(gpx);
        // The default of six significant digits would write -33.123456 as -33.1235 and fail the
        // position check below.
        f.precision(12);
        f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
             "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
        for (const Src& s : src) {
            f << "<wpt lat=\"" << s.lat << "\" lon=\"" << s.lon << "\">";
            // Leaving the element out is how the GPX file says that the height is unknown; writing
            // -777 would make it a real depth.
            if (s.ele != -777)
                f << "<ele>" << s.ele << "</ele>";
            f << "<time>" << s.time << "</time><name>" << s.name << "</name></wpt>\n";
        }
        f << "</gpx>\n";
    }
    const auto wpt = dir / "theirs.wpt";
    ASSERT_TRUE(RunTool("gpsbabel -i gpx -f '" + gpx.string() + "' -o ozi -F '" + wpt.string() + "'", ""));
    CWaypoints w;
    ASSERT_TRUE(w.Load(wpt.wstring()));
    ASSERT_EQ(static_cast<size_t>(w.GetPointCount()), src.size());
    size_t k = 0;
    for (const auto& p : w.GetPoints()) {
        const Src& s = src[k++];
        SCOPED_TRACE(s.name);
        EXPECT_EQ(p.GetName(), Utf8ToWide(s.name)); // gpsbabel writes code page 1252
        // The tolerance is half a unit of the sixth decimal plus a little slack, wider than for
        // our own eight-decimal files.
        EXPECT_NEAR(p.m_dLat, s.lat, 0.6e-6);
        EXPECT_NEAR(p.m_dLon, s.lon, 0.6e-6);
        // For NoHeight this compares with -777 directly, so it also requires that the reader's
        // mark for an unknown altitude is that number.
        EXPECT_EQ(p.m_iAltitude, s.ele);
        EXPECT_NEAR(p.m_dCreationTime, FileTimeFromUnixMs(s.unixMs), 1e7);
    }
}

// gpsbabel and we read the .wpt files of other programs alike.
TEST(WaypointsWptPeer, FilesOfOtherProgramsReadAsGpsbabelReadsThem)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "wpt";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    TempDir dir;
    // The iteration order is unspecified, but the files are checked independently and the trace
    // names the one that failed. A failed ASSERT ends the whole test, leaving later files unread.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".wpt")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        CWaypoints w;
        ASSERT_TRUE(w.Load(entry.path().wstring()));
        const auto peer = GpsbabelRead(entry.path(), dir);
        ASSERT_TRUE(peer);
        ASSERT_EQ(peer->size(), static_cast<size_t>(w.GetPointCount()));
        size_t k = 0;
        for (const auto& p : w.GetPoints()) {
            const PeerPoint& q = (*peer)[k++];
            // k has already been advanced here, so the trace counts points from 1.
            SCOPED_TRACE(k);
            EXPECT_EQ(p.GetName(), q.name);
            EXPECT_NEAR(p.m_dLat, q.lat, 1e-8);
            EXPECT_NEAR(p.m_dLon, q.lon, 1e-8);
            if (q.altitude) {
                EXPECT_EQ(p.m_iAltitude, std::lround(*q.altitude));
            } else {
                EXPECT_EQ(p.m_iAltitude, CWaypoints::CPoint::kNoAltitude);
            }
            // A zero means gpsbabel found no time, or the epoch itself, and then there is nothing
            // to compare our time with.
            if (q.unixMs != 0) {
                EXPECT_NEAR(p.m_dCreationTime, FileTimeFromUnixMs(q.unixMs), 1e7);
            }
        }
    }
}

// Numbers with an exponent, as other programs may write them, read as gpsbabel reads them.
TEST(WaypointsWptPeer, NumbersWithAnExponentReadAsGpsbabelReadsThem)
{
    TempDir dir;
    const auto path = dir / "exponents.wpt";
    struct Case {
        const char* lat;
        const char* lon;
        double wantLat, wantLon;
    };
    const std::vector<Case> cases = {
        {"4.85e1", "1.15E+1", 48.5, 11.5},
        {"-3.3905e1", "1.84e+01", -33.905, 18.4},
        {"4850e-2", " 115000E-4", 48.5, 11.5},
        {"+47.25", "11", 47.25, 11.0},
        // An exponent without digits is no exponent: the number before it stands, as with every
        // number that text follows (gpsbabel gives 0 here, so it is not asked about this one).
        {"4.85e", "1.15e+", 4.85, 1.15},
    };
    // Leaves out the last row, the exponent without digits, so that row has to stay at the end of
    // the table.
    const size_t peerCases = cases.size() - 1;
    std::string text = "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n";
    for (size_t i = 0; i < cases.size(); ++i)
        text += std::to_string(i + 1) + ",P" + std::to_string(i) + "," + cases[i].lat + "," + cases[i].lon +
                ",,0,1,3,0,65535,,0,0,0,-777,0,0,0,0,0,0,,,,\n";
    std::ofstream(path, std::ios::binary) << text;
    CWaypoints w;
    ASSERT_TRUE(w.Load(path.wstring()));
    ASSERT_EQ(w.GetPointCount(), static_cast<int>(cases.size()));
    size_t k = 0;
    for (const auto& p : w.GetPoints()) {
        // This allows a few units in the last place, so "4850e-2" must read practically as exactly
        // as the literal 48.5.
        EXPECT_DOUBLE_EQ(p.m_dLat, cases[k].wantLat) << cases[k].lat;
        EXPECT_DOUBLE_EQ(p.m_dLon, cases[k].wantLon) << cases[k].lon;
        ++k;
    }
    // The skip comes this late so that our own reader is checked even where gpsbabel is not
    // installed.
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel is not installed";
    const auto peer = GpsbabelRead(path, dir);
    ASSERT_TRUE(peer);
    // The count covers the last row as well: gpsbabel still returns that point, and just its
    // coordinates are left uncompared.
    ASSERT_EQ(peer->size(), cases.size());
    for (size_t i = 0; i < peerCases; ++i) {
        EXPECT_NEAR((*peer)[i].lat, cases[i].wantLat, 1e-8) << cases[i].lat;
        EXPECT_NEAR((*peer)[i].lon, cases[i].wantLon, 1e-8) << cases[i].lon;
    }
}

// A point exported into a file cut after its first header line: the missing header lines are
// written as a new file has them (the datum in the second), gpsbabel reads the result, and the
// number follows the highest one of the file.
TEST(WaypointsWptPeer, AppendingToAShortHeaderGivesAFileOtherProgramsRead)
{
    TempDir dir;
    CWaypoints::CPoint point(11.5, 48.1, 0, L"Hut");
    struct Case {
        const char* what;
        std::string before;
        std::string expectedStart; // what comes before the new line
        const char* number;
    };
    const char* line3 = "3,Three,47.00000000,11.00000000, ,0,1,3,0,65535,,0,0,0,-777,,,,,,,,,,0.000000\n";
    const char* line9 = "9,Nine,47.10000000,11.10000000, ,0,1,3,0,65535,,0,0,0,-777,,,,,,,,,,0.000000\n";
    const std::string full = "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n";
    // The last row tells three numbering rules apart: after 9 and 3, the count plus one would give
    // 3, the last number plus one would give 4, and the highest plus one gives 10.
    const std::vector<Case> cases = {
        {"first line only", "OziExplorer Waypoint File Version 1.0\n", full, "1,"},
        {"first line without its end", "OziExplorer Waypoint File Version 1.0", full, "1,"},
        {"two lines", "OziExplorer Waypoint File Version 1.0\nWGS 84\n", full, "1,"},
        {"three lines", "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\n", full, "1,"},
        {"numbers with gaps, not in order", full + line9 + line3, full + line9 + line3, "10,"},
    };
    for (const Case& c : cases) {
        const auto path = dir / "short.wpt";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
        ASSERT_TRUE(CWaypoints::AppendWpt(path.wstring(), point)) << c.what;
        std::ifstream in(path, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), {});
        // Fatal because the next substr starts at this length, which would throw if the file were
        // shorter.
        ASSERT_EQ(after.substr(0, c.expectedStart.size()), c.expectedStart) << c.what;
        // The expected number includes its comma, so "1," cannot match the beginning of "10,".
        EXPECT_EQ(after.substr(c.expectedStart.size(), std::string(c.number).size()), c.number) << c.what;
        CWaypoints w;
        ASSERT_TRUE(w.Load(path.wstring())) << c.what;
        EXPECT_EQ(w.GetPoints().back().GetName(), L"Hut") << c.what;
        // Continues instead of skipping, so the remaining cases still get the checks of our own
        // reader.
        if (!ToolExists("gpsbabel"))
            continue;
        const auto peer = GpsbabelRead(path, dir);
        ASSERT_TRUE(peer) << c.what;
        ASSERT_FALSE(peer->empty()) << c.what;
        EXPECT_EQ(peer->back().name, L"Hut") << c.what;
        EXPECT_NEAR(peer->back().lat, 48.1, 1e-8) << c.what;
        EXPECT_NEAR(peer->back().lon, 11.5, 1e-8) << c.what;
    }
}
