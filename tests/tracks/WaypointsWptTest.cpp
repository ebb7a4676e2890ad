// OziExplorer waypoint files: what is written, what is read back, damaged files, the files of
// other programs, and cross-reads with gpsbabel.
#include "tracks/Waypoints.h"

#include "foundation/Geodesy.h"
#include "platform/controls/MessageBox.h"
#include "tests/support/FileText.h"
#include "tests/support/RunTool.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The exact header that SaveWpt writes. The reader cases below use version 1.1 in the first line,
// so reading does not depend on the 1.0 here.
const char kHeader[] = "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n";

// Binary mode and the string's own length keep carriage returns and zero bytes as given; the file
// is closed on return, ready to be loaded.
void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Splits at line feeds, keeping a carriage return as part of its line. A final line feed adds no
// empty line, so the bare header counts as 4.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    return lines;
}

// Keeps empty fields, the last one included, so a line with n commas gives n + 1 fields: "1,,"
// becomes "1", "" and "". The layout test depends on this to find fields by position.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Gives access to the points by index, in list order. The pointers refer into w, so use them while
// w is alive and before its list changes.
std::vector<const CWaypoints::CPoint*> Points(const CWaypoints& w)
{
    std::vector<const CWaypoints::CPoint*> out;
    for (const auto& p : w.GetPoints())
        out.push_back(&p);
    return out;
}

} // namespace

TEST(WaypointsWpt, EmptyListIsTheHeaderAloneAndReadsBackEmpty)
{
    TempDir dir;
    const auto path = dir / "empty.wpt";
    CWaypoints w;
    EXPECT_TRUE(w.SaveWpt(path.wstring()));
    EXPECT_EQ(ReadFileText(path), kHeader);
    CWaypoints back;
    // Loading also binds the list to the path, which the ownership and file name checks below
    // confirm; a header without points is a valid file.
    EXPECT_TRUE(back.Load(path.wstring()));
    EXPECT_EQ(back.GetPointCount(), 0);
    EXPECT_TRUE(back.IsOwnFile());
    EXPECT_EQ(back.GetFileName(), path.wstring());
}

// The line of the first point: every field in its place, the altitude in feet as the format
// has it, and the creation time both as the date field and exactly in the last field.
TEST(WaypointsWpt, LineLayout)
{
    TempDir dir;
    const auto path = dir / "one.wpt";
    CWaypoints w;
    CWaypoints::CPoint home(11.5, 48.1, CWaypoints::CPoint::kNoAltitude, L"Home");
    // The date field counts days from 1899-12-30, which is 109205 days after the start of 1601,
    // and a day has 864000000000 ticks. So 154205.5 days give 133233552000000000, the value
    // expected in the last field.
    home.m_dCreationTime = (45000.5 + 109205) * 864000000000.0; // 2023-03-15 12:00 UTC
    w.InsertPoint(home);
    // A comma would begin a new field, so it is written as a period; carriage return and line feed
    // become one space each, hence the two spaces expected in "Hill. top  2nd".
    CWaypoints::CPoint hill(-0.25, -33.5, 100, L"Hill, top\r\n2nd");
    hill.m_iRadius = 250;
    w.InsertPoint(hill);
    ASSERT_TRUE(w.SaveWpt(path.wstring()));
    const auto lines = Lines(ReadFileText(path));
    // Four header lines and two points, which makes indexes 4 and 5 below valid.
    ASSERT_EQ(lines.size(), 6u);
    const auto f = Fields(lines[4]);
    // Latitude comes before longitude here, the reverse of the constructor's order, and the
    // unknown altitude is written as -777 without conversion to feet.
    const std::vector<std::string> expected = {
        "1", "Home", "48.10000000", "11.50000000", "45000.5000000", "0", "1", "3", "0", "65535", "", "0", "0",
        "0", "-777", "", "", "", "", "", "", "", "", "", "133233552000000000.000000"};
    EXPECT_EQ(f, expected);
    const auto g = Fields(lines[5]);
    // The time fields of this point are not compared, since the test sets no creation time for it.
    ASSERT_EQ(g.size(), 25u);
    EXPECT_EQ(g[0], "2");
    EXPECT_EQ(g[1], "Hill. top  2nd"); // a line break would cut the line
    EXPECT_EQ(g[2], "-33.50000000");
    EXPECT_EQ(g[3], "-0.25000000");
    EXPECT_EQ(g[13], "250");
    // 100 m divided by 0.3048 is 328.08, written as whole feet.
    EXPECT_EQ(g[14], "328"); // 100 m
}

