// The working waypoint file on a card that is not always there: a file whose folder is missing
// is refused, not taken for a new one, and joined with what was added once it can be read; a
// file that appears where the load found none is read before it is written; a read-only file
// is left as it is; every change that cannot be saved is said once, with the way to keep it.
#include "tracks/Waypoints.h"

#include "tests/support/FileText.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A .wpt file of `count` points named "real0", "real1"... as the program writes it.
void WriteRealFile(const fs::path& path, int count)
{
    CWaypoints w;
    for (int i = 0; i < count; ++i)
        w.InsertPoint(CWaypoints::CPoint(11.0 + i * 0.001, 47.0, 0, L"real" + std::to_wstring(i)));
    ASSERT_TRUE(w.SaveWpt(path.wstring()));
}

std::vector<std::wstring> NamesInFile(const fs::path& path)
{
    std::list<CWaypoints::CPoint> points;
    std::wstring reason;
    EXPECT_TRUE(CWaypoints::ReadWpt(path.wstring(), points, reason)) << path;
    std::vector<std::wstring> names;
    for (const auto& p : points)
        names.push_back(p.GetName());
    return names;
}

size_t CountStartingWith(const std::vector<std::wstring>& boxes, const std::wstring& start)
{
    return static_cast<size_t>(
        std::count_if(boxes.begin(), boxes.end(), [&](const std::wstring& b) { return b.starts_with(start); }));
}

void Add(CWaypoints& w, const wchar_t* name, int x)
{
    w.AddPoint(x, 1000000, 0, name, 0);
}

} // namespace

// The card is not mounted at the start: the list is empty and refused, changes stay in memory
// and are said once; once the card is back, the next change takes the real file in and keeps
// every one of its points and those added meanwhile.
TEST(WaypointsWorkingFile, AFolderThatAppearsLateKeepsEveryPointOfItsFile)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path card = dir / "card";
    const fs::path path = card / "Waypoints.wpt";
    CWaypoints w;
    EXPECT_FALSE(w.Load(path.wstring()));
    EXPECT_FALSE(w.IsOwnFile());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], L"WPT read error | Error while reading waypoints: " + path.wstring() +
                                  L": the folder of the file does not exist");

    Add(w, L"first", 100);
    Add(w, L"second", 200);
    EXPECT_FALSE(fs::exists(card)); // nothing is created behind the person's back
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].starts_with(L"Waypoints not saved | " + path.wstring() +
                                           L": the folder of the file does not exist\n"))
        << boxes.boxes[1];
    EXPECT_NE(boxes.boxes[1].find(L"\"Export as GPX\""), std::wstring::npos);
    // Not lost at the end if the card comes back first: the box says what happens.
    EXPECT_NE(boxes.boxes[1].find(L"joined with the file at the first change after it reads"), std::wstring::npos)
        << boxes.boxes[1];

    // The card comes back with the real file of 5000 points.
    fs::create_directory(card);
    WriteRealFile(path, 5000);
    Add(w, L"third", 300);
    EXPECT_TRUE(w.IsOwnFile());
    std::vector<std::wstring> names = NamesInFile(path);
    ASSERT_EQ(names.size(), 5003u);
    EXPECT_EQ(names[0], L"real0");
    EXPECT_EQ(names[4999], L"real4999");
    EXPECT_EQ(std::vector<std::wstring>(names.begin() + 5000, names.end()),
              (std::vector<std::wstring>{L"first", L"second", L"third"}));
    EXPECT_EQ(w.GetPointCount(), 5003);
    // From here on it is the working file as any other.
    Add(w, L"fourth", 400);
    EXPECT_EQ(NamesInFile(path).size(), 5004u);
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

// A card that comes back without the file: the folder exists now, so the file is a new one.
TEST(WaypointsWorkingFile, AFolderThatAppearsEmptyGetsANewFile)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path card = dir / "card";
    const fs::path path = card / "Waypoints.wpt";
    CWaypoints w;
    EXPECT_FALSE(w.Load(path.wstring()));
    Add(w, L"first", 100);
    fs::create_directory(card);
    Add(w, L"second", 200);
    EXPECT_EQ(NamesInFile(path), (std::vector<std::wstring>{L"first", L"second"}));
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

