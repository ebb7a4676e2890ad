// The scanning track reader: it reads what the document reader reads, wherever its buffer cuts
// the file, and it meets hostile files (deep nesting, a great many attributes, cut and
// malformed files, pipes, huge files) with a clear error or a plain result, never a crash or
// a hang.
#include "tracks/GPXTrackReader.h"

#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"
#include "tracks/TrackList.h"
#include "tracks/Waypoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";

std::string Gpx(const std::string& body)
{
    return std::string(kHead) + body + "</gpx>\n";
}

std::string Point(int i)
{
    return "<trkpt lat=\"52." + std::to_string(1000 + i) + "\" lon=\"13.4\"><ele>" + std::to_string(i) +
           "</ele></trkpt>";
}

void SetOption(int id, bool value)
{
    GetOptions().Add(L"option", L"TestOption" + std::to_wstring(id), false, id);
    GetOptions().Set(id, value);
}

// What a reader hands out, in order.
struct ReadPoint {
    double lon, lat, time, elevation;
    bool operator==(const ReadPoint& o) const
    {
        return lon == o.lon && lat == o.lat && time == o.time && elevation == o.elevation;
    }
};
struct ReadTrack {
    std::wstring name;
    std::vector<std::vector<ReadPoint>> segments;
    bool operator==(const ReadTrack& o) const { return name == o.name && segments == o.segments; }
};

std::vector<ReadTrack> ReadAll(CGPXFile& file)
{
    std::vector<ReadTrack> tracks;
    std::unique_ptr<CGPXTrack> trk(file.GetFirstTrack());
    for (; trk->HasElement(); trk.reset(file.GetNextTrack())) {
        tracks.push_back(ReadTrack{trk->GetName(), {}});
        std::unique_ptr<CGPXTrackSeg> seg(trk->GetFirstSegment());
        for (; seg->HasElement(); seg.reset(trk->GetNextSegment())) {
            tracks.back().segments.emplace_back();
            std::unique_ptr<CGPXTrackPoint> pt(seg->GetFirstPoint());
            for (; pt->HasElement(); pt.reset(seg->GetNextPoint()))
                tracks.back().segments.back().push_back(
                    ReadPoint{pt->GetLongitude(), pt->GetLatitude(), pt->GetTime(), pt->GetElevation()});
        }
    }
    return tracks;
}

