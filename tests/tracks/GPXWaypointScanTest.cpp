// The waypoints of a GPX file are scanned, not held as a document: the scan must give what the
// document reader's classes give (the field walk with its extensions rule, names, tags, the
// radius, elevations, the own-file marker), wherever the buffer cuts the file and in whatever
// encoding the file is written.
#include "tracks/GPXFile.h"
#include "tracks/GPXTrackReader.h"
#include "tracks/Waypoints.h"

#include "platform/Paths.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Found by gtest through the type's namespace (the global one).
inline bool operator==(const CGPXStreamWaypoint& a, const CGPXStreamWaypoint& b)
{
    return a.latitude == b.latitude && a.longitude == b.longitude && a.elevation == b.elevation &&
           a.radius == b.radius && a.named == b.named && a.name == b.name && a.tags == b.tags;
}

inline std::ostream& operator<<(std::ostream& out, const CGPXStreamWaypoint& w)
{
    out << "{" << w.latitude << ", " << w.longitude << ", ele " << w.elevation << ", radius " << w.radius << ", name "
        << (w.named ? platform::ToUtf8(w.name.substr(0, 80)) : std::string("(none)")) << ", tags";
    for (const auto& [k, v] : w.tags)
        out << " " << platform::ToUtf8(k) << "=" << platform::ToUtf8(v);
    return out << "}";
}

namespace {

struct Read {
    bool own = false;
    std::vector<CGPXStreamWaypoint> points;
};

// What the waypoint loader took from the document reader's classes.
Read ThroughDocument(const std::wstring& path)
{
    Read r;
    CGPXFileReader reader(path);
    CGPXWaypointIterator it = reader.GetWaypoints();
    for (CDOMGPXWaypoint* wpt = &it.Current(); wpt->HasElement(); it.Next(), wpt = &it.Current()) {
        CGPXStreamWaypoint w;
        w.latitude = wpt->GetLatitude();
        w.longitude = wpt->GetLongitude();
        w.elevation = wpt->GetElevation();
        w.radius = wpt->GetRadius();
        std::unique_ptr<CGPXField> field(wpt->GetFirstField());
        for (; !field->IsEnd(); field.reset(wpt->GetNextField())) {
            if (field->GetName() == L"name") {
                w.named = true;
                w.name = field->GetText();
            } else if (field->GetName() == L"Tolmo:osm") {
                w.tags.emplace_back(field->GetKey(), field->GetValue());
            }
        }
        r.points.push_back(w);
    }
    r.own = reader.IsOwnWaypointFile();
    return r;
}

Read Scanned(const std::wstring& path, size_t buffer = 256 * 1024)
{
    Read r;
    r.own = ReadGpxWaypoints(path, [&r](const CGPXStreamWaypoint& w) { r.points.push_back(w); }, buffer);
    return r;
}

void ExpectSame(const Read& read, const Read& expected)
{
    EXPECT_EQ(read.own, expected.own);
    ASSERT_EQ(read.points.size(), expected.points.size());
    for (size_t i = 0; i < read.points.size(); ++i)
        EXPECT_EQ(read.points[i], expected.points[i]) << "waypoint " << i;
}

// Waypoints that take every turn of the field walk and of the lookups by name. `text` is put
// into names and tags (to carry the characters of an encoding).
std::string RichWaypoints(const std::string& encoding, const std::string& text)
{
    std::string long_name(5000, 'n'); // longer than the small buffers
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<!-- before -->\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns:Tolmo=\"http://example.org/tolmo\">\n"
           // Plain, with everything the program writes.
           "<wpt lat=\"52.5\" lon=\"13.25\"><ele>34.5</ele><name>Hut " + text +
           "</name><extensions><Tolmo:radius>150</Tolmo:radius>"
           "<Tolmo:osm k=\"amenity\" v=\"shelter " + text + "\"/><Tolmo:osm k=\"note\"/></extensions></wpt>\n"
           // The first child is extensions: not entered, the walk goes on behind it.
           "<wpt lat=\" 1\" lon=\"2 \">\n  <extensions><Tolmo:osm k=\"a\" v=\"b\"/><Tolmo:radius> 20x</Tolmo:radius>"
           "</extensions>\n  <name>after</name><extensions><Tolmo:osm k=\"c\" v=\"d\"/></extensions><name>not walked</name></wpt>\n"
           // A text node first: the extensions after it is entered; the radius is only looked for
           // in the first extensions.
           "<wpt lat=\"3\" lon=\"4\">text<extensions><name>inside</name><extensions><Tolmo:osm k=\"deep\" v=\"x\"/>"
           "</extensions><Tolmo:osm k=\"e\" v=\"f\"/></extensions><extensions><Tolmo:radius>99</Tolmo:radius>"
           "</extensions></wpt>\n"
           // CDATA first, then an empty extensions: the walk ends there.
           "<wpt lat=\"5\" lon=\"6\"><![CDATA[c]]><extensions/><name>never</name></wpt>\n"
           // Entered extensions whose first child is an extensions: that one is not entered.
           "<wpt lat=\"7\" lon=\"8\"><name>a</name><extensions><extensions><Tolmo:osm k=\"g\"/></extensions>"
           "<Tolmo:osm k=\"h\" v=\"i\"/></extensions></wpt>\n"
           // Names: the last walked counts; references, CDATA, nested text, line ends, blank text.
           "<wpt lat=\"9\" lon=\"10\"><name>first</name><name>Tom &amp; Jerry &#x263A;&#65; &unknown; "
           "<![CDATA[<raw> & ]]>\r\nend<b>bold</b><!-- c --> \r tail</name><ele> </ele></wpt>\n"
           "<wpt lat=\"11\" lon=\"12\"><name>   </name><name><![CDATA[  ]]></name><ele>high</ele></wpt>\n"
           "<wpt lat=\"13\" lon=\"14\"><name>" + long_name + "</name><ele>1e999</ele></wpt>\n"
           // Attributes: the first of a name, white space and references as the document has them.
           "<wpt lat=\"15\" lat=\"16\" lon=\"-1e3\" lon=\"x\"><extensions><Tolmo:osm k=\"two\r\nlines\tand&#10;ref\" "
           "v='&lt;&quot;&apos;&gt;' v=\"second\"/></extensions></wpt>\n"
           "<wpt><ele>\r\n 12 </ele><ele>13</ele></wpt>\n"
           // Not waypoints of the root.
           "<rte><wpt lat=\"1\" lon=\"1\"/><rtept lat=\"1\" lon=\"1\"><wpt/></rtept></rte>\n"
           "<metadata><name>m</name><desc>Tolmo file only for waypoints</desc><desc>other</desc></metadata>\n"
           "<metadata><desc>other</desc></metadata>\n"
           "</gpx>\n<!-- after -->\n";
}

// The text in UTF-16 of the given byte order, with a byte order mark.
std::string Utf16(const std::wstring& text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t c : text) {
        std::u16string units;
        if (c >= 0x10000) {
            const unsigned v = static_cast<unsigned>(c) - 0x10000;
            units = {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
        } else {
            units = {static_cast<char16_t>(c)};
        }
        for (char16_t u : units) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += bigEndian ? hi : lo;
            out += bigEndian ? lo : hi;
        }
    }
    return out;
}

} // namespace

