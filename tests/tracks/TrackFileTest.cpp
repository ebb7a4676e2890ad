#include "tracks/Track.h"
#include "tracks/TrackList.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "platform/DurableFile.h"
#include "tracks/GPXFile.h"
#include "tracks/ReplaySlot.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

const char* const kPltHeader[] = {"OziExplorer Track Point File Version 2.1", "WGS 84", "Altitude is in Feet",
                                  "Reserved", "0,2,128,,0,0,2,0", "1"};
constexpr char kTrailer[] = "</trkseg></trk></gpx>";

// Records points 20 m apart, one a second, into a new file of the given format in folder.
std::wstring Record(CTestTrackHost& host, const fs::path& folder, int format, int count, double altitude = 100.0)
{
    host.SetFolder(W(folder));
    host.SetFormat(format);
    CTrack track;
    track.EnableFileWriting(true);
    track.SetAltitude(altitude);
    for (int i = 0; i < count; ++i)
        track.AddPoint(Near(0, 20.0 * i), OleAt(i), 1.0);
    WaitForTrackFiles();
    return track.GetFileName();
}

// "lat,lon" of a point as the .plt writer prints it.
std::string Degrees(const GeoPoint& p)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8f,%.8f", UnitsToDegrees(p.lat), UnitsToDegrees(p.lon));
    return text;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

} // namespace

TEST(TrackFiles, PltRecordingHoldsHeaderAndOneLinePerPoint)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    const std::wstring path = Record(host, dir.path(), 0, 3);
    // "YYYY.MM.DD-hh.mm.ss.plt" in local time.
    const std::string name = fs::path(path).filename().string();
    ASSERT_EQ(name.size(), 23u);
    for (size_t i = 0; i < 19; ++i)
        EXPECT_TRUE(std::string("dddd.dd.dd-dd.dd.dd")[i] == 'd' ? std::isdigit(static_cast<unsigned char>(name[i])) != 0
                                                                  : name[i] == "dddd.dd.dd-dd.dd.dd"[i])
            << name;
    EXPECT_EQ(name.substr(19), ".plt");
    const std::vector<std::string> lines = CrLfLines(ReadFileText(path));
    ASSERT_EQ(lines.size(), 9u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i], kPltHeader[i]);
    // The first point carries the break mark of the new file; altitude 100 m in feet.
    EXPECT_EQ(lines[6], Degrees(Near(0, 0)) + ",1,328.1,46174.50000000,,");
    EXPECT_EQ(lines[7], Degrees(Near(0, 20)) + ",0,328.1,46174.50001157,,");
    EXPECT_EQ(lines[8], Degrees(Near(0, 40)) + ",0,328.1,46174.50002315,,");
    EXPECT_TRUE(host.errors.empty());
}