// A file with every kind of thing that a GPX file of another program may hold around and
// inside its tracks.
std::string RichFile()
{
    std::string body =
        "<!-- a comment with <tags> & an ampersand -->\n"
        "<metadata><name>meta</name><desc>not a track</desc></metadata>\n"
        "<wpt lat=\"1\" lon=\"2\"><name>w</name></wpt>\n"
        "<trk>\n  <!-- c -->\n"
        "  <name>Tom &amp; Jerry &#x263A;&#65; &unknown; <![CDATA[<raw> & ]]>\r\nend</name>\n"
        "  <name>a second name</name><desc>d</desc><extensions><x:e>1</x:e></extensions>\n"
        "  <trkseg>\n"
        "    <trkpt lat='52.1' lon=\"13.2\" ><ele>1e2</ele><time>2013-07-06T19:26:26+02:00</time>"
        "<extensions><x:hr>120</x:hr><ele>999</ele></extensions></trkpt>\n"
        "    <trkpt lon=\"13.3\" lat=\"52.2\"/>\n"
        "    <trkpt lat=\"52.3\" lon=\"13.4\"><ele><![CDATA[12.5]]></ele><time>\n  2026-06-01T12:00:00Z </time></trkpt>\n"
        "    <trkpt lat=\"5&#50;.4\" lon = \"13.5\"><ele>-5.49</ele><time>2026-06-01T12:00:01.5Z</time></trkpt>\n"
        "    <g:trkpt lat=\"1\" lon=\"1\"/><?pi inside?>\n"
        "    <trkpt lat=\"52.5\" lon=\"13.6\" lat=\"9\"><name>n</name><ele>  7 </ele><ele>8</ele>"
        "<time>2026-06-01T12:00:02Z</time><time>2030-01-01T00:00:00Z</time></trkpt>\n"
        "    <trkpt lat=\"abc\" lon=\"1e400\"><ele>high</ele><time>2026-13-01T00:00:00Z</time></trkpt>\n"
        "  </trkseg>\n  <trkseg/>\n  <trkseg><trkpt lat=\"53\" lon=\"14\"></trkpt></trkseg>\n"
        "</trk>\n"
        "<rte><rtept lat=\"1\" lon=\"1\"/></rte>\n"
        "<trk/>\n"
        "<trk><name/><trkseg><trkpt lat=\"54\" lon=\"15\"><time>bad</time></trkpt></trkseg></trk>\n";
    // Enough points that the default buffer is refilled many times.
    body += "<trk><name>long</name><trkseg>\n";
    for (int i = 0; i < 6000; ++i)
        body += "<trkpt lat=\"48." + std::to_string(i) + "\" lon=\"-11." + std::to_string(i % 97) + "\"><ele>" +
                std::to_string(i % 300) + ".5</ele><time>2026-06-01T" + std::to_string(10 + i / 3600 % 10) + ":" +
                std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50) + "Z</time></trkpt>\n" +
                (i % 500 == 0 ? "<!-- -- - > -->" : "");
    body += "</trkseg></trk>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE gpx [ <!ENTITY x \"]>\"> ]>\n"
           "<?xml-stylesheet href=\"a\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "</gpx>\n<!-- after -->\n";
}

} // namespace

// Wherever the buffer cuts the file (inside a tag, a reference, a comment, a CDATA section),
// the scanning reader hands out exactly what the document reader does, also with times and
// elevations left out.
TEST(GpxTrackReader, ReadsWhatTheDocumentReaderReads)
{
    TempDir dir;
    const std::wstring path = WriteFile(dir, "rich.gpx", RichFile());
    for (bool quick : {false, true}) {
        CGPXFileReader document(path);
        document.SetReadTimes(!quick);
        document.SetReadElevations(!quick);
        const std::vector<ReadTrack> expected = ReadAll(document);
        ASSERT_EQ(expected.size(), 4u);
        EXPECT_EQ(expected[0].name, L"Tom & Jerry \u263A" L"A &unknown; <raw> & \nend");
        ASSERT_EQ(expected[0].segments.size(), 3u);
        EXPECT_EQ(expected[0].segments[0].size(), 6u);
        EXPECT_EQ(expected[3].segments[0].size(), 6000u);
        for (size_t buffer : {1, 2, 3, 5, 7, 16, 100, 4096, 256 * 1024}) {
            SCOPED_TRACE("buffer " + std::to_string(buffer) + (quick ? ", quick" : ""));
            CGPXStreamReader stream(path, buffer);
            stream.SetReadTimes(!quick);
            stream.SetReadElevations(!quick);
            const std::vector<ReadTrack> read = ReadAll(stream);
            ASSERT_EQ(read.size(), expected.size());
            for (size_t t = 0; t < read.size(); ++t) {
                EXPECT_EQ(read[t].name, expected[t].name) << t;
                ASSERT_EQ(read[t].segments.size(), expected[t].segments.size()) << t;
                for (size_t s = 0; s < read[t].segments.size(); ++s)
                    EXPECT_TRUE(read[t].segments[s] == expected[t].segments[s]) << "track " << t << " segment " << s;
            }
        }
    }
    // The loader takes the scanning reader, also for a file in another encoding, which it
    // converts as it reads (small buffers cut the file's characters everywhere).
    const std::unique_ptr<CGPXFile> scanned = OpenGpxTrackFile(path, true, true);
    EXPECT_NE(dynamic_cast<CGPXStreamReader*>(scanned.get()), nullptr);
    std::string latin1 = RichFile();
    latin1.replace(latin1.find("UTF-8"), 5, "ISO-8859-1");
    latin1.replace(latin1.find("<name>long</name>"), 17, "<name>Stra\xDF" "e \xE9t\xE9</name>");
    const std::wstring latin1Path = WriteFile(dir, "latin1.gpx", latin1);
    const std::unique_ptr<CGPXFile> other = OpenGpxTrackFile(latin1Path, true, true);
    EXPECT_NE(dynamic_cast<CGPXStreamReader*>(other.get()), nullptr);
    const std::vector<ReadTrack> tracks = ReadAll(*other);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[3].name, L"Stra\u00DFe \u00E9t\u00E9");
    CGPXFileReader latin1Document(latin1Path);
    const std::vector<ReadTrack> expectedLatin1 = ReadAll(latin1Document);
    for (size_t buffer : {16, 100, 256 * 1024}) {
        CGPXStreamReader stream(latin1Path, buffer);
        const std::vector<ReadTrack> read = ReadAll(stream);
        ASSERT_EQ(read.size(), expectedLatin1.size()) << buffer;
        for (size_t t = 0; t < read.size(); ++t) {
            EXPECT_EQ(read[t].name, expectedLatin1[t].name) << buffer << " " << t;
            ASSERT_EQ(read[t].segments.size(), expectedLatin1[t].segments.size());
            for (size_t s = 0; s < read[t].segments.size(); ++s)
                EXPECT_TRUE(read[t].segments[s] == expectedLatin1[t].segments[s]) << buffer << " " << t;
        }
    }
}