TEST(WaypointsWpt, WrittenFileReadsBackTheSame)
{
    TempDir dir;
    const auto path = dir / "round.wpt";
    CWaypoints w;
    // A path that does not exist loads successfully as an empty list, and the check that follows
    // shows that loading alone creates nothing on disk.
    ASSERT_TRUE(w.Load(path.wstring())); // not there yet: bound, owned, and created by the first change
    EXPECT_FALSE(fs::exists(path));
    const std::vector<int> altitudes = {CWaypoints::CPoint::kNoAltitude, 0, 1, -1, 35, 8848, -430, 123456};
    int i = 0;
    for (int alt : altitudes) {
        w.AddPoint(DegreesToUnits(13.4 + i * 0.123456789), DegreesToUnits(52.5 - i * 0.987654321), alt,
                   L"P" + std::to_wstring(i) + L" Caf\u00e9 \u20ac \u4e2d", i * 10);
        ++i;
        // i has already been advanced, so the first point gives 4 + 1 = 5 lines. No save is called
        // in this loop: AddPoint writes the file itself because Load bound the list to it.
        EXPECT_EQ(Lines(ReadFileText(path)).size(), 4u + i); // each change rewrote the file
    }
    CWaypoints back;
    ASSERT_TRUE(back.Load(path.wstring()));
    const auto a = Points(w), b = Points(back);
    // Fatal because the loop reads both lists at the same index.
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        SCOPED_TRACE(k);
        // The euro sign is in code page 1252; the Chinese character is not.
        EXPECT_EQ(b[k]->GetName(), L"P" + std::to_wstring(k) + L" Caf\u00e9 \u20ac ?");
        EXPECT_NEAR(b[k]->m_dLat, a[k]->m_dLat, 0.6e-8);
        EXPECT_NEAR(b[k]->m_dLon, a[k]->m_dLon, 0.6e-8);
        // The position in map units has to be derived from the degrees as read, after their
        // rounding to eight decimals, so it is compared with b's own degrees and not with a's.
        EXPECT_EQ(b[k]->m_Position, GeoPoint({DegreesToUnits(b[k]->m_dLon), DegreesToUnits(b[k]->m_dLat)}));
        EXPECT_EQ(b[k]->m_iRadius, a[k]->m_iRadius);
        EXPECT_EQ(b[k]->m_iAltitude, a[k]->m_iAltitude);
        // The seven-decimal date field resolves 1e-7 day, which is 86400 ticks, so a tolerance of
        // 100 ticks can be met reliably just by reading the exact time in the last field.
        EXPECT_NEAR(b[k]->m_dCreationTime, a[k]->m_dCreationTime, 100.0); // 10 microseconds
        // Ids are not carried by the file; a loaded point gets a new one.
        EXPECT_NE(b[k]->m_iId, a[k]->m_iId);
    }
}

// Lines with too few fields, short headers, spaces around the numbers, carriage returns.
TEST(WaypointsWpt, ReaderCases)
{
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::wstring> names;
    };
    const std::string header = "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n";
    // A point line needs 15 fields, up to and including the altitude. In the short header case the
    // line of A is the third of the file and is taken as a header line, so no point results, yet
    // the load succeeds.
    const std::vector<Case> cases = {
        {"15 fields", header + "1,A,1.5,2.5,,0,1,3,0,65535,,0,0,7,-777\r\n", {L"A"}},
        {"14 fields", header + "1,A,1.5,2.5,,0,1,3,0,65535,,0,0,7\r\n", {}},
        {"blank and short lines", header + "\r\n\n1,A\r\n1,B,1,2,,0,1,3,0,65535,,0,0,0,0\n", {L"B"}},
        {"short header", "OziExplorer Waypoint File Version 1.1\nWGS 84\n1,A,1.5,2.5,,0,1,3,0,65535,,0,0,7,-777\n", {}},
        {"no line end", header + "1,A,1.5,2.5,,0,1,3,0,65535,,0,0,7,-777", {L"A"}},
        {"byte order mark", "\xEF\xBB\xBF" + header + "1,A,1.5,2.5,,0,1,3,0,65535,,0,0,7,-777\n", {L"A"}},
    };
    TempDir dir;
    const auto path = dir / "case.wpt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path, c.body);
        CWaypoints w;
        EXPECT_TRUE(w.Load(path.wstring()));
        std::vector<std::wstring> names;
        for (const auto* p : Points(w))
            names.push_back(p->GetName());
        EXPECT_EQ(names, c.names);
        // The rows with A share the same numbers, so one set of checks serves them; the row with B
        // has others and is compared by name.
        if (!names.empty() && names[0] == L"A") {
            const auto& p = w.GetPoints().front();
            EXPECT_EQ(p.m_dLat, 1.5);
            EXPECT_EQ(p.m_dLon, 2.5);
            EXPECT_EQ(p.m_iRadius, 7);
            EXPECT_EQ(p.m_iAltitude, CWaypoints::CPoint::kNoAltitude);
        }
    }
}

