// Cross-checks of the track files with gpsbabel: it reads what we write, and we read the .plt
// files it writes.
#include "tracks/Track.h"

#include "foundation/Geodesy.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct PeerPoint {
    double lat = 0, lon = 0;
    std::optional<double> altitude;
    double time = 0; // UTC OLE date
};

std::vector<std::string> SplitCsv(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> out;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, ',');)
        out.push_back(field);
    if (!line.empty() && line.back() == ',')
        out.emplace_back();
    return out;
}

// "2026/06/01" and "12:00:00.500" as an OLE date.
double CsvTime(const std::string& date, const std::string& time)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    if (std::sscanf(date.c_str(), "%d/%d/%d", &y, &mo, &d) != 3 || std::sscanf(time.c_str(), "%d:%d:%lf", &h, &mi, &s) != 3)
        return 0;
    // Days from 1899-12-30 by the civil calendar.
    const int a = (14 - mo) / 12, yy = y + 4800 - a, m = mo + 12 * a - 3;
    const long jdn = d + (153 * m + 2) / 5 + 365L * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    return static_cast<double>(jdn - 2415019) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// The track points of a file as gpsbabel reads them, times in UTC.
std::optional<std::vector<PeerPoint>> GpsbabelRead(const std::string& format, const fs::path& file, const char* tz)
{
    const auto lines = RunTool(std::string("TZ='") + tz + "' gpsbabel -t -i " + format + " -f '" + file.string() +
                                   "' -o unicsv,utc=0 -F -",
                               "");
    if (!lines || lines->empty())
        return std::nullopt;
    const auto header = SplitCsv((*lines)[0]);
    int lat = -1, lon = -1, alt = -1, date = -1, time = -1;
    for (int i = 0; i < static_cast<int>(header.size()); ++i) {
        const std::string& h = header[i];
        if (h == "Latitude") lat = i;
        if (h == "Longitude") lon = i;
        if (h == "Altitude") alt = i;
        if (h == "Date") date = i;
        if (h == "Time") time = i;
    }
    if (lat < 0 || lon < 0 || date < 0 || time < 0)
        return std::nullopt;
    std::vector<PeerPoint> points;
    for (size_t row = 1; row < lines->size(); ++row) {
        const auto f = SplitCsv((*lines)[row]);
        if (f.size() < header.size())
            continue;
        PeerPoint p;
        p.lat = std::stod(f[lat]);
        p.lon = std::stod(f[lon]);
        if (alt >= 0 && !f[alt].empty())
            p.altitude = std::stod(f[alt]);
        p.time = CsvTime(f[date], f[time]);
        points.push_back(p);
    }
    return points;
}

// Altitudes of the sample recording; the fourth point has none.
const double kAltitudes[] = {100.0, 101.5, -12.25, 0, 2500.4, 7.0};

// A recording with altitudes (one unknown), a segment break and a jump after a pause.
CTrack RecordSample(CTestTrackHost& host, const fs::path& folder, int format)
{
    host.SetFolder(W(folder));
    host.SetFormat(format);
    CTrack track;
    track.EnableFileWriting(true);
    const double* altitudes = kAltitudes;
    for (int i = 0; i < 6; ++i) {
        if (i == 3)
            track.ClearAltitude();
        else
            track.SetAltitude(altitudes[i]);
        if (i == 4)
            track.StartNewSegment();
        track.AddPoint(Near(13.0 * i, 25.0 * i + (i == 5 ? 300 : 0)), OleAt(i * 1.5 + (i == 5 ? 10 : 0)), 1.0);
    }
    return track;
}

class TrackPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolExists("gpsbabel"))
            GTEST_SKIP() << "gpsbabel is not installed";
    }
};

} // namespace

// gpsbabel reads every file we write with the same positions, altitudes and times. It takes
// .plt times as UTC whatever the time zone, while our .plt files carry local times (as the
// format's other writers expect), so east of UTC its .plt times are ahead by the zone offset.
TEST_F(TrackPeer, GpsbabelReadsOurPltAndGpxFiles)
{
    struct Zone {
        const char* tz;
        double offsetHours;
    } zones[] = {{"UTC0", 0}, {"JST-9", 9}};
    for (const Zone& zone : zones) {
        for (int format : {0, 1}) {
            CTimeZone tz(zone.tz);
            CTestTrackHost host;
            TempDir dir;
            CTrack track = RecordSample(host, dir.path(), format);
            const std::wstring path = track.GetFileName();
            track.EnableFileWriting(false);
            WaitForTrackFiles();
            const auto peer = GpsbabelRead(format == 1 ? "gpx" : "ozi", path, zone.tz);
            ASSERT_TRUE(peer) << "gpsbabel failed on " << fs::path(path);
            ASSERT_EQ(static_cast<int>(peer->size()), track.GetPointCount()) << zone.tz << " format " << format;
            const double shift = format == 0 ? zone.offsetHours / 24.0 : 0.0;
            for (int i = 0; i < track.GetPointCount(); ++i) {
                const CTrack::CPoint& ours = track.GetPointRef(i);
                const PeerPoint& theirs = (*peer)[i];
                SCOPED_TRACE(std::string(zone.tz) + " format " + std::to_string(format) + " point " + std::to_string(i));
                EXPECT_NEAR(theirs.lat, UnitsToDegrees(ours.pt.lat), 1e-6);
                EXPECT_NEAR(theirs.lon, UnitsToDegrees(ours.pt.lon), 1e-6);
                if (ours.altitude == CTrack::kNoAltitude) {
                    EXPECT_FALSE(theirs.altitude.has_value());
                } else {
                    ASSERT_TRUE(theirs.altitude.has_value());
                    EXPECT_NEAR(*theirs.altitude, kAltitudes[i], 0.06);
                }
                EXPECT_NEAR((theirs.time - shift) * 86400.0, static_cast<double>(ours.time), 1.0);
            }
        }
    }
}