// Objects of a track that is no longer the current one read as ended; the reader goes on.
TEST(GpxTrackReader, TracksAndSegmentsLeftUnreadAreSkipped)
{
    TempDir dir;
    const std::wstring path =
        WriteFile(dir, "skip.gpx",
                  Gpx("<trk><name>a</name><trkseg>" + Point(0) + Point(1) + "</trkseg><trkseg>" + Point(2) +
                      "</trkseg></trk><trk><name>b</name><trkseg>" + Point(3) + "</trkseg></trk>"));
    CGPXStreamReader stream(path);
    std::unique_ptr<CGPXTrack> a(stream.GetFirstTrack());
    std::unique_ptr<CGPXTrackSeg> seg(a->GetFirstSegment());
    std::unique_ptr<CGPXTrackPoint> p(seg->GetFirstPoint());
    EXPECT_EQ(p->GetElevation(), 0);
    // On to the second segment with a point of the first one left unread.
    seg.reset(a->GetNextSegment());
    p.reset(seg->GetFirstPoint());
    EXPECT_EQ(p->GetElevation(), 2);
    std::unique_ptr<CGPXTrack> b(stream.GetNextTrack());
    EXPECT_EQ(b->GetName(), L"b");
    std::unique_ptr<CGPXTrackSeg> old(a->GetNextSegment());
    EXPECT_FALSE(old->HasElement());
    p.reset(seg->GetNextPoint());
    EXPECT_FALSE(p->HasElement());
    seg.reset(b->GetFirstSegment());
    p.reset(seg->GetFirstPoint());
    EXPECT_EQ(p->GetElevation(), 3);
    b.reset(stream.GetNextTrack());
    EXPECT_FALSE(b->HasElement());
}

