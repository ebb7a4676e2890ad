// The GPX waypoint and OpenStreetMap writers: the exact bytes of both files, escaping, what
// reads back, which points and tags an OSM export holds, and files that cannot be created or
// written, which must leave the old file whole and say why.
#include "tracks/GPXWriter.h"
#include "tracks/OSMWriter.h"
#include "tracks/Waypoints.h"

#include "foundation/AppVersion.h"
#include "foundation/Geodesy.h"
#include "foundation/TextCodec.h"
#include "platform/controls/MessageBox.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"
#include "tracks/GPXFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Creator() { return GetAppVersion().FormatUserAgent(); }

std::string GpxHead()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<gpx version=\"1.1\" creator=\"" + Creator() + "\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
           "xmlns:Tolmo=\"" + WideToUtf8(kTolmoNamespace) + "\">\n"
           "<metadata><desc>Tolmo file only for waypoints</desc></metadata>\n";
}

std::string OsmHead() { return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.5' generator='" + Creator() + "'>\n"; }

CWaypoints::CPoint Point(double lon, double lat, int altitude, const std::wstring& name, int radius = 0,
                         std::vector<std::pair<std::wstring, std::wstring>> tags = {})
{
    CWaypoints::CPoint p(lon, lat, altitude, name);
    p.m_iRadius = radius;
    for (auto& [k, v] : tags)
        p.m_Tags.emplace_back(CWaypoints::CStringProp::kTag, k, v);
    return p;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Limits the size of files this process writes while it lives; a write beyond it fails as on a
// full disk instead of raising SIGXFSZ.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_Old);
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = nullptr;
};

size_t FilesIn(const fs::path& folder)
{
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

} // namespace

TEST(GpxWaypointWriter, EmptyListIsTheHeaderAndTheEndAndReadsBackAsOwnFile)
{
    TempDir dir;
    const auto path = dir / "empty.gpx";
    CWaypoints none;
    ASSERT_TRUE(none.SaveGpx(path.wstring()));
    EXPECT_EQ(ReadFileText(path), GpxHead() + "</gpx>\n");

    CWaypoints back;
    ASSERT_TRUE(back.Load(path.wstring()));
    EXPECT_EQ(back.GetPointCount(), 0);
    EXPECT_TRUE(back.IsOwnFile());
}

TEST(GpxWaypointWriter, EachPointIsOneLineWithItsChildrenInOrder)
{
    struct Case {
        CWaypoints::CPoint point;
        std::string line;
    } cases[] = {
        {Point(13.4, 52.5, -777, L"Plain"),
         "<wpt lat=\"52.500000000000\" lon=\"13.400000000000\"><name>Plain</name></wpt>"},
        {Point(-0.000001, -33.9, 0, L""),
         "<wpt lat=\"-33.900000000000\" lon=\"-0.000001000000\"><ele>0</ele><name></name></wpt>"},
        {Point(1, 2, 3120, L"Radius", 50),
         "<wpt lat=\"2.000000000000\" lon=\"1.000000000000\"><ele>3120</ele><name>Radius</name>"
         "<extensions><Tolmo:radius>50</Tolmo:radius></extensions></wpt>"},
        {Point(1, 2, -12, L"Tags", 0, {{L"amenity", L"bench"}, {L"", L"dropped"}, {L"note", L""}}),
         "<wpt lat=\"2.000000000000\" lon=\"1.000000000000\"><ele>-12</ele><name>Tags</name>"
         "<extensions><Tolmo:osm k=\"amenity\" v=\"bench\"/><Tolmo:osm k=\"note\" v=\"\"/></extensions></wpt>"},
        // A tag that was added and never named gives no extensions at all.
        {Point(1, 2, -777, L"Unnamed tag", 0, {{L"", L""}}),
         "<wpt lat=\"2.000000000000\" lon=\"1.000000000000\"><name>Unnamed tag</name></wpt>"},
        {Point(1, 2, -777, L"A & B <c> \"d\"", -5, {{L"k&<", L"v>\"'"}}),
         "<wpt lat=\"2.000000000000\" lon=\"1.000000000000\"><name>A &amp; B &lt;c&gt; &quot;d&quot;</name>"
         "<extensions><Tolmo:radius>-5</Tolmo:radius><Tolmo:osm k=\"k&amp;&lt;\" v=\"v&gt;&quot;'\"/></extensions></wpt>"},
        {Point(1, 2, -777, L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600"),
         "<wpt lat=\"2.000000000000\" lon=\"1.000000000000\"><name>Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80</name></wpt>"},
    };
    TempDir dir;
    const auto path = dir / "points.gpx";
    CWaypoints w;
    for (const Case& c : cases)
        w.InsertPoint(c.point);
    ASSERT_TRUE(w.SaveGpx(path.wstring()));
    std::string expected = GpxHead();
    for (const Case& c : cases)
        expected += c.line + "\n";
    expected += "</gpx>\n";
    EXPECT_EQ(ReadFileText(path), expected);
}

// What the writer writes, the reader reads: names with markup characters, tags in order,
// radii, altitudes in whole metres and positions to twelve decimals.
TEST(GpxWaypointWriter, WhatIsWrittenReadsBackTheSame)
{
    TempDir dir;
    const auto path = dir / "round.gpx";
    CWaypoints w;
    w.InsertPoint(Point(-122.419415123456, 37.774929654321, 16, L"Fish & <Chips> \"to go\"", 250,
                        {{L"amenity", L"restaurant"}, {L"name", L"A&B"}, {L"note", L""}, {L"note", L"twice"}}));
    w.InsertPoint(Point(179.999999999999, -89.5, -777, L"", 0));
    w.InsertPoint(Point(0, 0, -430, L"~template", 10, {{L"tourism", L"viewpoint"}}));
    // Characters an XML document cannot hold would make the whole file unreadable.
    w.InsertPoint(Point(5, 6, 7, std::wstring(L"bell\x07" L"and\x1Fnul") + L'\0' + L"end\xFFFE", 0,
                        {{L"k\x01", L"v\x02"}}));
    ASSERT_TRUE(w.SaveGpx(path.wstring()));

    CWaypoints back;
    ASSERT_TRUE(back.Load(path.wstring()));
    EXPECT_TRUE(back.IsOwnFile());
    ASSERT_EQ(back.GetPointCount(), 4);
    auto in = w.GetPoints().begin();
    for (const CWaypoints::CPoint& p : back.GetPoints()) {
        const CWaypoints::CPoint& q = *in++;
        EXPECT_NEAR(p.m_dLat, q.m_dLat, 5e-13);
        EXPECT_NEAR(p.m_dLon, q.m_dLon, 5e-13);
        EXPECT_EQ(p.m_iAltitude, q.m_iAltitude);
        EXPECT_EQ(p.m_iRadius, q.m_iRadius);
        ASSERT_EQ(p.m_Tags.size(), q.m_Tags.size());
        if (q.m_Name.find(L"bell") == 0) {
            EXPECT_EQ(p.m_Name, L"bell\xFFFD" L"and\xFFFDnul\xFFFD" L"end\xFFFD");
            EXPECT_EQ(p.m_Tags[0].GetName(), L"k\xFFFD");
            EXPECT_EQ(p.m_Tags[0].GetValue(), L"v\xFFFD");
            continue;
        }
        EXPECT_EQ(p.m_Name, q.m_Name);
        for (size_t i = 0; i < p.m_Tags.size(); ++i) {
            EXPECT_EQ(p.m_Tags[i].GetName(), q.m_Tags[i].GetName());
            EXPECT_EQ(p.m_Tags[i].GetValue(), q.m_Tags[i].GetValue());
        }
    }
}

// The list bound to one of the program's own GPX files writes every change back to it.
TEST(GpxWaypointWriter, OwnGpxFileIsWrittenBackAfterEachChange)
{
    TempDir dir;
    const auto path = dir / "Waypoints.GPX";
    {
        CWaypoints none;
        ASSERT_TRUE(none.Save(path.wstring()));
    }
    CWaypoints w;
    ASSERT_TRUE(w.Load(path.wstring()));
    ASSERT_TRUE(w.IsOwnFile());
    const int id = w.AddPoint(DegreesToUnits(10.0), DegreesToUnits(20.0), 100, L"first", 0);
    EXPECT_EQ(Lines(ReadFileText(path)).size(), 5u);
    w.BeginUpdate();
    w.AddPoint(DegreesToUnits(11.0), DegreesToUnits(21.0), 100, L"second", 0);
    w.DeletePoint(id);
    EXPECT_NE(ReadFileText(path).find("first"), std::string::npos); // not yet: the batch is open
    w.EndUpdate();
    const std::string text = ReadFileText(path);
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("<name>second</name>"), std::string::npos);
    EXPECT_EQ(FilesIn(dir.path()), 1u); // no temporary file left beside it
}

TEST(GpxWaypointWriter, FileThatCannotBeCreatedIsReported)
{
    TempDir dir;
    MessageBoxLog boxes;
    CWaypoints w;
    w.InsertPoint(Point(1, 2, 3, L"kept"));
    EXPECT_FALSE(w.SaveGpx((dir / "missing" / "x.gpx").wstring()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The reason names the file and what the system said.
    EXPECT_EQ(boxes.boxes[0], L"GPX write error | Error while opening file: " + (dir / "missing" / "x.gpx").wstring() +
                                  L": No such file or directory");
    EXPECT_EQ(boxes.types[0], platform::MB_ICONWARNING);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(w.GetPointCount(), 1);
}

// A disk that fills up in the middle must not cost the file its former content, and the user
// is told instead of left believing the waypoints were saved.
TEST(GpxWaypointWriter, FailedWriteKeepsTheOldFileAndIsReported)
{
    TempDir dir;
    MessageBoxLog boxes;
    for (const char* name : {"keep.gpx", "keep.osm"}) {
        const auto path = dir / name;
        const std::string before = "the former content\n";
        std::ofstream(path, std::ios::binary) << before;
        CWaypoints w;
        for (int i = 0; i < 200; ++i)
            w.InsertPoint(Point(i * 0.01, 45, i, L"point number " + std::to_wstring(i), 0, {{L"amenity", L"bench"}}));
        boxes.boxes.clear();
        {
            CFileSizeLimit limit(4096);
            if (fs::path(name).extension() == ".gpx")
                EXPECT_FALSE(w.SaveGpx(path.wstring())) << name;
            else
                EXPECT_FALSE(w.ExportOsm(path.wstring())) << name;
        }
        EXPECT_EQ(ReadFileText(path), before) << name;
        ASSERT_EQ(boxes.boxes.size(), 1u) << name; // the error, and no count of written points
        const std::wstring caption = fs::path(name).extension() == ".gpx" ? L"GPX write error" : L"OSM write error";
        EXPECT_EQ(boxes.boxes[0].rfind(caption + L" | Error while writing file", 0), 0u) << WideToUtf8(boxes.boxes[0]);
    }
    EXPECT_EQ(FilesIn(dir.path()), 2u);
}

TEST(OsmExport, TaggedPointsThatAreNoTemplatesBecomeNewNodes)
{
    TempDir dir;
    MessageBoxLog boxes;
    const auto path = dir / "out.osm";
    CWaypoints w;
    w.InsertPoint(Point(1, 1, 0, L"~bench template", 0, {{L"amenity", L"bench"}}));
    w.InsertPoint(Point(2, 2, 0, L"No tags", 40));
    w.InsertPoint(Point(13.4, 52.5, 35, L"Rest", 0, {{L"amenity", L"bench"}}));
    // A default name made of the date and time is no name worth sending.
    w.InsertPoint(Point(-3.25, -40.125, 0, L"2024.05.01 12:30:15", 0, {{L"amenity", L"shelter"}}));
    // The point's own tag named "name" wins, even when empty; empty values are left out.
    w.InsertPoint(Point(4, 5, 0, L"Own name", 0, {{L"name", L""}, {L"note", L""}, {L"highway", L"stop"}}));
    w.InsertPoint(Point(6, 7, 0, L"Tom & \"Jerry\" <3>", 0, {{L"name", L"A&B"}, {L"k<", L"v>"}}));
    // A template prefix counts only as the first character; a tag without a key is none.
    w.InsertPoint(Point(8, 9, 0, L"not~template", 0, {{L"", L"no key"}}));
    // An unnamed point gets no empty name tag.
    w.InsertPoint(Point(10, 11, 0, L"", 0, {{L"tourism", L"viewpoint"}}));
    ASSERT_TRUE(w.ExportOsm(path.wstring()));
    EXPECT_EQ(ReadFileText(path),
              OsmHead() +
                  "<node id=\"-1\" lat=\"52.500000000000\" lon=\"13.400000000000\" visible=\"true\">"
                  "<tag k=\"amenity\" v=\"bench\"/><tag k=\"name\" v=\"Rest\"/></node>\n"
                  "<node id=\"-2\" lat=\"-40.125000000000\" lon=\"-3.250000000000\" visible=\"true\">"
                  "<tag k=\"amenity\" v=\"shelter\"/></node>\n"
                  "<node id=\"-3\" lat=\"5.000000000000\" lon=\"4.000000000000\" visible=\"true\">"
                  "<tag k=\"highway\" v=\"stop\"/></node>\n"
                  "<node id=\"-4\" lat=\"7.000000000000\" lon=\"6.000000000000\" visible=\"true\">"
                  "<tag k=\"name\" v=\"A&amp;B\"/><tag k=\"k&lt;\" v=\"v&gt;\"/></node>\n"
                  "<node id=\"-5\" lat=\"9.000000000000\" lon=\"8.000000000000\" visible=\"true\">"
                  "<tag k=\"name\" v=\"not~template\"/></node>\n"
                  "<node id=\"-6\" lat=\"11.000000000000\" lon=\"10.000000000000\" visible=\"true\">"
                  "<tag k=\"tourism\" v=\"viewpoint\"/></node>\n"
                  "</osm>\n");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], L"File written | 6 waypoints with OSM tags");
    EXPECT_EQ(boxes.types[0], platform::MB_ICONWARNING);
}

TEST(OsmExport, NothingTaggedGivesAnEmptyFileAndACountOfNone)
{
    TempDir dir;
    MessageBoxLog boxes;
    const auto path = dir / "none.osm";
    CWaypoints w;
    w.InsertPoint(Point(1, 2, 0, L"plain"));
    ASSERT_TRUE(w.ExportOsm(path.wstring()));
    EXPECT_EQ(ReadFileText(path), OsmHead() + "</osm>\n");
    EXPECT_EQ(boxes.boxes, std::vector<std::wstring>{L"File written | 0 waypoints with OSM tags"});
}

TEST(OsmExport, FolderThatDoesNotExistIsReportedWithoutACount)
{
    TempDir dir;
    MessageBoxLog boxes;
    CWaypoints w;
    w.InsertPoint(Point(1, 2, 0, L"Rest", 0, {{L"amenity", L"bench"}}));
    EXPECT_FALSE(w.ExportOsm((dir / "nowhere" / "x.osm").wstring()));
    EXPECT_EQ(boxes.boxes, std::vector<std::wstring>{L"OSM write error | Error while opening file: " +
                                                     (dir / "nowhere" / "x.osm").wstring() +
                                                     L": No such file or directory"});
}

TEST(OsmExport, TimestampNamesHaveTheShapeOfTheDefaultNames)
{
    const struct {
        const wchar_t* name;
        bool timestamp;
    } cases[] = {
        {L"2024.05.01 12:30:15", true},  {L"0000.00.00 00:00:00", true}, {L"9999.99.99 99:99:99", true},
        {L"2024.05.01 12:30:1", false},  {L"2024.05.01 12:30:150", false}, {L"2024-05-01 12:30:15", false},
        {L"2024.05.01T12:30:15", false}, {L"2024.05.01 12.30:15", false}, {L"2024.05.0a 12:30:15", false},
        {L"2024.05.01 12:30:1\u0661", false}, {L"", false},                {L"Rest", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWaypoints::IsTimestampName(c.name), c.timestamp) << WideToUtf8(c.name);
}

// The writers on their own: the element under construction reaches the file only when the
// next one begins or the writer closes, and an unclosed writer leaves the target alone.
TEST(WaypointXmlWriters, ElementsReachTheFileWholeAndOnlyClosedFilesReplaceTheTarget)
{
    TempDir dir;
    const auto gpx = dir / "w.gpx";
    const auto osm = dir / "w.osm";
    std::ofstream(gpx) << "old gpx";
    std::ofstream(osm) << "old osm";
    {
        CGPXWriter writer;
        writer.Open(gpx.wstring(), L"me");
        CGPXWriter::CWaypointElement& e = writer.BeginWaypoint(1, 2);
        e.SetRadius(7);
        e.SetRadius(8);
        e.AddOsmTag(L"a", L"b");
        EXPECT_EQ(e.Finish(), L"<wpt lat=\"1.000000000000\" lon=\"2.000000000000\"><extensions>"
                              L"<Tolmo:radius>7</Tolmo:radius><Tolmo:radius>8</Tolmo:radius>"
                              L"<Tolmo:osm k=\"a\" v=\"b\"/></extensions></wpt>\n");
        COSMWriter node;
        node.Open(osm.wstring(), L"it's me");
        node.BeginNode(3, 4);
        node.AddTag(L"x", L"y");
        // Neither is closed: both targets keep their content and no temporary stays behind.
    }
    EXPECT_EQ(ReadFileText(gpx), "old gpx");
    EXPECT_EQ(ReadFileText(osm), "old osm");
    EXPECT_EQ(FilesIn(dir.path()), 2u);

    COSMWriter writer;
    writer.Close(); // not open: nothing
    writer.Open(osm.wstring(), L"it's me");
    writer.Close();
    EXPECT_EQ(ReadFileText(osm), "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.5' generator='it&apos;s me'>\n</osm>\n");
}
