/*
 * Runs GPX texts through three layers: the reader that walks tracks, segments and points, the
 * track list built from such files, and the waypoint store. Most tests wrap a body with Gpx(),
 * write it to a temporary folder and load it while a MessageBoxLog lives, since the store and the
 * list report failures by message box. Options are shared state that outlives a test, so tests
 * that depend on them set them before loading. Two tests check against another source: recordings
 * written by CTrack itself, and the output of gpsbabel.
 */
#include "tracks/GPXFile.h"
#include "tracks/TrackList.h"
#include "tracks/Waypoints.h"

#include "foundation/Geodesy.h"
#include "foundation/OleDate.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Leaves the gpx element open for Gpx() to close. The Tolmo prefix is declared here because the
// waypoint extensions in the bodies use it.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                     "xmlns:Tolmo=\"http://example.org/tolmo\">\n";

// The metadata goes ahead of the body, directly after the opening gpx tag.
std::string Gpx(const std::string& body, const std::string& metadata = "")
{
    return std::string(kHead) + metadata + body + "</gpx>\n";
}

// The description by which the waypoint store recognises a file of its own.
std::string Marker(const std::string& desc)
{
    return "<metadata><desc>" + desc + "</desc></metadata>\n";
}

// Registers the option under a made-up name, such as TestOption7 for id 7, and then gives it its
// value.
void SetOption(int id, bool value)
{
    GetOptions().Add(L"option", L"TestOption" + std::to_wstring(id), false, id);
    GetOptions().Set(id, value);
}

} // namespace