// Hostile and broken track files through the track list: a clear message, the points before
// a fault kept, nothing that crashes or hangs.
TEST(GpxTrackReader, HostileFilesGiveAClearErrorAndKeepWhatCameBefore)
{
    CTestTrackHost host;
    SetOption(optQuickReadGPX, false);
    SetOption(optMultitrackAsSingle, false);
    auto nested = [](int depth, const std::string& inner) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<b>";
        s += inner;
        for (int i = 0; i < depth; ++i)
            s += "</b>";
        return s;
    };
    std::string attributes;
    for (int i = 0; i < 200000; ++i)
        attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i % 10) + "\"";
    const std::string points = Point(0) + Point(1) + Point(2) + Point(3) + Point(4);
    const std::string cut = Gpx("<trk><trkseg>" + points + "</trkseg></trk>");
    struct Case {
        const char* what;
        std::string text;
        int points;          // loaded
        const wchar_t* box;  // the start of the message after "Error while reading track: ", or null
    } cases[] = {
        {"a name nested 100000 deep",
         Gpx("<trk><name>" + nested(100000, "x") + "</name><trkseg>" + Point(0) + "</trkseg></trk>"), 0,
         L"Elements nested more than 1000 deep"},
        {"an ele nested 100000 deep",
         Gpx("<trk><trkseg>" + Point(0) + "<trkpt lat=\"1\" lon=\"2\"><ele>" + nested(100000, "5") +
             "</ele></trkpt></trkseg></trk>"),
         1, L"Elements nested more than 1000 deep"},
        // gpx, trk, name and 997 more: as deep as a file may go.
        {"a name 1000 deep", Gpx("<trk><name>" + nested(997, "deep") + "</name><trkseg>" + Point(0) + "</trkseg></trk>"),
         1, nullptr},
        {"200000 attributes", Gpx("<trk><trkseg><trkpt" + attributes + " lon=\"13.4\" lat=\"52.5\"/></trkseg></trk>"), 1,
         nullptr},
        {"cut inside the fourth point", cut.substr(0, cut.find(Point(3)) + 20), 3, L"The file ends inside a tag"},
        {"cut after the last point", cut.substr(0, cut.find("</trkseg>")), 5,
         L"The file ends inside the element trkseg"},
        {"mismatched end tag", Gpx("<trk><trkseg>" + Point(0) + "<trkpt lat=\"1\" lon=\"2\"></trkseg></trk>"), 1,
         L"The end tag trkseg closes the element trkpt"},
        {"attribute without quotes", Gpx("<trk><trkseg><trkpt lat=1 lon=\"2\"/></trkseg></trk>"), 0,
         L"An attribute value without quotes"},
        {"a '<' in a value", Gpx("<trk><trkseg><trkpt lat=\"<1\" lon=\"2\"/></trkseg></trk>"), 0,
         L"A '<' inside an attribute value"},
        {"end tag without start", Gpx("<trk><trkseg>" + Point(0) + "</trkseg></trk></gpx></x>"), 1,
         L"An end tag without its start"},
        {"unterminated comment", Gpx("<trk><trkseg>" + Point(0) + "<!-- ...") , 1,
         L"The file ends inside a comment"},
        {"a start tag longer than the bound",
         Gpx("<trk><trkseg>" + Point(0) + "<trkpt lat=\"1\" lon=\"" + std::string(size_t(17) << 20, '1') +
             "\"/></trkseg></trk>"),
         1, L"A tag longer than 16 MB"},
        {"an end tag longer than the bound",
         Gpx("<trk><trkseg>" + Point(0) + "<trkpt lat=\"1\" lon=\"2\"></trkpt" + std::string(size_t(17) << 20, ' ') +
             "></trkseg></trk>"),
         1, L"A tag longer than 16 MB"},
        {"no element", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", 0, L"The file holds no element"},
        {"empty", "", 0, L"The file holds no element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        MessageBoxLog catcher;
        CTrackList list;
        const int result = list.LoadTrackFile(WriteFile(dir, "h.gpx", c.text));
        const int loaded = list.GetTrackCount() == 0 ? 0 : list.GetTrack(0).GetPointCount();
        EXPECT_EQ(loaded, c.points);
        EXPECT_EQ(result, c.points > 0 ? 0 : -1);
        EXPECT_LE(list.GetTrackCount(), 1) << "no entry without points";
        if (!c.box) {
            EXPECT_TRUE(catcher.boxes.empty());
            continue;
        }
        ASSERT_EQ(catcher.boxes.size(), 1u);
        const std::wstring prefix = std::wstring(L"GPX read error | Error while reading track: ") + c.box;
        EXPECT_EQ(catcher.boxes[0].rfind(prefix, 0), 0u) << platform::ToUtf8(catcher.boxes[0]);
    }
    {
        // The attributes are looked up in one pass by the document reader too.
        TempDir dir;
        CGPXFileReader document(WriteFile(dir, "a.gpx", cases[3].text));
        const std::vector<ReadTrack> read = ReadAll(document);
        ASSERT_EQ(read.size(), 1u);
        ASSERT_EQ(read[0].segments.at(0).size(), 1u);
        EXPECT_EQ(read[0].segments[0][0].lat, 52.5);
        EXPECT_EQ(read[0].segments[0][0].lon, 13.4);
    }
}

// Files that must not be opened at all, or are too large to be read, are refused at once.
TEST(GpxTrackReader, PipesFoldersAndHugeFilesAreRefused)
{
    CTestTrackHost host;
    TempDir dir;
    const fs::path fifo = dir.path() / "pipe.gpx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.gpx");
    // Sparse: as large as the bound and one byte more, without taking the disk.
    const fs::path huge = dir.path() / "huge.gpx";
    std::ofstream(huge, std::ios::binary) << kHead;
    fs::resize_file(huge, kMaxGpxTrackFileSize + 1);
    struct Case {
        fs::path path;
        std::wstring reason;
    } cases[] = {
        {fifo, W(fifo) + L": is a pipe (FIFO), not a file"},
        {dir.path() / "folder.gpx", W(dir.path() / "folder.gpx") + L": is a folder, not a file"},
        {dir.path() / "missing.gpx", W(dir.path() / "missing.gpx") + L": No such file or directory"},
        {huge, L"The file is larger than 1024 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        MessageBoxLog catcher;
        CTrackList list;
        EXPECT_EQ(list.LoadTrackFile(W(c.path)), -1);
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0], std::wstring(L"GPX read error | Error while reading track: ") + c.reason);
    }
    // The document reader (waypoints) has its own, lower bound.
    fs::resize_file(huge, kMaxGpxDocumentSize + 1);
    try {
        CGPXFileReader reader(W(huge));
        ADD_FAILURE() << "no error";
    } catch (const CGPXFile::Error& error) {
        EXPECT_EQ(error.m_Message, L"The file is larger than 256 MB");
    }
}