// Damaged files read what they can and never crash; what they give is sane.
TEST(WaypointsWpt, DamagedFilesReadWhatTheyCan)
{
    const std::string header = "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\nReserved 3\n";
    // A sound line that follows the damaged one in most cases, to show that damage stays within
    // its own line.
    const std::string good = "1,Good,10.5,20.5,,0,1,3,0,65535,,0,0,0,33\n";
    struct Case {
        const char* name;
        std::string body;
        size_t points;
    };
    const std::string huge(200000, 'x');
    std::string manyCommas(5000, ',');
    // The over-long name loses its whole line, leaving 1 point, while the line of 5000 commas
    // still counts as a point made of empty fields. The length 36 in the zero byte case is the
    // full length of that literal: without it the string would end at the zero. Adjust it when the
    // text changes.
    const std::vector<Case> cases = {
        {"cut last line", header + good + "2,Cut,10.5,2", 1},
        {"huge name", header + "1," + huge + ",1,2,,0,1,3,0,65535,,0,0,0,0\n" + good, 1},
        {"huge line of commas", header + manyCommas + "\n" + good, 2},
        {"huge altitude field", header + "1,N,1,2,,0,1,3,0,65535,,0,0,0," + std::string(3000, '9') + "\n" + good, 2},
        {"huge numbers", header + "1,N," + std::string(400, '9') + ",-" + std::string(400, '9') +
                             ",,0,1,3,0,65535,,0,0,99999999999999999999,-99999999999999999999,,,,,,,,,,1e400\n" + good, 2},
        {"zero bytes", header + std::string("1,N\0ame,1,2,,0,1,3,0,65535,,0,0,0,0\n", 36) + good, 2},
        {"bad utf-8 and control bytes", header + "1,\xff\xfe\x81\x01\x7f,1,2,,0,1,3,0,65535,,0,0,0,0\n" + good, 2},
        {"header only partly", "OziExplorer Waypoint File Version 1.1\n", 0},
    };
    TempDir dir;
    const auto path = dir / "bad.wpt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path, c.body);
        CWaypoints w;
        EXPECT_TRUE(w.Load(path.wstring()));
        EXPECT_EQ(static_cast<size_t>(w.GetPointCount()), c.points);
        for (const auto* p : Points(w)) {
            // The 400-digit coordinates exceed what a double can hold, about 1.8e308, so a plain
            // conversion would give infinity here.
            EXPECT_TRUE(std::isfinite(p->m_dLat) && std::isfinite(p->m_dLon));
            EXPECT_LE(p->GetName().size(), 999u);
            EXPECT_EQ(p->GetName().find(L','), std::wstring::npos);
        }
        if (c.points > 0) {
            EXPECT_EQ(w.GetPoints().back().GetName(), L"Good");
        }
        // What was read writes out again as a well-formed file.
        ASSERT_TRUE(w.SaveWpt(path.wstring()));
        // Together with the limit of 999 characters on names, this bounds what a later read has to
        // take in.
        for (const auto& line : Lines(ReadFileText(path)))
            EXPECT_LE(line.size(), 1200u);
        // The count must match, so SaveWpt may write no line that Load would then drop.
        CWaypoints again;
        EXPECT_TRUE(again.Load(path.wstring()));
        EXPECT_EQ(again.GetPointCount(), w.GetPointCount());
    }
}