TEST(GpxWaypoints, FieldsRadiusTagsAndTheOwnFileMarker)
{
    // Five waypoints: a complete one, one with only an elevation, one without lon and with
    // unusable numbers, one without lat whose extensions come first, and one whose radius has a
    // foreign prefix.
    const std::string body =
        "<wpt lat=\"52.123456789012\" lon=\"-13.5\"><ele>123.9</ele><name>Hut, upper</name><time>2024-01-01T00:00:00Z</time>"
        "<desc>ignored</desc><extensions><Tolmo:radius>150</Tolmo:radius>"
        "<Tolmo:osm k=\"amenity\" v=\"shelter\"/><Tolmo:osm k=\"note\"/><Tolmo:osm/>"
        "<Tolmo:osm k=\"note\" v=\"second\"/></extensions></wpt>\n"
        "<wpt lat=\"1\" lon=\"2\"><ele>-4.7</ele></wpt>\n"
        "<wpt lat=\"3\"><ele></ele><extensions><Tolmo:radius>wide</Tolmo:radius></extensions></wpt>\n"
        "<wpt lon=\"4\"><extensions><Tolmo:osm k=\"a\" v=\"b\"/><Tolmo:radius>20</Tolmo:radius></extensions>"
        "<name>first is extensions</name></wpt>\n"
        "<wpt lat=\"5\" lon=\"6\" xmlns:other=\"urn:x\"><extensions><other:radius>99</other:radius></extensions></wpt>\n";
    // The description must match exactly; one more character and the file is not the program's
    // own.
    struct Case {
        std::string metadata;
        bool own;
    } cases[] = {
        {Marker("Tolmo file only for waypoints"), true},
        {Marker("Tolmo file only for waypoints!"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        MessageBoxLog catcher;
        const std::wstring path = WriteFile(dir, "w.gpx", Gpx(body, c.metadata));
        CWaypoints store;
        // Set to the opposite of what is expected, so Load has to change it in each case.
        store.SetOwnFile(!c.own);
        ASSERT_TRUE(store.Load(path));
        EXPECT_TRUE(catcher.boxes.empty());
        EXPECT_EQ(store.IsOwnFile(), c.own) << c.metadata;
        EXPECT_EQ(store.GetFileName(), path);
        ASSERT_EQ(store.GetPointCount(), 5);
        auto it = store.GetPoints().begin();
        const CWaypoints::CPoint& a = *it++;
        // The store turns a comma in a name into a full stop.
        EXPECT_EQ(a.GetName(), L"Hut. upper");
        EXPECT_DOUBLE_EQ(a.m_dLat, 52.123456789012);
        EXPECT_DOUBLE_EQ(a.m_dLon, -13.5);
        EXPECT_EQ(a.m_Position.lat, DegreesToUnits(52.123456789012));
        // Waypoint heights are cut, not rounded: 123.9 gives 123. Track points round instead, as a
        // later test shows.
        EXPECT_EQ(a.m_iAltitude, 123);
        EXPECT_EQ(a.m_iRadius, 150);
        ASSERT_EQ(a.m_Tags.size(), 4u);
        // Tags keep their file order and repeated keys stay separate. A missing k or v is read as
        // an empty text.
        const std::pair<std::wstring, std::wstring> tags[] = {
            {L"amenity", L"shelter"}, {L"note", L""}, {L"", L""}, {L"note", L"second"}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(a.m_Tags[i].GetName(), tags[i].first) << i;
            EXPECT_EQ(a.m_Tags[i].GetValue(), tags[i].second) << i;
        }
        const CWaypoints::CPoint& b = *it++;
        EXPECT_EQ(b.GetName(), L"");
        EXPECT_EQ(b.m_iAltitude, -4); // toward zero
        EXPECT_EQ(b.m_iRadius, 0);
        const CWaypoints::CPoint& d = *it++;
        EXPECT_EQ(d.m_dLon, 0); // no lon
        EXPECT_EQ(d.m_dLat, 3);
        // An empty ele counts as no elevation, which is -777, whereas a radius without digits
        // gives 0.
        EXPECT_EQ(d.m_iAltitude, -777);
        EXPECT_EQ(d.m_iRadius, 0);
        const CWaypoints::CPoint& e = *it++;
        EXPECT_EQ(e.m_dLat, 0);
        // The walk starts on the extensions element and does not enter it; the radius is
        // found by name, the name field after it is read.
        EXPECT_EQ(e.m_iRadius, 20);
        EXPECT_TRUE(e.m_Tags.empty());
        EXPECT_EQ(e.GetName(), L"first is extensions");
        EXPECT_EQ(it->m_iRadius, 0); // another prefix
        // Points read from one file get different ids.
        EXPECT_NE(a.m_iId, b.m_iId);
    }
}

TEST(GpxWaypoints, BrokenFilesGiveAClearErrorAndAnEmptyList)
{
    std::string longNumber(5000, '9');
    // Two waypoints, so that a cut can leave the first one whole and show that it is not kept.
    const std::string good = Gpx("<wpt lat=\"1\" lon=\"2\"><name>a</name></wpt><wpt lat=\"3\" lon=\"4\"><name>b</name></wpt>");
    // Elements are matched by their name as written, not by namespace: a foreign default namespace
    // is read, a prefixed root is refused. An undefined entity and a repeated attribute are
    // tolerated, mismatched tags are not. Half of the good text ends inside the gpx start tag;
    // taking 8 characters off its end removes the closing tag, the newline and one ">", after a
    // complete first waypoint.
    struct Case {
        const char* what;
        std::string text;
        bool readable; // read without error; else a message box and an empty list
        int points;
    } cases[] = {
        {"cut in an element", good.substr(0, good.size() / 2), false, 0},
        {"cut before the end tag", good.substr(0, good.size() - 8), false, 0},
        {"empty file", "", false, 0},
        {"not xml", "OziExplorer Waypoint File Version 1.0\nWGS 84\n", false, 0},
        {"binary", std::string("\0\xff\xfe<gpx\x01", 8), false, 0},
        {"no gpx root", "<?xml version=\"1.0\"?><kml><wpt lat=\"1\" lon=\"2\"/></kml>", false, 0},
        {"prefixed root", "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\"><g:wpt lat=\"1\" lon=\"2\"/></g:gpx>", false,
         0},
        {"foreign default namespace", "<gpx xmlns=\"urn:not-gpx\"><wpt lat=\"1\" lon=\"2\"/></gpx>", true, 1},
        {"huge numbers",
         Gpx("<wpt lat=\"1e400\" lon=\"-" + longNumber + "\"><ele>1e300</ele><extensions><Tolmo:radius>" + longNumber +
             "</Tolmo:radius></extensions></wpt>"),
         true, 1},
        {"undefined entity", Gpx("<wpt lat=\"1\" lon=\"2\"><name>&nope;</name></wpt>"), true, 1},
        {"mismatched tags", Gpx("<wpt lat=\"1\" lon=\"2\"><name>x</nam></wpt>"), false, 0},
        {"duplicate attribute", Gpx("<wpt lat=\"1\" lat=\"2\" lon=\"3\"/>"), true, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        MessageBoxLog catcher;
        const std::wstring path = WriteFile(dir, "b.gpx", c.text);
        CWaypoints store;
        // A failed load gives false and no points at all, even where some waypoints came before
        // the error.
        EXPECT_EQ(store.Load(path), c.readable) << c.what;
        EXPECT_EQ(store.GetPointCount(), c.points) << c.what;
        if (c.readable) {
            EXPECT_TRUE(catcher.boxes.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(catcher.boxes.size(), 1u) << c.what;
        EXPECT_EQ(catcher.boxes[0].rfind(L"GPX read error | Error while reading waypoints: ", 0), 0u) << c.what;
        // The fixed start of the message is 48 characters long, so anything longer has a reason
        // after it.
        EXPECT_GT(catcher.boxes[0].size(), 48u) << c.what; // with the reason
        EXPECT_EQ(catcher.types[0], platform::MB_ICONWARNING);
        EXPECT_FALSE(store.IsOwnFile());
    }
    {
        // Absurd values stay within their types.
        TempDir dir;
        MessageBoxLog catcher;
        CWaypoints store;
        // Index 8 is the "huge numbers" row; a row added above it moves this index.
        ASSERT_TRUE(store.Load(WriteFile(dir, "h.gpx", cases[8].text)));
        const CWaypoints::CPoint& p = store.GetPoints().front();
        // 1e400 does not fit a double and becomes 0, while the height and radius below stop at the
        // largest int.
        EXPECT_EQ(p.m_dLat, 0);
        EXPECT_TRUE(std::isfinite(p.m_dLon));
        EXPECT_EQ(p.m_iAltitude, INT_MAX);
        EXPECT_EQ(p.m_iRadius, INT_MAX);
    }
    {
        TempDir dir;
        MessageBoxLog catcher;
        CWaypoints store;
        // The folder exists but the file does not; this too is reported by one message box.
        EXPECT_FALSE(store.Load(W(dir.path() / "missing.gpx")));
        EXPECT_EQ(catcher.boxes.size(), 1u);
    }
}

// Nested entities would swell a file of a few hundred bytes into gigabytes if they were expanded.
TEST(GpxWaypoints, AnEntityBombIsNotExpanded)
{
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY lol \"lol\">\n";
    bomb += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    // Each level repeats the one before ten times, so lol9 stands for 10^9 copies of "lol", about
    // 3 GB of text.
    for (int i = 2; i <= 9; ++i) {
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            bomb += "&lol" + std::to_string(i - 1) + ";";
        bomb += "\">\n";
    }
    // An external entity that names a local file; its content must not turn up in a waypoint name.
    bomb += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n";
    bomb += "<gpx><wpt lat=\"1\" lon=\"2\"><name>&lol9;&ext;</name></wpt>"
            "<trk><name>&lol9;</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>";
    TempDir dir;
    MessageBoxLog catcher;
    const std::wstring path = WriteFile(dir, "bomb.gpx", bomb);
    CWaypoints store;
    // Both outcomes are accepted: the file is read with a short name, or refused with one message.
    if (store.Load(path)) {
        ASSERT_EQ(store.GetPointCount(), 1);
        EXPECT_LT(store.GetPoints().front().GetName().size(), 100u);
        EXPECT_EQ(store.GetPoints().front().GetName().find(L"root:"), std::wstring::npos);
    } else {
        EXPECT_EQ(catcher.boxes.size(), 1u);
    }
    CTrackList list;
    const int index = list.LoadGpxFile(path);
    if (index >= 0) {
        // The limit is higher than for the waypoint because the list adds the file's path to the
        // track name.
        EXPECT_LT(list.GetTrack(index).GetName().size(), 200u);
    }
}

TEST(GpxTracks, PointTimesElevationsAndPositions)
{
    // An OLE date counts days from 1899-12-30 with the time of day as fraction, so noon on
    // 2026-06-01 is 46174.5. Digits after the milliseconds are dropped: 7.1234567 s counts as
    // 7.123. Offsets are subtracted, which can change the day: 00:30 at +0100 is 23:30 the day
    // before. A date without a time, hour 24 and an offset with a one-digit hour or out of range
    // give 0.
    struct Case {
        const char* time;
        double expected; // OLE date, 0 for none
    } times[] = {
        {"2026-06-01T12:00:00Z", 46174.5},
        {"2026-06-01T12:00:00.250Z", 46174.5 + 0.25 / 86400},
        {"2026-06-01T12:00:00.5Z", 46174.5 + 0.5 / 86400},
        {"2026-06-01T12:00:07.1234567Z", 46174.5 + 7.123 / 86400},
        {"2026-06-01T12:00:00", 46174.5},
        {"2026-06-01", 0},
        {"2026-13-01T12:00:00Z", 0},
        {"2026-02-29T12:00:00Z", 0},
        {"2024-02-29T00:00:00Z", 45351.0},
        {"2026-06-01T24:00:00Z", 0},
        {"99999999999-06-01T12:00:00Z", 0},
        {"", 0},
        {"garbage", 0},
        // A local time with its offset from UTC is that instant in UTC.
        {"2013-07-06T19:26:26+02:00", 41461.0 + (17 * 3600 + 26 * 60 + 26) / 86400.0},
        {"2013-07-06T19:26:26.500-04:30", 41461.0 + (23 * 3600 + 56 * 60 + 26.5) / 86400.0},
        {"2013-07-06T00:30:00+0100", 41460.0 + 23.5 / 24},
        {"2013-07-06T12:00:00-11", 41461.5 + 11.0 / 24},
        {"2013-07-06T12:00:00+00:00", 41461.5},
        {"2013-07-06T12:00:00+2:00", 0},
        {"2013-07-06T12:00:00+25:00", 0},
    };
    // 1e-9 of a day is under 0.1 ms, tight enough to notice a wrong millisecond.
    for (const Case& c : times)
        EXPECT_NEAR(CGPXTrackPoint::ParseTime(platform::FromUtf8(c.time)), c.expected, 1e-9) << c.time;

    TempDir dir;
    // Three points with less and less usable data, then an empty segment and an empty track, which
    // still count as elements.
    const std::wstring path = WriteFile(
        dir, "t.gpx",
        Gpx("<trk><name>Walk</name><trkseg>"
            "<trkpt lat=\"52.5\" lon=\"13.4\" extra=\"x\"><ele>34.5</ele><time>2026-06-01T12:00:00Z</time></trkpt>"
            "<trkpt lon=\"13.5\"><time>2026-06-01</time></trkpt>"
            "<trkpt lat=\"" + std::string(400, '9') + "\" lon=\"abc\"><ele>high</ele></trkpt>"
            "</trkseg><trkseg/></trk><trk/>"));
    // The second pass switches off times and elevations; they then read as if absent, and
    // positions stay the same.
    for (bool quick : {false, true}) {
        CGPXFileReader reader(path);
        reader.SetReadTimes(!quick);
        reader.SetReadElevations(!quick);
        // The caller owns what the Get functions return. The end is marked by an object without an
        // element, not by a null pointer, so HasElement can be called on the result without a null
        // check.
        std::unique_ptr<CGPXTrack> trk(reader.GetFirstTrack());
        ASSERT_TRUE(trk->HasElement());
        EXPECT_EQ(trk->GetName(), L"Walk");
        std::unique_ptr<CGPXTrackSeg> seg(trk->GetFirstSegment());
        ASSERT_TRUE(seg->HasElement());
        std::unique_ptr<CGPXTrackPoint> p(seg->GetFirstPoint());
        ASSERT_TRUE(p->HasElement());
        EXPECT_EQ(p->GetLatitude(), 52.5);
        EXPECT_EQ(p->GetLongitude(), 13.4);
        EXPECT_EQ(p->GetElevation(), quick ? -777 : 34.5);
        EXPECT_EQ(p->GetTime(), quick ? 0 : 46174.5);
        p.reset(seg->GetNextPoint());
        EXPECT_EQ(p->GetLatitude(), 0);
        EXPECT_EQ(p->GetLongitude(), 13.5);
        EXPECT_EQ(p->GetTime(), 0);
        EXPECT_EQ(p->GetElevation(), -777);
        p.reset(seg->GetNextPoint());
        // 400 nines overflow a double and "abc" has no digits; both read as 0.
        EXPECT_EQ(p->GetLatitude(), 0);
        EXPECT_EQ(p->GetLongitude(), 0);
        // An ele without digits is 0, unlike a missing one, which is -777.
        EXPECT_EQ(p->GetElevation(), quick ? -777 : 0); // no digits: 0
        p.reset(seg->GetNextPoint());
        EXPECT_FALSE(p->HasElement());
        EXPECT_EQ(p->GetElevation(), -777);
        p.reset(seg->GetNextPoint()); // past the end stays at the end
        EXPECT_FALSE(p->HasElement());
        seg.reset(trk->GetNextSegment());
        // The empty segment is found as a segment; only its first point has no element.
        ASSERT_TRUE(seg->HasElement());
        p.reset(seg->GetFirstPoint());
        EXPECT_FALSE(p->HasElement());
        seg.reset(trk->GetNextSegment());
        EXPECT_FALSE(seg->HasElement());
        trk.reset(reader.GetNextTrack());
        // The empty trk is a track with an empty name; the end comes one step later.
        ASSERT_TRUE(trk->HasElement());
        EXPECT_EQ(trk->GetName(), L"");
        trk.reset(reader.GetNextTrack());
        EXPECT_FALSE(trk->HasElement());
    }
    // Used directly, the reader throws from its constructor for a missing file.
    try {
        CGPXFileReader reader(W(dir.path() / "none.gpx"));
        ADD_FAILURE() << "no error for a missing file";
    } catch (const CGPXFile::Error& error) {
        EXPECT_FALSE(error.m_Message.empty());
    }
}

// What a point's ele and time texts become in the loaded track: whole metres rounded to the
// nearest (negative heights too), numbers with an exponent, times with an offset from UTC.
TEST(GpxTracks, ElevationsAndZonedTimesReachTheTrack)
{
    CTimeZone tz("UTC0");
    CTestTrackHost host;
    // Set here rather than left to whatever an earlier test chose.
    SetOption(optQuickReadGPX, false);
    SetOption(optMultitrackAsSingle, false);
    // The times are 17:26:26 to 17:26:34 UTC on one day, one second apart, written with different
    // offsets. Halves round away from zero: -5.5 gives -6 and 1234.5 gives 1235. 1e999 does not
    // fit a double and counts as no elevation. 41461 days are 3582230400 seconds, too many for a
    // signed 32-bit int, hence the u suffix.
    struct Case {
        const char* ele;  // null: no ele element
        const char* time;
        int32_t altitude;
        uint32_t seconds; // since 1899-12-30 00:00 UTC
    } cases[] = {
        {"1e2", "2013-07-06T19:26:26+02:00", 100, 41461u * 86400 + 17 * 3600 + 26 * 60 + 26},
        {"-5.49", "2013-07-06T17:26:27Z", -5, 41461u * 86400 + 17 * 3600 + 26 * 60 + 27},
        {"-5.5", "2013-07-06T13:26:28-04:00", -6, 41461u * 86400 + 17 * 3600 + 26 * 60 + 28},
        {"-0.4", "2013-07-07T01:26:29+08:00", 0, 41461u * 86400 + 17 * 3600 + 26 * 60 + 29},
        {"2.5E-1", "2013-07-06T17:26:30.4Z", 0, 41461u * 86400 + 17 * 3600 + 26 * 60 + 30},
        {" 1234.5 ", "2013-07-06T17:26:31", 1235, 41461u * 86400 + 17 * 3600 + 26 * 60 + 31},
        {"+7", "2013-07-06T18:26:32+01", 7, 41461u * 86400 + 17 * 3600 + 26 * 60 + 32},
        {nullptr, "2013-07-06T17:26:33Z", -777, 41461u * 86400 + 17 * 3600 + 26 * 60 + 33},
        {"1e999", "2013-07-06T17:26:34Z", -777, 41461u * 86400 + 17 * 3600 + 26 * 60 + 34},
    };
    std::string body = "<trk><trkseg>";
    int n = 0;
    for (const Case& c : cases) {
        char point[256];
        // The counter moves each point 0.001 degree north, about 111 m, so no two share a
        // position. For a null ele the three empty texts leave the element out altogether.
        std::snprintf(point, sizeof point, "<trkpt lat=\"52.%03d\" lon=\"13.4\">%s%s%s<time>%s</time></trkpt>", n++,
                      c.ele ? "<ele>" : "", c.ele ? c.ele : "", c.ele ? "</ele>" : "", c.time);
        body += point;
    }
    body += "</trkseg></trk>";
    TempDir dir;
    MessageBoxLog catcher;
    CTrackList list;
    ASSERT_EQ(list.LoadTrackFile(WriteFile(dir, "zoned.gpx", Gpx(body))), 0);
    EXPECT_TRUE(catcher.boxes.empty());
    // Checked before the loop, which indexes the points by table row.
    ASSERT_EQ(list.GetTrack(0).GetPointCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const CTrack::CPoint& p = list.GetTrack(0).GetPointRef(i);
        EXPECT_EQ(p.altitude, cases[i].altitude) << (cases[i].ele ? cases[i].ele : "no ele");
        EXPECT_EQ(p.time, cases[i].seconds) << cases[i].time;
    }
}

TEST(GpxTracks, TrackListMakesOneEntryPerTrackOrOneForAll)
{
    CTestTrackHost host;
    TempDir dir;
    // Track one has two segments with two points and one; track two has one segment with two
    // points and no name.
    const std::string twoTracks = Gpx(
        "<trk><name>One</name><trkseg><trkpt lat=\"52.5\" lon=\"13.4\"><ele>10</ele></trkpt>"
        "<trkpt lat=\"52.501\" lon=\"13.4\"/></trkseg>"
        "<trkseg><trkpt lat=\"52.502\" lon=\"13.4\"><time>2026-06-01T12:00:05Z</time></trkpt></trkseg></trk>"
        "<trk><trkseg><trkpt lat=\"52.6\" lon=\"13.5\"/><trkpt lat=\"52.601\" lon=\"13.5\"/></trkseg></trk>");
    // The extension is in capitals, and the file must still be taken as GPX.
    const std::wstring path = WriteFile(dir, "two.GPX", twoTracks);
    SetOption(optQuickReadGPX, false);
    {
        SetOption(optMultitrackAsSingle, false);
        MessageBoxLog catcher;
        CTrackList list;
        // The result is the index of the last track added, so two tracks give 1.
        EXPECT_EQ(list.LoadTrackFile(path), 1);
        EXPECT_TRUE(catcher.boxes.empty());
        ASSERT_EQ(list.GetTrackCount(), 2);
        EXPECT_EQ(list.GetTrack(0).GetName(), L"One - " + path);
        // A track without a name keeps the separator in front of the path.
        EXPECT_EQ(list.GetTrack(1).GetName(), L" - " + path);
        EXPECT_EQ(list.GetTrack(0).GetPointCount(), 3);
        EXPECT_EQ(list.GetTrack(0).GetSegments().size(), 2u);
        EXPECT_EQ(list.GetTrack(0).GetPointRef(0).altitude, 10);
        // Puts the same moment through AddPoint, so the comparison uses the time form that a track
        // stores. The position does not matter here.
        CTrack expected;
        expected.AddPoint(Near(0, 0), 46174.5 + 5.0 / 86400, 1.0);
        EXPECT_EQ(list.GetTrack(0).GetPointRef(2).time, expected.GetPointRef(0).time);
        EXPECT_EQ(list.GetTrack(0).GetPointRef(0).pt.lat, DegreesToUnits(52.5));
        EXPECT_EQ(list.GetTrack(1).GetPointCount(), 2);
    }
    {
        SetOption(optMultitrackAsSingle, true);
        MessageBoxLog catcher;
        CTrackList list;
        EXPECT_EQ(list.LoadGpxFile(path), 0);
        ASSERT_EQ(list.GetTrackCount(), 1);
        // Joined tracks take the path alone as name; the track names are dropped.
        EXPECT_EQ(list.GetTrack(0).GetName(), path);
        EXPECT_EQ(list.GetTrack(0).GetPointCount(), 5);
        // Joining keeps the segment borders: two from the first track and one from the second.
        EXPECT_EQ(list.GetTrack(0).GetSegments().size(), 3u);
        // Set back because the cases below, and later tests, share this option.
        SetOption(optMultitrackAsSingle, false);
    }
    // A file without any trk gets a message, but a trk without points fails silently. The cut at
    // 200 characters falls inside the first trkpt.
    struct Case {
        const char* what;
        std::string text;
        const wchar_t* box; // start of the message, or null
    } cases[] = {
        {"no trk", Gpx("<wpt lat=\"1\" lon=\"2\"/>"), L"GPX read error | No track in this file"},
        {"trk without points", Gpx("<trk><name>x</name><trkseg/></trk>"), nullptr},
        {"cut file", twoTracks.substr(0, 200), L"GPX read error | Error while reading track: "},
        {"no gpx root", "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>",
         L"GPX read error | Error while reading track: "},
    };
    for (const Case& c : cases) {
        MessageBoxLog catcher;
        CTrackList list;
        // On failure the result is -1 and the list stays empty, with or without a message.
        EXPECT_EQ(list.LoadTrackFile(WriteFile(dir, "c.gpx", c.text)), -1) << c.what;
        EXPECT_EQ(list.GetTrackCount(), 0) << c.what;
        if (!c.box) {
            EXPECT_TRUE(catcher.boxes.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(catcher.boxes.size(), 1u) << c.what;
        EXPECT_EQ(catcher.boxes[0].rfind(c.box, 0), 0u) << c.what;
    }
}

TEST(GpxTracks, OurOwnRecordingsReadBack)
{
    CTestTrackHost host;
    TempDir dir;
    host.SetFolder(W(dir.path()));
    host.SetFormat(1);
    SetOption(optQuickReadGPX, false);
    SetOption(optMultitrackAsSingle, false);
    std::wstring path;
    CTrack written;
    written.EnableFileWriting(true);
    // The altitude stays in force for the points added after it until it is changed or cleared, so
    // the file gets 12.3, then none, then -5.
    written.SetAltitude(12.3);
    written.AddPoint(Near(0, 0), OleAt(0.25), 1.0);
    written.ClearAltitude();
    written.AddPoint(Near(0, 20), OleAt(1), 1.0);
    written.SetAltitude(-5);
    written.AddPoint(Near(0, 40), OleAt(2), 1.0);
    written.AddPoint(Near(0, 190), OleAt(10), 1.0); // a jump after a pause: a new trkseg in the file
    // Must come before loading, which could otherwise meet an unfinished file.
    WaitForTrackFiles();
    path = written.GetFileName();
    MessageBoxLog catcher;
    CTrackList list;
    ASSERT_EQ(list.LoadTrackFile(path), 0);
    EXPECT_TRUE(catcher.boxes.empty());
    const CTrack& read = list.GetTrack(0);
    EXPECT_EQ(read.GetName(), platform::FromUtf8(written.GetGpxTrackName()) + L" - " + path);
    ASSERT_EQ(read.GetPointCount(), 4);
    // Points one to three form the first segment; the jump starts the second.
    EXPECT_EQ(read.GetSegments().size(), 2u);
    for (int i = 0; i < 4; ++i) {
        const CTrack::CPoint& a = written.GetPointRef(i);
        const CTrack::CPoint& b = list.GetTrack(0).GetPointRef(i);
        // One unit of play for the trip through decimal degrees in the file.
        EXPECT_LE(std::abs(a.pt.lat - b.pt.lat), 1) << i;
        EXPECT_LE(std::abs(a.pt.lon - b.pt.lon), 1) << i;
        // Tracks hold whole seconds and whole metres, so the tolerances here and below amount to
        // equality.
        EXPECT_NEAR(a.time, b.time, 0.0011 / 86400) << i;
        EXPECT_NEAR(a.altitude, b.altitude, 0.051) << i;
    }
}

// Every shared GPX file reads without a message, with the waypoints and track points that
// gpsbabel finds in it.
TEST(GpxTracks, SharedFilesAgreeWithGpsbabel)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "gpx";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    if (!ToolExists("gpsbabel"))
        GTEST_SKIP() << "gpsbabel missing";
    TempDir dir;
    // Counted so that a folder without GPX files fails at the end and does not pass unnoticed.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".gpx")
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        // Waypoints and track points as gpsbabel reads them: "lat,lon,name" lines.
        auto babel = [&](bool tracks) {
            const fs::path out = dir.path() / (name + (tracks ? ".t.csv" : ".w.csv"));
            // The option -t asks gpsbabel for track points; without it the output holds waypoints.
            // Paths are put in single quotes for the shell.
            const std::string command = std::string("gpsbabel ") + (tracks ? "-t " : "") + "-i gpx -f '" +
                                        entry.path().string() + "' -o unicsv -F '" + out.string() + "' 2>/dev/null";
            std::vector<std::vector<std::string>> rows;
            // A failed run gives no rows, which then shows as a wrong count if our reader found
            // points.
            if (std::system(command.c_str()) != 0)
                return rows;
            std::ifstream in(out);
            std::string line;
            std::vector<std::string> header;
            while (std::getline(in, line)) {
                std::vector<std::string> fields;
                std::string field;
                // Inside quotes a comma belongs to the field. The quote characters themselves are
                // dropped.
                bool quoted = false;
                for (char ch : line) {
                    if (ch == '"')
                        quoted = !quoted;
                    else if (ch == ',' && !quoted) {
                        fields.push_back(field);
                        field.clear();
                    } else if (ch != '\r')
                        field += ch;
                }
                fields.push_back(field);
                // The first line names the columns, so values are picked by name and not by
                // position.
                if (header.empty()) {
                    header = fields;
                    continue;
                }
                // Latitude, longitude and name, in this order; a column that is not in the output
                // leaves its text empty.
                std::vector<std::string> row(3);
                for (size_t i = 0; i < header.size() && i < fields.size(); ++i) {
                    if (header[i] == "Latitude")
                        row[0] = fields[i];
                    else if (header[i] == "Longitude")
                        row[1] = fields[i];
                    else if (header[i] == "Name")
                        row[2] = fields[i];
                }
                rows.push_back(row);
            }
            return rows;
        };
        MessageBoxLog catcher;
        CWaypoints store;
        ASSERT_TRUE(store.Load(W(entry.path()))) << name;
        const auto wpts = babel(false);
        // An assertion, because the loop below indexes the rows with the store's points.
        ASSERT_EQ(store.GetPointCount(), static_cast<int>(wpts.size())) << name;
        size_t i = 0;
        for (const CWaypoints::CPoint& p : store.GetPoints()) {
            // A millionth of a degree is about 11 cm of latitude.
            EXPECT_NEAR(p.m_dLat, std::atof(wpts[i][0].c_str()), 1e-6) << name << " wpt " << i;
            EXPECT_NEAR(p.m_dLon, std::atof(wpts[i][1].c_str()), 1e-6) << name << " wpt " << i;
            // Waypoints without a name are compared by position only.
            if (!p.GetName().empty()) {
                std::string expected = wpts[i][2];
                // The same change of comma to full stop that the store makes in names.
                for (char& ch : expected)
                    if (ch == ',')
                        ch = '.';
                EXPECT_EQ(platform::ToUtf8(p.GetName()), expected) << name << " wpt " << i;
            }
            ++i;
        }

        // The track points, without the thinning of the track.
        const auto trkpts = babel(true);
        CGPXFileReader reader(W(entry.path()));
        // Runs on over segments and tracks, as gpsbabel's rows form one flat list.
        size_t n = 0;
        std::unique_ptr<CGPXTrack> trk(reader.GetFirstTrack());
        for (; trk->HasElement(); trk.reset(reader.GetNextTrack())) {
            std::unique_ptr<CGPXTrackSeg> seg(trk->GetFirstSegment());
            for (; seg->HasElement(); seg.reset(trk->GetNextSegment())) {
                std::unique_ptr<CGPXTrackPoint> pt(seg->GetFirstPoint());
                for (; pt->HasElement(); pt.reset(seg->GetNextPoint()), ++n) {
                    // Stops before indexing past the rows when our reader finds more points than
                    // gpsbabel.
                    ASSERT_LT(n, trkpts.size()) << name;
                    EXPECT_NEAR(pt->GetLatitude(), std::atof(trkpts[n][0].c_str()), 1e-6) << name << " trkpt " << n;
                    EXPECT_NEAR(pt->GetLongitude(), std::atof(trkpts[n][1].c_str()), 1e-6) << name << " trkpt " << n;
                    EXPECT_TRUE(std::isfinite(pt->GetTime()));
                }
            }
        }
        // Catches the other direction, where our reader finds fewer.
        EXPECT_EQ(n, trkpts.size()) << name;
        CTrackList list;
        list.LoadGpxFile(W(entry.path()));
        if (trkpts.empty()) {
            // Holds for files with no trk at all. A trk without points raises no message, so a
            // shared file of that kind would fail here.
            EXPECT_EQ(catcher.boxes.size(), 1u) << name; // "No track in this file"
        } else {
            EXPECT_TRUE(catcher.boxes.empty()) << name;
        }
    }
    EXPECT_GT(files, 0);
}