// The waypoint reader refuses deep nesting as it scans, before any text is gathered from it,
// so the working waypoint file cannot crash a start.
TEST(GpxTrackReader, TheWaypointReaderRefusesDeepNesting)
{
    TempDir dir;
    std::string deep = "<wpt lat=\"1\" lon=\"2\"><name>";
    for (int i = 0; i < 100000; ++i)
        deep += "<b>";
    for (int i = 0; i < 100000; ++i)
        deep += "</b>";
    deep += "</name></wpt>";
    MessageBoxLog catcher;
    CWaypoints store;
    EXPECT_FALSE(store.Load(WriteFile(dir, "deep.gpx", Gpx(deep))));
    EXPECT_EQ(store.GetPointCount(), 0);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].rfind(L"GPX read error | Error while reading waypoints: " + store.GetFileName() +
                                         L": Elements nested more than 1000 deep at offset ",
                                     0),
              0u)
        << catcher.boxes[0];
}

namespace {

size_t PointCount(const std::vector<ReadTrack>& tracks)
{
    size_t points = 0;
    for (const ReadTrack& t : tracks)
        for (const auto& s : t.segments)
            points += s.size();
    return points;
}

// How many track points gpsbabel finds in the file; -1 when it refuses it.
long GpsbabelTrackPoints(const fs::path& file, const TempDir& dir)
{
    const fs::path out = dir.path() / "out.csv";
    const std::string command =
        "gpsbabel -t -i gpx -f '" + file.string() + "' -o unicsv -F '" + out.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return -1;
    std::ifstream in(out);
    long lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines == 0 ? 0 : lines - 1; // a header line, then one per point
}

} // namespace