// The load found no file in a folder that exists; before the first write a file turns up there
// (copied over, another card): it is read and joined, not replaced. One that is no waypoint
// file is left as it is and the refusal said once.
TEST(WaypointsWorkingFile, AFileThatAppearsAfterTheLoadIsReadBeforeItIsWritten)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path path = dir / "Waypoints.wpt";
    {
        CWaypoints w;
        ASSERT_TRUE(w.Load(path.wstring()));
        EXPECT_TRUE(w.IsOwnFile());
        WriteRealFile(path, 3);
        Add(w, L"mine", 100);
        EXPECT_EQ(NamesInFile(path), (std::vector<std::wstring>{L"real0", L"real1", L"real2", L"mine"}));
        // Written once, the file is the list's own: it is not read again at every change.
        fs::remove(path);
        Add(w, L"more", 200);
        EXPECT_EQ(NamesInFile(path).size(), 5u);
    }
    fs::remove(path);
    EXPECT_TRUE(boxes.boxes.empty());
    {
        CWaypoints w;
        ASSERT_TRUE(w.Load(path.wstring()));
        const std::string theirs = "Name;Lat;Lon\nHut;47.1;11.2\n";
        std::ofstream(path, std::ios::binary) << theirs;
        Add(w, L"mine", 100);
        Add(w, L"again", 200);
        EXPECT_EQ(ReadFileText(path), theirs);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].starts_with(L"Waypoints not saved | " + path.wstring() +
                                               L": not an OziExplorer waypoint file\n"))
            << boxes.boxes[0];
        EXPECT_EQ(w.GetPointCount(), 2); // kept in memory
    }
}

// A working file made read-only (0444) is not replaced through a rename: every change stays in
// memory, said once; once it may be written again, the next change writes the whole list.
TEST(WaypointsWorkingFile, AReadOnlyFileIsLeftAsItIs)
{
    TempDir dir;
    MessageBoxLog boxes;
    for (const char* name : {"Waypoints.wpt", "Waypoints.gpx"}) {
        boxes.boxes.clear();
        const fs::path path = dir / name;
        const bool gpx = std::string(name).ends_with(".gpx");
        {
            CWaypoints first;
            first.InsertPoint(CWaypoints::CPoint(11.0, 47.0, 0, L"kept"));
            ASSERT_TRUE(gpx ? first.SaveGpx(path.wstring()) : first.SaveWpt(path.wstring()));
        }
        CWaypoints w;
        ASSERT_TRUE(w.Load(path.wstring())) << name;
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const std::string before = ReadFileText(path);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const ino_t inode = st.st_ino;
        Add(w, L"one", 100);
        Add(w, L"two", 200);
        EXPECT_EQ(ReadFileText(path), before) << name;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode) << name; // not replaced by another file
        EXPECT_EQ(st.st_mode & 07777, 0444u) << name;
        ASSERT_EQ(boxes.boxes.size(), 1u) << name;
        EXPECT_TRUE(boxes.boxes[0].starts_with(L"Waypoints not saved | " + path.wstring() + L": the file is read-only\n"))
            << boxes.boxes[0];

        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        Add(w, L"three", 300);
        CWaypoints back;
        ASSERT_TRUE(back.Load(path.wstring())) << name;
        EXPECT_EQ(back.GetPointCount(), 4) << name;
        EXPECT_EQ(boxes.boxes.size(), 1u) << name;
    }
}

// A broken GPX working file: the start-up box names it, and the first change that cannot be
// saved says so once; the file stays as it was.
TEST(WaypointsWorkingFile, ABrokenGpxIsNamedAndItsChangesAreSaidOnce)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path path = dir / "Waypoints.gpx";
    const std::string broken = "<?xml version=\"1.0\"?><gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"><name>cut";
    std::ofstream(path, std::ios::binary) << broken;
    CWaypoints w;
    EXPECT_FALSE(w.Load(path.wstring()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].starts_with(L"GPX read error | Error while reading waypoints: " + path.wstring()))
        << boxes.boxes[0];
    Add(w, L"one", 100);
    Add(w, L"two", 200);
    w.BeginUpdate();
    Add(w, L"three", 300);
    w.EndUpdate();
    EXPECT_EQ(ReadFileText(path), broken);
    EXPECT_EQ(CountStartingWith(boxes.boxes, L"Waypoints not saved | " + path.wstring()), 1u);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    // A broken file does not mend itself: what is added goes at the end.
    EXPECT_NE(boxes.boxes[1].find(L"kept only until the program ends"), std::wstring::npos) << boxes.boxes[1];
    EXPECT_EQ(w.GetPointCount(), 3);
}

// Stores that are bound to no file of the program's own say nothing about their changes.
TEST(WaypointsWorkingFile, StoresWithoutWorkingFileStaySilent)
{
    TempDir dir;
    MessageBoxLog boxes;
    CWaypoints unbound;
    Add(unbound, L"one", 100);
    const fs::path path = dir / "theirs.gpx";
    std::ofstream(path, std::ios::binary)
        << "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"x\"><wpt lat=\"1\" lon=\"2\"><name>a</name></wpt></gpx>";
    CWaypoints foreign;
    EXPECT_TRUE(foreign.Load(path.wstring()));
    EXPECT_FALSE(foreign.IsOwnFile());
    Add(foreign, L"one", 100);
    EXPECT_TRUE(boxes.boxes.empty());
}