TEST(TrackFiles, GpxRecordingKeepsExactlyOneTrailerAtTheEnd)
{
    CTestTrackHost host;
    TempDir dir;
    host.SetFolder(W(dir.path()));
    host.SetFormat(1);
    CTrack track;
    track.EnableFileWriting(true);
    track.SetAltitude(12.34);
    for (int i = 0; i < 3; ++i)
        track.AddPoint(Near(0, 20.0 * i), OleAt(i), 1.0);
    WaitForTrackFiles();
    const std::wstring path = track.GetFileName();
    EXPECT_EQ(fs::path(path).extension(), ".gpx");
    std::string text = ReadFileText(path);
    std::vector<std::string> lines = CrLfLines(text);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    EXPECT_EQ(lines[1], "<gpx version=\"1.1\" creator=\"Tolmo 0.4.24\" xmlns=\"http://www.topografix.com/GPX/1/1\">");
    EXPECT_EQ(lines[2], "<trk><name>" + track.GetGpxTrackName() + "</name>");
    EXPECT_EQ(fs::path(path).stem().string(), track.GetGpxTrackName());
    EXPECT_EQ(lines[3], "<trkseg>");
    char lat[32], lon[32];
    std::snprintf(lat, sizeof lat, "%.8f", UnitsToDegrees(Near(0, 0).lat));
    std::snprintf(lon, sizeof lon, "%.8f", UnitsToDegrees(Near(0, 0).lon));
    EXPECT_EQ(lines[4], std::string("<trkpt lat=\"") + lat + "\" lon=\"" + lon +
                            "\"><ele>12.3</ele><time>2026-06-01T12:00:00.000Z</time></trkpt>");
    EXPECT_EQ(lines[7], kTrailer);
    EXPECT_EQ(Count(text, "<trkseg>"), 1);

    // Two more points, the second after a jump of 150 m with 5 s since the previous fix: a
    // segment break in the file, no new segment in memory.
    track.ClearAltitude();
    track.AddPoint(Near(0, 60), OleAt(3), 1.0);
    track.AddPoint(Near(0, 210), OleAt(8), 1.0);
    WaitForTrackFiles();
    text = ReadFileText(path);
    lines = CrLfLines(text);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(Count(text, kTrailer), 1);
    EXPECT_EQ(text.substr(text.size() - 21), kTrailer);
    EXPECT_EQ(lines[7].find("<ele>"), std::string::npos);
    EXPECT_EQ(lines[8], "</trkseg><trkseg>");
    EXPECT_EQ(lines[9].substr(0, 7), "<trkpt ");
    EXPECT_EQ(track.GetSegments().size(), 1u);
}

TEST(TrackFiles, BreakMarksAfterAJumpOnlyWhenTheFixesPaused)
{
    struct Case {
        double seconds;
        const char* mark;
    } cases[] = {{5.0, ",1,"}, {1.0, ",0,"}, {3.0, ",1,"}};
    for (const Case& c : cases) {
        CTimeZone tz("UTC0");
        CTestTrackHost host;
        TempDir dir;
        host.SetFolder(W(dir.path()));
        CTrack track;
        track.EnableFileWriting(true);
        track.AddPoint(Near(0, 0), OleAt(0), 1.0);
        track.AddPoint(Near(0, 20), OleAt(1), 1.0);
        track.AddPoint(Near(0, 170), OleAt(1 + c.seconds), 1.0);
        WaitForTrackFiles();
        const auto lines = CrLfLines(ReadFileText(track.GetFileName()));
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[8].substr(23, 3), c.mark) << c.seconds;
        EXPECT_EQ(lines[7].substr(23, 3), ",0,");
        EXPECT_EQ(track.GetSegments().size(), 1u);
    }
}

TEST(TrackFiles, UnknownAltitudeAndTimesNearAMinute)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    host.SetFolder(W(dir.path()));
    {
        CTrack plt;
        plt.EnableFileWriting(true);
        plt.AddPoint(Near(0, 0), OleAt(0), 1.0);
        WaitForTrackFiles();
        const auto lines = CrLfLines(ReadFileText(plt.GetFileName()));
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_NE(lines[6].find(",1,-777.0,"), std::string::npos) << lines[6];
    }
    host.SetFormat(1);
    CTrack gpx;
    gpx.EnableFileWriting(true);
    // 59.9996 s past the minute: the file shows the next minute, never 60 seconds.
    gpx.AddPoint(Near(0, 0), OleAt(59.9996), 1.0);
    gpx.AddPoint(Near(0, 20), OleAt(61.25), 1.0);
    WaitForTrackFiles();
    const std::string text = ReadFileText(gpx.GetFileName());
    EXPECT_EQ(text.find("<ele>"), std::string::npos);
    EXPECT_NE(text.find("<time>2026-06-01T12:01:00.000Z</time>"), std::string::npos) << text;
    EXPECT_NE(text.find("<time>2026-06-01T12:01:01.250Z</time>"), std::string::npos) << text;
    EXPECT_EQ(text.find(":60."), std::string::npos);
}

