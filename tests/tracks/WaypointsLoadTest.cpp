// Loading and merging waypoint lists: what a merge takes, that the readers refuse files that
// are no regular files (a FIFO would hold the interface for good) and say so, that the working
// list is never overwritten after a refusal, that one failed write is told once, and that a
// hostile GPX file nested 100,000 deep reads without exhausting the stack.
#include "tracks/Waypoints.h"

#include "platform/controls/MessageBox.h"
#include "tests/support/FileText.h"
#include "tests/support/MessageBoxLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::wstring> Names(const CWaypoints& w)
{
    std::vector<std::wstring> names;
    for (const auto& p : w.GetPoints())
        names.push_back(p.GetName());
    return names;
}

} // namespace

TEST(WaypointsMerge, TakesEachNewPositionOnceInOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> here, incoming; // lat, lon
        std::vector<std::wstring> expected;                    // names after the merge
    };
    const std::vector<Case> cases = {
        {"all new", {{1, 1}}, {{2, 2}, {3, 3}}, {L"h0", L"i0", L"i1"}},
        {"all there", {{1, 1}, {2, 2}}, {{2, 2}, {1, 1}}, {L"h0", L"h1"}},
        {"twice in the incoming list", {}, {{5, 6}, {5, 6}, {6, 5}}, {L"i0", L"i2"}},
        {"same latitude, other longitude", {{1, 1}}, {{1, 2}, {2, 1}}, {L"h0", L"i0", L"i1"}},
        {"minus zero is zero", {{0.0, 0.0}}, {{-0.0, 0.0}, {0.0, -0.0}}, {L"h0"}},
        {"no number equals nothing", {{nan, 1}}, {{nan, 1}, {nan, 1}}, {L"h0", L"i0", L"i1"}},
    };
    for (const Case& c : cases) {
        CWaypoints list, other;
        for (size_t i = 0; i < c.here.size(); ++i)
            list.InsertPoint(CWaypoints::CPoint(c.here[i].second, c.here[i].first, 0, L"h" + std::to_wstring(i)));
        std::vector<int> ids;
        for (size_t i = 0; i < c.incoming.size(); ++i)
            ids.push_back(other.InsertPoint(
                CWaypoints::CPoint(c.incoming[i].second, c.incoming[i].first, 0, L"i" + std::to_wstring(i))));
        list.Merge(other);
        EXPECT_EQ(Names(list), c.expected) << c.what;
        // Merged copies keep their ids.
        for (const auto& p : list.GetPoints())
            if (p.GetName()[0] == L'i') {
                EXPECT_EQ(p.m_iId, ids[std::stoul(p.GetName().substr(1))]) << c.what;
            }
        EXPECT_EQ(other.GetPointCount(), static_cast<int>(c.incoming.size())) << c.what;
    }
}

TEST(WaypointsMerge, ALargeMergeWritesTheBoundFileOnce)
{
    TempDir dir;
    const auto path = dir / "list.wpt";
    CWaypoints list, other;
    ASSERT_TRUE(list.Load(path.wstring()));
    for (int i = 0; i < 20000; ++i)
        other.InsertPoint(CWaypoints::CPoint(i * 1e-4, 45 + (i % 7) * 1e-3, 0, L"p"));
    list.Merge(other);
    EXPECT_EQ(list.GetPointCount(), 20000);
    // The header and one line per point: the write-back ran with the whole list.
    const std::string text = ReadFileText(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20004);
}

// Every reader path that is no regular file is refused at once, with the reason; the list is
// then not bound for write-back, so nothing is written over whatever is there.
TEST(WaypointsLoad, PathsThatAreNoRegularFilesAreRefusedAndTold)
{
    TempDir dir;
    MessageBoxLog boxes;
    for (const char* ext : {".wpt", ".gpx"}) {
        const bool gpx = std::string(ext) == ".gpx";
        const std::wstring caption = gpx ? L"GPX read error | " : L"WPT read error | ";
        const fs::path fifo = dir / (std::string("pipe") + ext);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const fs::path folder = dir / (std::string("folder") + ext);
        fs::create_directory(folder);
        struct Case {
            fs::path path;
            const wchar_t* reason;
        };
        for (const Case& c : {Case{fifo, L": is a pipe (FIFO), not a file"}, Case{folder, L": is a folder, not a file"}}) {
            boxes.boxes.clear();
            CWaypoints w;
            w.InsertPoint(CWaypoints::CPoint(1, 2, 0, L"before"));
            auto loading = std::async(std::launch::async, [&] { return w.Load(c.path.wstring()); });
            if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                // Let the blocked reader go before failing.
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
                loading.wait();
                FAIL() << c.path << " blocked the reader";
            }
            EXPECT_FALSE(loading.get()) << c.path;
            EXPECT_EQ(w.GetPointCount(), 0) << c.path;
            EXPECT_FALSE(w.IsOwnFile()) << c.path;
            EXPECT_EQ(boxes.boxes, std::vector<std::wstring>{caption + L"Error while reading waypoints: " +
                                                             c.path.wstring() + c.reason});
            // Not bound for write-back: the path stays what it was.
            w.AddPoint(0, 0, 0, L"after", 0);
            EXPECT_EQ(fs::status(c.path).type(), c.path == fifo ? fs::file_type::fifo : fs::file_type::directory);
        }
        // A missing .wpt file is a new one (the first change creates it); a missing GPX file
        // cannot be read.
        boxes.boxes.clear();
        const fs::path missing = dir / (std::string("new") + ext);
        CWaypoints w;
        EXPECT_EQ(w.Load(missing.wstring()), !gpx);
        EXPECT_EQ(w.IsOwnFile(), !gpx);
        EXPECT_EQ(boxes.boxes.size(), gpx ? 1u : 0u);
        w.AddPoint(0, 0, 0, L"first", 0);
        EXPECT_EQ(fs::exists(missing), !gpx);
    }
}