// .plt files written by gpsbabel (from a GPX file of our own) read back with the same points.
TEST_F(TrackPeer, WeReadPltFilesWrittenByGpsbabel)
{
    struct Zone {
        const char* tz;
        double offsetHours;
    } zones[] = {{"UTC0", 0}, {"JST-9", 9}};
    for (const Zone& zone : zones) {
        CTimeZone tz(zone.tz);
        CTestTrackHost host;
        TempDir dir;
        const fs::path gpx = dir.path() / "in.gpx";
        const fs::path plt = dir.path() / "out.plt";
        {
            std::ofstream f(gpx);
            f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
                 "<trkpt lat=\"52.5\" lon=\"13.4\"><ele>100.0</ele><time>2026-06-01T12:00:00Z</time></trkpt>\n"
                 "<trkpt lat=\"52.501\" lon=\"13.401\"><time>2026-06-01T12:00:10Z</time></trkpt>\n"
                 "<trkpt lat=\"-33.9\" lon=\"-151.2\"><ele>-5.5</ele><time>2026-06-01T12:01:10Z</time></trkpt>\n"
                 "</trkseg></trk></gpx>\n";
        }
        const std::string cmd = std::string("TZ='") + zone.tz + "' gpsbabel -t -i gpx -f '" + gpx.string() +
                                "' -o ozi -F '" + plt.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        CTrack track;
        track.ReadPlt(W(plt));
        ASSERT_EQ(track.GetPointCount(), 3) << zone.tz;
        const struct {
            double lat, lon;
            int altitude;
            double seconds;
        } expected[] = {{52.5, 13.4, 100, 0}, {52.501, 13.401, -777, 10},
                        // -18.0 ft = -5.49 m, rounded to the nearest metre.
                        {-33.9, -151.2, -5, 70}};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(zone.tz) + " point " + std::to_string(i));
            const CTrack::CPoint& p = track.GetPointRef(i);
            EXPECT_NEAR(UnitsToDegrees(p.pt.lat), expected[i].lat, 1e-6);
            EXPECT_NEAR(UnitsToDegrees(p.pt.lon), expected[i].lon, 1e-6);
            EXPECT_EQ(p.altitude, expected[i].altitude);
            // gpsbabel writes UTC into the file; we take .plt times as local.
            const double utc = OleAt(expected[i].seconds) - zone.offsetHours / 24.0;
            EXPECT_NEAR(static_cast<double>(p.time), utc * 86400.0, 1.0);
        }
    }
}

// The .plt files of other programs read as gpsbabel reads them (positions, altitudes, times in
// UTC), apart from repeated positions, which a track drops.
TEST_F(TrackPeer, SharedPltFilesReadLikeGpsbabelReadsThem)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "plt";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    CTimeZone tz("UTC0");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".plt")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        CTestTrackHost host;
        host.SetStep(0);
        CTrack track;
        track.ReadPlt(W(entry.path()));
        const auto peer = GpsbabelRead("ozi", entry.path(), "UTC0");
        ASSERT_TRUE(peer);
        std::vector<PeerPoint> expected;
        GeoPoint last;
        for (const PeerPoint& p : *peer) {
            const GeoPoint g(DegreesToUnits(p.lon), DegreesToUnits(p.lat));
            if (!expected.empty() && g == last)
                continue;
            expected.push_back(p);
            last = g;
        }
        ASSERT_GT(track.GetPointCount(), 0);
        ASSERT_EQ(track.GetPointCount(), static_cast<int>(expected.size()));
        for (int i = 0; i < track.GetPointCount(); ++i) {
            const CTrack::CPoint& ours = track.GetPointRef(i);
            EXPECT_NEAR(UnitsToDegrees(ours.pt.lat), expected[i].lat, 1e-6) << "point " << i;
            EXPECT_NEAR(UnitsToDegrees(ours.pt.lon), expected[i].lon, 1e-6) << "point " << i;
            if (expected[i].altitude)
                EXPECT_NEAR(ours.altitude, *expected[i].altitude, 0.6) << "point " << i;
            else
                EXPECT_EQ(ours.altitude, CTrack::kNoAltitude) << "point " << i;
            EXPECT_NEAR(static_cast<double>(ours.time), expected[i].time * 86400.0, 1.0) << "point " << i;
        }
    }
    EXPECT_GT(files, 0);
}