TEST(TrackFiles, NoFileForATrackWithoutPointsOrWithWritingOff)
{
    CTestTrackHost host;
    TempDir dir;
    host.SetFolder(W(dir.path() / "tracks"));
    {
        CTrack track;
        track.EnableFileWriting(true);
        track.EnableFileWriting(false);
        track.AddPoint(Near(0, 0), OleAt(0), 1.0);
        CTrack loaded;
        loaded.AddPoint(Near(0, 0), OleAt(0), 1.0);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "tracks"));
}

TEST(TrackFiles, RestartingBeginsANewFileInTheChosenFormat)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    host.SetFolder(W(dir.path()));
    CTrack track;
    track.EnableFileWriting(true);
    track.AddPoint(Near(0, 0), OleAt(0), 1.0);
    track.AddPoint(Near(0, 20), OleAt(1), 1.0);
    WaitForTrackFiles();
    const std::wstring first = track.GetFileName();
    // "Start new track" as the application does it: the buffer goes to the file, then a new
    // header begins.
    host.SetFormat(1);
    track.AppendBufferToPlt(track.GetBufferLength());
    track.RestartFileHeader();
    EXPECT_FALSE(track.HasData());
    EXPECT_EQ(track.GetFileFormat(), 1);
    track.AddPoint(Near(0, 40), OleAt(5), 1.0);
    WaitForTrackFiles();
    const std::wstring second = track.GetFileName();
    EXPECT_NE(first, second);
    EXPECT_EQ(CrLfLines(ReadFileText(first)).size(), 8u);
    const std::string gpx = ReadFileText(second);
    EXPECT_EQ(Count(gpx, "<trkpt "), 1);
    // The restart opened a new segment in memory, and the first point of the new file opens no
    // empty trkseg.
    EXPECT_EQ(track.GetSegments().size(), 2u);
    EXPECT_EQ(Count(gpx, "<trkseg>"), 1);
    // And once more from GPX, flushed the GPX way.
    track.AppendBufferToGpx(track.GetBufferLength());
    track.RestartFileHeader();
    track.AddPoint(Near(0, 80), OleAt(9), 1.0);
    WaitForTrackFiles();
    EXPECT_EQ(ReadFileText(second), gpx);
}

TEST(TrackFiles, StartFileChoosesTheFormatByExtension)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    struct Case {
        const char* name;
        int format;
    } cases[] = {{"route.GPX", 1}, {"route.gpx", 1}, {"route.plt", 0}, {"route.txt", 0}, {"gpx", 0}};
    for (const Case& c : cases) {
        const std::wstring path = W(dir.path() / c.name);
        CTrack track;
        track.StartFile(path);
        EXPECT_EQ(track.GetFileFormat(), c.format) << c.name;
        EXPECT_EQ(track.GetFileName(), path);
        EXPECT_EQ(track.GetName(), path);
        EXPECT_TRUE(track.IsFileWritingEnabled());
        track.AddPoint(Near(0, 0), OleAt(0), 1.0);
        track.AddPoint(Near(0, 30), OleAt(1), 1.0);
        track.EnableFileWriting(false);
        WaitForTrackFiles();
        const std::string text = ReadFileText(path);
        if (c.format == 1) {
            EXPECT_EQ(Count(text, "<trkpt "), 2);
            EXPECT_EQ(text.substr(text.size() - 21), kTrailer);
        } else {
            EXPECT_EQ(CrLfLines(text).size(), 8u);
        }
        fs::remove(path);
    }
}