TEST(GpxWaypointScan, ReadsWhatTheDocumentReaderReads)
{
    TempDir dir;
    const std::wstring path = WriteFile(dir, "rich.gpx", RichWaypoints("UTF-8", "\xC3\xA9t\xC3\xA9 \xE2\x98\xBA"));
    const Read expected = ThroughDocument(path);
    ASSERT_EQ(expected.points.size(), 10u);
    EXPECT_TRUE(expected.own);
    EXPECT_EQ(expected.points[1].name, L"after");
    EXPECT_EQ(expected.points[1].radius, 20);
    EXPECT_EQ(expected.points[2].name, L"inside");
    EXPECT_EQ(expected.points[2].radius, 0);
    EXPECT_EQ(expected.points[5].name, L"Tom & Jerry \u263A" L"A &unknown; <raw> & \nendbold \n tail");
    for (size_t buffer : {1, 2, 3, 7, 64, 4096, 256 * 1024}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        ExpectSame(Scanned(path, buffer), expected);
    }
}

TEST(GpxWaypointScan, EveryEncodingIsConvertedAsItStreams)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::string file;
        std::wstring name; // of the first waypoint
        bool documentAgrees; // whether the document reader knows the encoding too
    };
    const std::wstring rich = platform::FromUtf8(RichWaypoints("UTF-16", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x97\xBB"));
    const Case cases[] = {
        {"latin-1", RichWaypoints("ISO-8859-1", "\xE9t\xE9 \xDF"), L"Hut \u00E9t\u00E9 \u00DF", true},
        {"latin1, lower case", RichWaypoints("latin1", "\xE9t\xE9"), L"Hut \u00E9t\u00E9", true},
        {"windows-1252", RichWaypoints("windows-1252", "\x80 \x93q\x94"), L"Hut \u20AC \u201Cq\u201D", false},
        {"utf-16 little-endian", Utf16(rich, false), L"Hut \u00E9t\u00E9 \U0001F5FB", true},
        {"utf-16 big-endian", Utf16(rich, true), L"Hut \u00E9t\u00E9 \U0001F5FB", true},
        // An encoding that nothing here knows reads as UTF-8, as the document reader reads it.
        {"unknown", RichWaypoints("x-no-such-thing", "\xC3\xA9"), L"Hut \u00E9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = WriteFile(dir, "enc.gpx", c.file);
        for (size_t buffer : {1, 5, 256 * 1024}) {
            const Read read = Scanned(path, buffer);
            ASSERT_EQ(read.points.size(), 10u) << buffer;
            EXPECT_TRUE(read.own);
            EXPECT_EQ(read.points[0].name, c.name) << buffer;
            if (c.documentAgrees)
                ExpectSame(read, ThroughDocument(path));
        }
    }
}

TEST(GpxWaypointScan, TheLoaderTakesTheScannedWaypoints)
{
    TempDir dir;
    MessageBoxLog catcher;
    const std::wstring path = WriteFile(dir, "w.gpx", RichWaypoints("ISO-8859-1", "\xE9"));
    std::list<CWaypoints::CPoint> points;
    bool own = false;
    std::wstring reason;
    ASSERT_TRUE(CWaypoints::ReadGpx(path, points, own, reason)) << platform::ToUtf8(reason);
    EXPECT_TRUE(own);
    ASSERT_EQ(points.size(), 10u);
    const CWaypoints::CPoint& first = points.front();
    EXPECT_EQ(first.GetName(), L"Hut \u00E9");
    EXPECT_EQ(first.m_iAltitude, 34);
    EXPECT_EQ(first.m_iRadius, 150);
    ASSERT_EQ(first.m_Tags.size(), 2u);
    EXPECT_EQ(first.m_dLat, 52.5);
    EXPECT_TRUE(catcher.boxes.empty());

    // Cut inside a waypoint: refused, and nothing is kept of what came before the cut.
    const std::string whole = RichWaypoints("UTF-8", "x");
    const std::wstring cut = WriteFile(dir, "cut.gpx", whole.substr(0, whole.find("<wpt lat=\"9\"") + 20));
    points.clear();
    EXPECT_FALSE(CWaypoints::ReadGpx(cut, points, own, reason));
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(reason.empty());
}