// A file the store cannot read as a waypoint file is not taken over: its content survives.
TEST(WaypointsWpt, UnreadableFilesAreNotTakenOver)
{
    TempDir dir;
    // Collects the messages the calls below raise, in order, so that their number and text can be
    // checked.
    MessageBoxLog boxes;
    const auto folder = dir / "folder.wpt";
    fs::create_directory(folder);
    CWaypoints w;
    EXPECT_FALSE(w.Load(folder.wstring()));
    EXPECT_FALSE(w.IsOwnFile());

    const auto other = dir / "other.wpt";
    WriteAll(other, "name,lat,lon\nA,1,2\n");
    EXPECT_FALSE(w.Load(other.wstring()));
    EXPECT_FALSE(w.IsOwnFile());
    // The list still accepts the point in memory, but the refused load left it without a file of
    // its own, so the attempt to save ends in a message and the file stays as it was.
    w.AddPoint(0, 0, 0, L"x", 0);
    EXPECT_EQ(ReadFileText(other), "name,lat,lon\nA,1,2\n");
    // Each refusal is told with its reason, the file named, and the change that cannot be
    // saved once more.
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0], L"WPT read error | Error while reading waypoints: " + folder.wstring() +
                                  L": is a folder, not a file");
    EXPECT_EQ(boxes.boxes[1], L"WPT read error | Error while reading waypoints: " + other.wstring() +
                                  L": not an OziExplorer waypoint file");
    // Compares the beginning only, up to the line break; the wording that follows is left open.
    EXPECT_TRUE(boxes.boxes[2].starts_with(L"Waypoints not saved | " + other.wstring() +
                                           L": not an OziExplorer waypoint file\n"))
        << boxes.boxes[2];

    // Another file of the same program is no waypoint file either.
    const auto track = dir / "track.wpt";
    // The first line names the same program but another kind of file, so recognising "OziExplorer"
    // alone would not be enough to refuse it.
    const std::string plt = "OziExplorer Track Point File Version 2.1\nWGS 84\nAltitude is in Feet\nReserved 3\n"
                            "0,2,255,Track,0,0,2,8421376\n1\n  52.5,  13.4,1,0,45000.5,,\n";
    WriteAll(track, plt);
    EXPECT_FALSE(w.Load(track.wstring()));
    w.AddPoint(0, 0, 0, L"x", 0);
    EXPECT_EQ(ReadFileText(track), plt);

    // An empty file has no content to lose, so unlike the refused ones it is accepted and owned.
    const auto empty = dir / "empty.wpt";
    WriteAll(empty, "");
    EXPECT_TRUE(w.Load(empty.wstring()));
    EXPECT_TRUE(w.IsOwnFile());
}

// A write that cannot be made leaves the old file whole and no stray file beside it.
TEST(WaypointsWpt, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    MessageBoxLog boxes;
    CWaypoints none;
    EXPECT_FALSE(none.SaveWpt((dir / "missing" / "x.wpt").wstring()));
    // Saving does not create the folders of a path.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(boxes.boxes, std::vector<std::wstring>{L"WPT write error | Error while writing file: " +
                                                     (dir / "missing" / "x.wpt").wstring() +
                                                     L": No such file or directory"});
    // Permission bits do not stop root, so the read-only part could not fail as expected. The
    // check of the nonexistent folder above has run by then.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const auto folder = dir / "ro";
    fs::create_directory(folder);
    const auto path = folder / "keep.wpt";
    CWaypoints w;
    w.AddPoint(0, 0, 0, L"first", 0);
    ASSERT_TRUE(w.SaveWpt(path.wstring()));
    const std::string before = ReadFileText(path);
    ::chmod(folder.c_str(), 0555);
    w.AddPoint(1, 1, 0, L"second", 0);
    // Drops the message from the first part of the test, so that the comparison below sees what
    // the two failing saves report.
    boxes.boxes.clear();
    // The folder is read-only while the file in it is not, so the expected failure comes from
    // creating the new content beside the old file. Both saves use EXPECT, which does not leave
    // the test, so the permissions are restored afterwards even when a check fails.
    EXPECT_FALSE(w.SaveWpt(path.wstring()));
    EXPECT_FALSE(w.Save(path.wstring()));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadFileText(path), before);
    // The same failure again is not told again until a write succeeds.
    EXPECT_EQ(boxes.boxes, std::vector<std::wstring>{L"WPT write error | Error while writing file: " + path.wstring() +
                                                     L": Permission denied"});
    // One entry means keep.wpt alone, with no temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// Every .wpt file of other programs reads with its points where they are.