TEST(TrackFiles, AMissingFolderIsCreatedAndAnImpossibleOneIsReportedOnce)
{
    CTestTrackHost host;
    TempDir dir;
    // A track folder never used yet is made; the folder it belongs in is there (see TrackCard
    // for one whose card is not).
    const std::wstring path = Record(host, dir.path() / "a", 0, 2);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(host.errors.empty());

    // A file stands where the folder should be.
    {
        std::ofstream(dir.path() / "blocker") << "x";
    }
    host.SetFolder(W(dir.path() / "blocker" / "tracks"));
    CTrack track;
    track.EnableFileWriting(true);
    for (int i = 0; i < 5; ++i)
        track.AddPoint(Near(0, 20.0 * i), OleAt(i), 1.0);
    WaitForTrackFiles();
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find(L"blocker"), std::wstring::npos);
    EXPECT_FALSE(track.GetFileError().empty());
    // The points are still recorded in memory.
    EXPECT_EQ(track.GetPointCount(), 5);
    // A new file is a new chance, and a new report if it fails too.
    track.RestartFileHeader();
    EXPECT_TRUE(track.GetFileError().empty());
    track.AddPoint(Near(0, 200), OleAt(20), 1.0);
    WaitForTrackFiles();
    EXPECT_EQ(host.errors.size(), 2u);
}

TEST(TrackFiles, AnAutomaticNameThatIsTakenIsNotReused)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    host.SetFolder(W(dir.path()));
    // Files named after this second and the next half minute, as an earlier recording would leave
    // them (a wide window, so that a slow machine still starts its recording inside it).
    const std::string earlier = "earlier recording";
    std::vector<fs::path> taken;
    for (int s = 0; s < 30; ++s) {
        const CCivilTime c = OleDateToCivil(std::floor(CurrentUtcOleDate() * 86400.0 + s) / 86400.0);
        char name[64];
        for (const char* ext : {".plt", ".gpx"}) {
            std::snprintf(name, sizeof name, "%04d.%02d.%02d-%02d.%02d.%02d%s", c.year, c.month, c.day, c.hour,
                          c.minute, c.second, ext);
            taken.push_back(dir.path() / name);
            std::ofstream(taken.back(), std::ios::binary) << earlier;
        }
    }
    for (int format : {0, 1}) {
        host.SetFormat(format);
        CTrack track;
        track.EnableFileWriting(true);
        track.AddPoint(Near(0, 0), OleAt(0), 1.0);
        WaitForTrackFiles();
        const fs::path path = track.GetFileName();
        const std::string stem = path.stem().string();
        EXPECT_EQ(stem.substr(stem.size() - 2), "-2") << path;
        const std::string text = ReadFileText(path);
        EXPECT_EQ(text.find(earlier), std::string::npos);
    }
    for (const fs::path& p : taken)
        EXPECT_EQ(ReadFileText(p), earlier) << p;
}

TEST(TrackFiles, AGpxFileThatDoesNotEndWithTheTrailerIsOnlyAppendedTo)
{
    CTestTrackHost host;
    TempDir dir;
    const fs::path path = dir.path() / "edited.gpx";
    const std::string original = "<gpx>hand edited, no trailer here at all</gpx>\r\n";
    {
        std::ofstream(path, std::ios::binary) << original;
    }
    CTrack track;
    track.StartFile(W(path));
    track.AddPoint(Near(0, 0), OleAt(0), 1.0);
    WaitForTrackFiles();
    const std::string text = ReadFileText(path);
    EXPECT_EQ(text.substr(0, original.size()), original);
    EXPECT_EQ(text.substr(text.size() - 21), kTrailer);
}

TEST(TrackFiles, CopiesNeverWriteTheOriginalsPointsAgain)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    host.SetFolder(W(dir.path()));
    CTrack track;
    track.EnableFileWriting(true);
    track.AddPoint(Near(0, 0), OleAt(0), 1.0);
    track.AddPoint(Near(0, 20), OleAt(1), 1.0);
    const std::wstring path = track.GetFileName();
    {
        CTrack copy(track);
        CTrack assigned;
        assigned = track;
        EXPECT_EQ(copy.GetPointCount(), 2);
    }
    track.EnableFileWriting(false);
    WaitForTrackFiles();
    EXPECT_EQ(CrLfLines(ReadFileText(path)).size(), 8u);
}