// The working file of every start: a bad first line or a damaged file is told, and the file is
// left as it is by every later change.
TEST(WaypointsLoad, ARefusedWorkingFileIsToldAndNeverOverwritten)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path path = dir / "Waypoints.wpt";
    const std::string theirs = "Name;Lat;Lon\nHut;47.1;11.2\n";
    std::ofstream(path, std::ios::binary) << theirs;
    CWaypoints w;
    EXPECT_FALSE(w.Load(path.wstring()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], L"WPT read error | Error while reading waypoints: " + path.wstring() +
                                  L": not an OziExplorer waypoint file");
    w.AddPoint(1, 1, 0, L"new", 0);
    w.DeletePoint(w.GetPoints().front().m_iId);
    EXPECT_EQ(ReadFileText(path), theirs);
    // The first change that cannot be saved says so once and names the way out.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].starts_with(L"Waypoints not saved | " + path.wstring() +
                                           L": not an OziExplorer waypoint file\n"))
        << boxes.boxes[1];
    EXPECT_NE(boxes.boxes[1].find(L"\"Export as GPX\""), std::wstring::npos);
}

// A working file that cannot be written is told once with the reason, not at every change, and
// again after a write that succeeded in between.
TEST(WaypointsLoad, AWriteBackThatFailsIsToldOnce)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path folder = dir / "card";
    const fs::path away = dir / "card.out";
    for (const char* name : {"Waypoints.wpt", "Waypoints.gpx"}) {
        boxes.boxes.clear();
        fs::create_directory(folder);
        const fs::path path = folder / name;
        CWaypoints w;
        if (std::string(name).ends_with(".gpx")) {
            CWaypoints empty;
            ASSERT_TRUE(empty.SaveGpx(path.wstring()));
        }
        ASSERT_TRUE(w.Load(path.wstring())) << name;
        fs::rename(folder, away); // the card is taken out
        w.AddPoint(1, 1, 0, L"one", 0);
        w.AddPoint(2, 2, 0, L"two", 0);
        w.MovePoint(w.GetPoints().front().m_iId, 3, 3);
        ASSERT_EQ(boxes.boxes.size(), 1u) << name;
        EXPECT_NE(boxes.boxes[0].find(path.wstring() + L": No such file or directory"), std::wstring::npos)
            << boxes.boxes[0];
        fs::rename(away, folder); // and put back
        w.AddPoint(4, 4, 0, L"three", 0);
        fs::rename(folder, away);
        w.AddPoint(5, 5, 0, L"four", 0);
        fs::rename(away, folder);
        EXPECT_EQ(boxes.boxes.size(), 2u) << name;
        CWaypoints back;
        ASSERT_TRUE(back.Load(path.wstring()));
        EXPECT_EQ(back.GetPointCount(), 3) << name; // the last change did not reach the file
        fs::remove_all(folder);
    }
}

// Elements nested 100,000 deep (about 1.4 MB) in a name: the text is gathered without
// recursion, so the file reads instead of overflowing the stack at every start.
TEST(WaypointsLoad, DeeplyNestedNamesDoNotExhaustTheStack)
{
    TempDir dir;
    MessageBoxLog boxes;
    const fs::path path = dir / "deep.gpx";
    constexpr int kDepth = 100000;
    {
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\n<gpx><metadata><desc>Tolmo file only for waypoints</desc></metadata>"
               "<wpt lat=\"1\" lon=\"2\"><name>top";
        for (int i = 0; i < kDepth; ++i)
            out << "<b>";
        out << "deep";
        for (int i = 0; i < kDepth; ++i)
            out << "</b>";
        out << "end</name></wpt></gpx>\n";
    }
    CWaypoints w;
    const bool read = w.Load(path.wstring());
    if (read) {
        ASSERT_EQ(w.GetPointCount(), 1);
        EXPECT_EQ(w.GetPoints().front().GetName(), L"topdeepend");
        EXPECT_TRUE(boxes.boxes.empty());
    } else {
        // A reader with a bound on the depth refuses it with a clear message instead.
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(w.GetPointCount(), 0);
    }
}