// The GPX files of other programs read alike through both readers, and gpsbabel finds as many
// track points in them.
TEST(GpxTrackReader, SharedFilesReadAlikeThroughBothReaders)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "gpx";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    const bool haveGpsbabel = ToolExists("gpsbabel");
    TempDir dir;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".gpx")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        CGPXFileReader document(W(entry.path()));
        const std::vector<ReadTrack> expected = ReadAll(document);
        const std::unique_ptr<CGPXFile> scanned = OpenGpxTrackFile(W(entry.path()), true, true);
        const std::vector<ReadTrack> read = ReadAll(*scanned);
        EXPECT_TRUE(read == expected);
        const size_t points = PointCount(read);
        if (!haveGpsbabel)
            continue;
        EXPECT_EQ(GpsbabelTrackPoints(entry.path(), dir), static_cast<long>(points));
    }
    EXPECT_GT(files, 0);
}

namespace {

// The file in ISO-8859-1 with its declaration saying so; a character beyond Latin-1 becomes a
// character reference, so that the document stays the same. Nullopt for a file that is no
// UTF-8 XML.
std::optional<std::string> AsLatin1(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const size_t declEnd = text.find("?>");
    if (text.compare(0, 5, "<?xml") != 0 || declEnd == std::string::npos)
        return std::nullopt;
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    for (size_t i = declEnd + 2; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (code < 0x100)
            out += static_cast<char>(code);
        else
            out += "&#" + std::to_string(code) + ";";
    }
    return out;
}

} // namespace

// The files of other programs, written again in Latin-1, give the track and waypoint readers
// what the UTF-8 originals give them, and gpsbabel agrees on the count.
TEST(GpxTrackReader, SharedFilesInLatin1ReadAsTheirOriginals)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "gpx";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    const bool haveGpsbabel = ToolExists("gpsbabel");
    TempDir dir;
    MessageBoxLog boxes;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".gpx")
            continue;
        const std::optional<std::string> latin1 = AsLatin1(entry.path());
        if (!latin1)
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        const fs::path copy = dir.path() / entry.path().filename();
        std::ofstream(copy, std::ios::binary) << *latin1;

        const std::unique_ptr<CGPXFile> original = OpenGpxTrackFile(W(entry.path()), true, true);
        const std::unique_ptr<CGPXFile> converted = OpenGpxTrackFile(W(copy), true, true);
        const std::vector<ReadTrack> tracks = ReadAll(*converted);
        EXPECT_TRUE(tracks == ReadAll(*original));

        std::list<CWaypoints::CPoint> a, b;
        bool ownA = false, ownB = false;
        std::wstring reasonA, reasonB;
        ASSERT_TRUE(CWaypoints::ReadGpx(W(entry.path()), a, ownA, reasonA));
        ASSERT_TRUE(CWaypoints::ReadGpx(W(copy), b, ownB, reasonB)) << platform::ToUtf8(reasonB);
        ASSERT_EQ(a.size(), b.size());
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            EXPECT_EQ(i->GetName(), j->GetName());
            EXPECT_EQ(i->m_dLat, j->m_dLat);
            EXPECT_EQ(i->m_dLon, j->m_dLon);
            ASSERT_EQ(i->m_Tags.size(), j->m_Tags.size());
            for (size_t t = 0; t < i->m_Tags.size(); ++t) {
                EXPECT_EQ(i->m_Tags[t].GetName(), j->m_Tags[t].GetName());
                EXPECT_EQ(i->m_Tags[t].GetValue(), j->m_Tags[t].GetValue());
            }
        }
        if (!haveGpsbabel)
            continue;
        EXPECT_EQ(GpsbabelTrackPoints(copy, dir), static_cast<long>(PointCount(tracks)));
    }
    EXPECT_GT(files, 0);
    EXPECT_TRUE(boxes.boxes.empty());
}