TEST(TrackFiles, PltReadBackRestoresPointsBreaksAltitudesAndTimes)
{
    // A zone east of UTC with daylight saving time: the file holds local times, the track UTC.
    for (const char* zone : {"UTC0", "EET-2EEST,M3.5.0/3,M10.5.0/4", "JST-9"}) {
        CTimeZone tz(zone);
        CTestTrackHost host;
        TempDir dir;
        host.SetFolder(W(dir.path()));
        CTrack written;
        written.EnableFileWriting(true);
        written.SetAltitude(100.2);
        written.AddPoint(Near(0, 0), OleAt(0), 1.0);
        written.SetAltitude(-3.7);
        written.AddPoint(Near(0, 20), OleAt(1), 1.0);
        written.ClearAltitude();
        written.StartNewSegment();
        written.AddPoint(Near(0, 40), OleAt(2), 1.0);
        written.SetAltitude(1234.0);
        written.AddPoint(Near(0, 60), OleAt(3.4), 1.0);
        WaitForTrackFiles();
        const std::wstring path = written.GetFileName();
        if (std::string(zone) == "JST-9") {
            EXPECT_NE(ReadFileText(path).find(",46174.87500000,,"), std::string::npos) << "local time in the file";
        }

        CTrack read;
        read.ReadPlt(path);
        EXPECT_EQ(read.GetName(), path);
        ASSERT_EQ(read.GetPointCount(), 4) << zone;
        ASSERT_EQ(read.GetSegments().size(), 2u);
        EXPECT_EQ(read.GetSegments().front().size(), 2u);
        for (int i = 0; i < 4; ++i) {
            const CTrack::CPoint& a = written.GetPointRef(i);
            const CTrack::CPoint& b = read.GetPointRef(i);
            EXPECT_LE(std::abs(a.pt.lat - b.pt.lat), 1) << zone << " point " << i;
            EXPECT_LE(std::abs(a.pt.lon - b.pt.lon), 1);
            EXPECT_EQ(a.altitude, b.altitude) << zone << " point " << i;
            EXPECT_EQ(a.time, b.time) << zone << " point " << i;
        }
    }
}

TEST(TrackFiles, PltReaderToleratesShortLongAndBrokenLines)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    const fs::path path = dir.path() / "odd.plt";
    {
        std::ofstream f(path, std::ios::binary);
        for (const char* line : kPltHeader)
            f << line << "\r\n";
        f << "52.5,13.4,0,32.8,46174.5,,\r\n";          // a full line
        f << "\r\n";                                     // one field: nothing
        f << "52.5005,13.4\r\n";                         // two fields: position only, altitude stays
        f << "garbage,more garbage\r\n";                 // non-numbers read as 0
        // 150 characters: the first 99 are one line, the rest another one.
        std::string longLine = "52.501,13.401,0,-777,46174.5,,";
        longLine += std::string(99 - longLine.size(), ' ');
        longLine += "52.502,13.402,1,0,46174.6,";
        longLine += std::string(150 - longLine.size(), ' ');
        f << longLine << "\r\n";
        f << "52.503,13.403,0,0,0,,"; // no line end, time 0 means now
    }
    CTrack track;
    track.ReadPlt(W(path));
    ASSERT_EQ(track.GetPointCount(), 6);
    EXPECT_EQ(track.GetPointRef(0).altitude, 10);
    EXPECT_EQ(track.GetPointRef(1).altitude, 10);
    EXPECT_EQ(track.GetPointRef(1).time, track.GetPointRef(1).time);
    EXPECT_EQ(track.GetPointRef(2).pt, GeoPoint(0, 0));
    EXPECT_EQ(track.GetPointRef(3).altitude, -777);
    EXPECT_EQ(track.GetPointRef(4).pt, GeoPoint(DegreesToUnits(13.402), DegreesToUnits(52.502)));
    EXPECT_EQ(track.GetSegments().size(), 2u);
    EXPECT_GT(track.GetPointRef(5).time / 86400.0, 46000.0 + 10000.0 * 0); // taken as now
    EXPECT_GT(track.GetPointRef(5).time, static_cast<uint32_t>(46174.6 * 86400));

    // A missing file leaves the track empty; a file shorter than its header too.
    CTrack missing;
    missing.ReadPlt(W(dir.path() / "none.plt"));
    EXPECT_EQ(missing.GetPointCount(), 0);
    {
        std::ofstream(dir.path() / "short.plt") << "OziExplorer\r\n";
    }
    missing.ReadPlt(W(dir.path() / "short.plt"));
    EXPECT_EQ(missing.GetPointCount(), 0);
}