// One point exported into a read-only file: refused and told, the file untouched.
TEST(WaypointsWorkingFile, AnExportIntoAReadOnlyFileIsRefused)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path path = dir / "theirs.wpt";
    WriteRealFile(path, 2);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string before = ReadFileText(path);
    EXPECT_FALSE(CWaypoints::AppendWpt(path.wstring(), CWaypoints::CPoint(1, 2, 0, L"Hut")));
    EXPECT_EQ(ReadFileText(path), before);
    EXPECT_EQ(boxes.boxes, std::vector<std::wstring>{L"WPT write error | Error while writing file: " + path.wstring() +
                                                     L": the file is read-only"});
}

// The working file changed by someone else while the program runs (another card in the slot,
// a copy from the desktop): the next change joins the list with it instead of writing over it.
// An export replaces its target as chosen.
TEST(WaypointsWorkingFile, AFileChangedByAnotherProgramIsJoinedNotReplaced)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path path = dir / "Waypoints.wpt";
    WriteRealFile(path, 2);
    CWaypoints w;
    ASSERT_TRUE(w.Load(path.wstring()));
    Add(w, L"mine", 100);
    EXPECT_EQ(NamesInFile(path).size(), 3u);
    {
        CWaypoints other; // another card's file of the same name
        other.InsertPoint(CWaypoints::CPoint(5.0, 45.0, 0, L"other card"));
        ASSERT_TRUE(other.SaveWpt(path.wstring()));
    }
    Add(w, L"after", 200);
    EXPECT_EQ(NamesInFile(path), (std::vector<std::wstring>{L"other card", L"real0", L"real1", L"mine", L"after"}));
    EXPECT_TRUE(boxes.boxes.empty());

    const fs::path target = dir / "export.wpt";
    WriteRealFile(target, 3);
    CWaypoints exported;
    exported.SetFileName(target.wstring());
    exported.SetOwnFile(true);
    exported.Merge(w);
    EXPECT_EQ(NamesInFile(target).size(), 5u);
}

// Joined with the file, the points that were here keep their ids and their edits; two points at
// one position stay two, however often the file is joined.
TEST(WaypointsWorkingFile, JoiningKeepsTheIdsAndEditsOfThePointsHere)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path path = dir / "Waypoints.wpt";
    WriteRealFile(path, 2);
    CWaypoints w;
    ASSERT_TRUE(w.Load(path.wstring()));
    Add(w, L"twin", 100);
    Add(w, L"twin", 100);
    const int first = w.GetPoints().front().m_iId;
    w.GetPointForEdit(first)->SetName(L"renamed here");
    for (int round = 0; round < 3; ++round) {
        const std::string text = ReadFileText(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text << "\n"; // touched by another program
        Add(w, (L"round" + std::to_wstring(round)).c_str(), 1000 + round);
    }
    EXPECT_EQ(w.GetPointCount(), 7);
    EXPECT_EQ(w.GetPoints().front().m_iId, first);
    EXPECT_EQ(NamesInFile(path), (std::vector<std::wstring>{L"renamed here", L"real1", L"twin", L"twin", L"round0",
                                                            L"round1", L"round2"}));
}

// A GPX file keeps twelve decimals: a point of this session read back from it is the same
// point at every position, even where the last of its twelve decimals rounds up a place
// that eight decimals would not.
TEST(WaypointsWorkingFile, AJoinedGpxFileHoldsEachPointOnce)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path path = dir / "Waypoints.gpx";
    {
        CWaypoints first;
        first.InsertPoint(CWaypoints::CPoint(11.0, 47.0, 0, L"real"));
        ASSERT_TRUE(first.SaveGpx(path.wstring()));
    }
    CWaypoints w;
    ASSERT_TRUE(w.Load(path.wstring()));
    // 47.123456785000 in the file, 47.12345678 here at eight decimals, 47.12345679 read back.
    const double lat = 47.123456785 - 4e-13;
    w.InsertPoint(CWaypoints::CPoint(11.5, lat, 0, L"mine"));
    const std::string text = ReadFileText(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text << "\n"; // touched by another program
    w.InsertPoint(CWaypoints::CPoint(12.0, 47.0, 0, L"after"));
    EXPECT_EQ(w.GetPointCount(), 3);
    std::list<CWaypoints::CPoint> points;
    std::wstring reason;
    bool own = false;
    ASSERT_TRUE(CWaypoints::ReadGpx(path.wstring(), points, own, reason)) << reason;
    std::vector<std::wstring> names;
    for (const auto& p : points)
        names.push_back(p.GetName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"real", L"mine", L"after"}));
    EXPECT_TRUE(boxes.boxes.empty());
}