TEST(WaypointsWpt, FilesOfOtherPrograms)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "wpt";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    struct Expect {
        size_t points;
        std::wstring firstName;
        double lat, lon;
        int altitude;
    };
    // Files listed here are checked in detail, others in the folder just by the general rules.
    // Altitudes are in metres: the AVTOST line quoted in RandomDamage has 446 feet, which is
    // 135.94 m and reads as 136.
    const std::map<std::string, Expect> known = {
        {"gpsbabel_ozi.wpt", {9, L"GCEBB", 35.972033, -87.1347, 0}},
        {"gpsbabel_ozi001.wpt", {2, L"d d", 35.0, -90.0, -777}},
        {"mapsoft2_ozi1.wpt", {11, L"AVTOST", 59.08418, 42.28175, 136}},
        {"routeconverter_from-ozi.wpt", {3, L"Alpha", 47.5, 8.25, 100}},
    };
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".wpt")
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        CWaypoints w;
        EXPECT_TRUE(w.Load(entry.path().wstring()));
        EXPECT_GT(w.GetPointCount(), 0);
        for (const auto* p : Points(w)) {
            EXPECT_FALSE(p->GetName().empty());
            EXPECT_TRUE(p->m_dLat >= -90 && p->m_dLat <= 90 && p->m_dLon >= -180 && p->m_dLon <= 180);
        }
        auto it = known.find(name);
        if (it == known.end())
            continue;
        const Expect& e = it->second;
        ASSERT_EQ(static_cast<size_t>(w.GetPointCount()), e.points);
        const auto& first = w.GetPoints().front();
        EXPECT_EQ(first.GetName(), e.firstName);
        EXPECT_DOUBLE_EQ(first.m_dLat, e.lat);
        EXPECT_DOUBLE_EQ(first.m_dLon, e.lon);
        EXPECT_EQ(first.m_iAltitude, e.altitude);
    }
    // Without this a folder holding no .wpt file would pass, as the loop would check nothing.
    EXPECT_GT(files, 0);
}

// Bytes changed and files cut at random places: the reader takes what it can, and what it
// took writes and reads back the same.
TEST(WaypointsWpt, RandomDamage)
{
    // Three differently shaped lines: one that ends after 18 fields, one with the exact time in
    // its last field, and one with padded numbers.
    const std::string base = "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n"
                             "1,GCEBB,35.972033,-87.134700,,0,1,3,0,65535,Mountain Bike,0,0,0,0,6,0,17\r\n"
                             "2,Home,48.10000000,11.50000000,45000.5000000,0,1,3,0,65535,,0,0,25,328,,,,,,,,,,133233552000000000.000000\r\n"
                             "3,  AVTOST,  59.084180,  42.281750,40233.4347365, 66, 0, 3,  0, 65535,23-FEB-10, 0, 0,    0,    446, 6\r\n";
    // The literal contains a zero byte, so its length is taken with sizeof, less the terminator,
    // and not with strlen: 20 bytes to choose from, among them separators and line ends.
    const char bytes[] = ",.-0123456789 \r\n\xff\x80\0e";
    // The fixed seed repeats the same damage on every run, so a reported round number can be
    // reproduced.
    std::mt19937 random(12345);
    TempDir dir;
    MessageBoxLog boxes; // a file damaged in its first line is refused with a message
    const auto path = dir / "random.wpt";
    for (int round = 0; round < 400; ++round) {
        std::string text = base;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i)
            text[random() % text.size()] = bytes[random() % (sizeof bytes - 1)];
        // Every third round also cuts the text, to a length from 0 to one less than the whole.
        // Length 0 gives an empty file, which loads as owned.
        if (round % 3 == 0)
            text.resize(random() % text.size());
        WriteAll(path, text);
        CWaypoints w;
        // The result is ignored since either outcome is allowed; IsOwnFile below decides which
        // checks apply.
        w.Load(path.wstring());
        // A line feed put into a line splits it, but two points need 30 fields between them and
        // the longest line has 25, so a split alone adds no point.
        ASSERT_LE(w.GetPointCount(), 3) << round;
        if (!w.IsOwnFile()) {
            EXPECT_EQ(ReadFileText(path), text);
            continue;
        }
        ASSERT_TRUE(w.SaveWpt(path.wstring()));
        CWaypoints back;
        ASSERT_TRUE(back.Load(path.wstring()));
        ASSERT_EQ(back.GetPointCount(), w.GetPointCount()) << round;
        // Walks the first list in step with the second; the equal counts just asserted keep this
        // iterator within range.
        auto a = w.GetPoints().begin();
        for (const auto& b : back.GetPoints()) {
            // The expected name is the one read, with the writer's replacement applied. Line feeds
            // and commas need no handling, since the reader has already split the text at them.
            std::wstring name = a->GetName();
            for (wchar_t& c : name)
                if (c == L'\r')
                    c = L' '; // a line break is written as a space
            EXPECT_EQ(b.GetName(), name) << round;
            EXPECT_NEAR(b.m_dLat, a->m_dLat, 1e-8) << round;
            // Altitudes are exact after one read, as whole metres survive the way through feet:
            // 136 m is written as 446 feet, which reads as 136 again.
            EXPECT_EQ(b.m_iAltitude, a->m_iAltitude) << round;
            ++a;
        }
    }
}