TEST(TrackFiles, TrackListLoadsPltFilesAndDropsEmptyOnes)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    const std::wstring path = Record(host, dir.path(), 0, 3);
    {
        std::ofstream f(dir.path() / "empty.plt", std::ios::binary);
        for (const char* line : kPltHeader)
            f << line << "\r\n";
    }
    CTrackList list;
    EXPECT_EQ(list.LoadTrackFile(W(dir.path() / "empty.plt")), -1);
    EXPECT_EQ(list.GetTrackCount(), 0);
    EXPECT_EQ(list.LoadTrackFile(path), 0);
    EXPECT_EQ(list.LoadTrackFile(W(dir.path() / "missing.plt")), -1);
    EXPECT_EQ(list.LoadPltFile(path), 1);
    ASSERT_EQ(list.GetTrackCount(), 2);
    EXPECT_EQ(list.GetTrack(0).GetPointCount(), 3);
    EXPECT_EQ(list.GetTrack(0).GetName(), path);
    EXPECT_FALSE(list.GetTrack(0).IsFileWritingEnabled());
    EXPECT_EQ(&list.GetTrack(5), &list.GetTrack(1));
    EXPECT_EQ(&list.GetTrackOrCurrent(-1), &list.GetCurrentTrack());
    list.RemoveTrack(0);
    list.RemoveTrack(3);
    EXPECT_EQ(list.GetTrackCount(), 1);
    EXPECT_EQ(list.AddTrack(L"x"), 1);
    EXPECT_EQ(list.GetTrack(1).GetName(), L"x");
}

// Fixes arrive with the lock held and files change between them faster than any disk: the
// writer's thread puts every point into the file of its time, in order, once, and each file
// has its one header (and a GPX file its trailer). Automatic names taken within one second get
// their numbers in turn.
TEST(TrackFiles, TheWriterKeepsEveryPointInOrderAcrossFileChanges)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    TempDir dir;
    host.SetFolder(W(dir.path()));
    constexpr int kPerFile = 40;
    constexpr int kFiles = 6;
    auto point = [](int i) { return Near((i % 10) * 25.0, (i / 10) * 25.0); };
    CTrack track;
    {
        CGlobalLock lock;
        track.EnableFileWriting(true);
    }
    for (int f = 0; f < kFiles; ++f) {
        for (int i = f * kPerFile; i < (f + 1) * kPerFile; ++i) {
            CGlobalLock lock; // as the GPS thread holds it for a block of sentences
            track.AddPoint(point(i), OleAt(i), 1.0);
        }
        CGlobalLock lock;
        switch (f) {
        case 0: host.SetFormat(1); track.RestartFileHeader(); break;   // automatic .gpx
        case 1: track.StartFile(W(dir.path() / "chosen.plt")); break;
        case 2: host.SetFormat(0); track.RestartFileHeader(); break;   // automatic .plt again
        case 3: host.SetFormat(1); track.RestartFileHeader(); break;   // automatic .gpx again
        case 4: track.StartFile(W(dir.path() / "chosen.gpx")); break;
        default: track.EnableFileWriting(false); break;
        }
    }
    WaitForTrackFiles();

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), static_cast<size_t>(kFiles));
    std::vector<int> firsts;
    int numbered = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::string text = ReadFileText(path);
        const bool gpx = path.extension() == ".gpx";
        EXPECT_EQ(Count(text, gpx ? "<gpx " : "OziExplorer Track Point File"), 1);
        if (gpx) {
            EXPECT_EQ(Count(text, kTrailer), 1);
            EXPECT_EQ(text.substr(text.size() - 21), kTrailer);
        }
        const std::string stem = path.stem().string();
        numbered += stem.size() > 2 && stem.substr(stem.size() - 2) == "-2";
        CTrack read;
        if (gpx) {
            CGPXFileReader reader(W(path));
            std::unique_ptr<CGPXTrack> trk(reader.GetFirstTrack());
            read.ImportGpxTrack(*trk, W(path));
        } else {
            read.ReadPlt(W(path));
        }
        ASSERT_EQ(read.GetPointCount(), kPerFile);
        // The file's run of points: which one it starts with, then each next one in turn.
        int first = -1;
        for (int i = 0; i < kFiles * kPerFile && first < 0; ++i) {
            const GeoPoint p = read.GetPoint(0);
            if (std::abs(p.lon - point(i).lon) <= 1 && std::abs(p.lat - point(i).lat) <= 1)
                first = i;
        }
        ASSERT_GE(first, 0);
        for (int k = 0; k < kPerFile; ++k) {
            const GeoPoint p = read.GetPoint(k);
            ASSERT_LE(std::abs(p.lon - point(first + k).lon), 1) << "point " << k;
            ASSERT_LE(std::abs(p.lat - point(first + k).lat), 1) << "point " << k;
        }
        firsts.push_back(first);
    }
    std::sort(firsts.begin(), firsts.end());
    for (int f = 0; f < kFiles; ++f)
        EXPECT_EQ(firsts[f], f * kPerFile) << "every run once, none lost";
    // The second automatic .plt and .gpx came within the same second as the first ones, or
    // within the next: at most two numbered names, and never a file extended by a second header
    // (checked above).
    EXPECT_LE(numbered, 2);
    EXPECT_TRUE(host.errors.empty());
}

#ifndef NDEBUG
// A debug build stops at once where the disk would be waited for with the lock held.
TEST(TrackFilesDeathTest, NothingWaitsForTheDiskWithTheGlobalLockHeld)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::wstring path = W(dir.path() / "locked.plt");
    EXPECT_DEATH(
        {
            CGlobalLock lock;
            platform::CDurableFile file;
            std::wstring error;
            file.Open(path, error);
            file.Sync(error);
        },
        "A file synced while the global lock is held: .*locked.plt");
    EXPECT_DEATH(
        {
            CGlobalLock lock;
            platform::CDurableFile file;
            std::wstring error;
            file.CreateWith(path, "x", 1, error);
        },
        "A file created while the global lock is held");
    EXPECT_DEATH(
        {
            CGlobalLock lock;
            WaitForTrackFiles();
        },
        "A wait for the track writer while the global lock is held");
    EXPECT_DEATH(
        {
            CGlobalLock lock;
            CReplaySlot slot;
            slot.ReadPlt(path);
        },
        "A track read for its replay while the global lock is held");
}
#endif

// The last sync of a recording whose file was removed meanwhile (a card taken out, the file
// deleted by hand) says so once and does not bring the file back empty.
TEST(TrackFiles, TheLastSyncOfARemovedFileReportsItAndCreatesNothing)
{
    CTestTrackHost host;
    TempDir dir;
    const fs::path path = dir.path() / "gone.plt";
    {
        CTrack track;
        track.StartFile(W(path));
        track.AddPoint(Near(0, 0), OleAt(0), 1.0);
        WaitForTrackFiles(); // the file is made, and synced with its first point
        track.AddPoint(Near(0, 20), OleAt(1), 1.0); // appended, left for the minute's sync
        WaitForTrackFiles();
        ASSERT_TRUE(fs::exists(path));
        fs::remove(path);
    }
    WaitForTrackFiles();
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find(L"No such file or directory"), std::wstring::npos);
}
