// "Replay track" end to end without a receiver: a recorded .plt file read into the replay
// slot is replayed by the GPS port thread through the track player, and arrives at the
// application's side of IGPSClient as the same positions, in order, with a loss of the fix
// at every segment end. Also: the stop flag ends a replay at once and leaves the slot's
// points, and a track chosen while another is replayed is not lost.
#include "tracks/ReplaySlot.h"

#include "foundation/GlobalLock.h"
#include "gps/GPSPortThread.h"
#include "gps/NMEAParser.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The application's side: every call takes the global lock, as the application's do, since
// the player calls without it.
struct LockingClient : IGPSClient {
    std::vector<std::string> calls;
    std::vector<GeoPoint> fixes;
    std::vector<double> times, hdops;

    void NoFix() override
    {
        CGlobalLock lock;
        calls.push_back("NoFix");
    }
    void Fix(const GeoPoint& point, double time, double hdop) override
    {
        CGlobalLock lock;
        calls.push_back("Fix");
        fixes.push_back(point);
        times.push_back(time);
        hdops.push_back(hdop);
    }
    void NoAltitude() override
    {
        CGlobalLock lock;
        calls.push_back("NoAltitude");
    }
    void Altitude(double, double) override
    {
        CGlobalLock lock;
        calls.push_back("Altitude");
    }
    void Status(int) override
    {
        CGlobalLock lock;
        calls.push_back("Status");
    }
};

// A track without a cursor range paints one line per segment.
void PaintWhole(CTrack& track, IPainter& painter)
{
    for (const CTrack::CSegment& segment : track.GetSegments()) {
        if (segment.empty())
            continue;
        painter.StartPolyline(0, nullptr);
        for (const CTrack::CPoint& point : segment)
            painter.AddPoint(point.pt);
        painter.FinishObject();
    }
}

std::vector<GeoPoint> Points(const CTrack& track)
{
    std::vector<GeoPoint> out;
    for (const auto& segment : track.GetSegments())
        for (const auto& point : segment)
            out.push_back(point.pt);
    return out;
}

// What the client must see for a track: a fix per point, a loss of the fix per segment.
std::vector<std::string> ExpectedCalls(const CTrack& track)
{
    std::vector<std::string> calls;
    for (const auto& segment : track.GetSegments()) {
        if (segment.empty())
            continue;
        calls.insert(calls.end(), segment.size(), "Fix");
        calls.push_back("NoFix");
    }
    return calls;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (Clock::now() - start > std::chrono::milliseconds(timeoutMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class TrackReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slot_.SetTrackPainter(PaintWhole);
        CGPSPortThread::Context context;
        context.parser = &parser_;
        context.replaySlot = &slot_;
        context.replayClient = &client_;
        context.requestTrafficRefresh = [this] { ++refreshes_; };
        thread_.SetContext(context);
        // No port and no "Connect": each pass of the thread looks at the slot and waits a
        // little. The replay itself runs at its own pace unless a test shortens it.
        timing_.second = 10;
        timing_.trackFixPause = 1;
        timing_.trackSegmentPause = 1;
    }
    void TearDown() override { thread_.Stop(); }

    void Start()
    {
        thread_.SetTiming(timing_);
        thread_.Start();
    }

    // Records a .plt file of segments of the given sizes, points 20 m apart and a second
    // apart, each segment 1 km east of the previous one.
    std::wstring RecordPlt(const std::string& name, const std::vector<int>& sizes)
    {
        host_.SetFolder(W(dir_.path()));
        CTrack track;
        track.EnableFileWriting(true);
        track.StartFile(W(dir_ / name));
        int second = 0;
        for (size_t s = 0; s < sizes.size(); ++s) {
            track.StartNewSegment();
            for (int i = 0; i < sizes[s]; ++i) {
                track.SetAltitude(100 + i);
                track.AddPoint(Near(1000.0 * static_cast<double>(s), 20.0 * i), OleAt(second++), 1.0);
            }
        }
        WaitForTrackFiles();
        return track.GetFileName();
    }

    // As "Replay track" does it: the slot takes the lock itself, only to put the track in.
    void Choose(const std::wstring& path) { slot_.ReadPlt(path); }
    size_t Count(const std::string& call)
    {
        CGlobalLock lock;
        return static_cast<size_t>(std::count(client_.calls.begin(), client_.calls.end(), call));
    }
    bool SlotHasData()
    {
        CGlobalLock lock;
        return slot_.HasData();
    }
    int SlotPoints()
    {
        CGlobalLock lock;
        return slot_.GetTrack().GetPointCount();
    }
    std::vector<GeoPoint> Fixes()
    {
        CGlobalLock lock;
        return client_.fixes;
    }

    CTestTrackHost host_;
    TempDir dir_;
    CNMEAParser parser_;
    CReplaySlot slot_;
    LockingClient client_;
    std::atomic<int> refreshes_{0};
    CGPSPortThread::Timing timing_;
    CGPSPortThread thread_;
};

} // namespace

TEST_F(TrackReplayTest, ARecordedPltReplaysAsTheSameFixesOnce)
{
    const std::wstring path = RecordPlt("walk.plt", {5, 3});
    CTrack file;
    file.ReadPlt(path);
    ASSERT_EQ(file.GetPointCount(), 8);
    ASSERT_EQ(file.GetSegments().size(), 2u);

    Choose(path);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Count("NoFix") == 2 && !SlotHasData(); }));
    // A few more passes of the thread: the emptied slot replays nothing again.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    thread_.Stop();

    EXPECT_EQ(client_.calls, ExpectedCalls(file));
    EXPECT_EQ(client_.fixes, Points(file));
    for (size_t i = 0; i < client_.fixes.size(); ++i) {
        EXPECT_EQ(client_.times[i], 0.0) << i;
        EXPECT_EQ(client_.hdops[i], 1.0) << i;
    }
    EXPECT_EQ(refreshes_.load(), 2);
    EXPECT_FALSE(slot_.HasData());
}

TEST_F(TrackReplayTest, StoppingEndsAReplayAtOnceAndTheSlotKeepsItsPoints)
{
    const std::wstring path = RecordPlt("long.plt", {400});
    Choose(path);
    timing_.trackFixPause = 50; // the replay's own pace: 20 points a second
    Start();
    ASSERT_TRUE(WaitFor([&] { return Count("Fix") >= 3; }));

    const Clock::time_point before = Clock::now();
    thread_.Stop();
    const auto took = Clock::now() - before;
    const size_t fixes = Count("Fix");
    // The current point's fix and pause, then the thread ends; a whole replay would take 20 s.
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_LT(fixes, 100u);
    EXPECT_EQ(Count("NoFix"), 0u);
    // Nothing arrives after the thread has ended, and the track waits for the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Count("Fix"), fixes);
    EXPECT_EQ(SlotPoints(), 400);

    // Started again, the thread replays the whole track from its start.
    {
        CGlobalLock lock;
        client_.calls.clear();
        client_.fixes.clear();
    }
    timing_.trackFixPause = 0;
    Start();
    ASSERT_TRUE(WaitFor([&] { return Count("NoFix") == 1 && !SlotHasData(); }));
    CTrack file;
    file.ReadPlt(path);
    EXPECT_EQ(Fixes(), Points(file));
}

TEST_F(TrackReplayTest, ATrackChosenDuringAReplayIsReplayedNextOrKeptAtTheStop)
{
    const std::wstring first = RecordPlt("first.plt", {40});
    const std::wstring second = RecordPlt("second.plt", {2, 2});
    CTrack a, b;
    a.ReadPlt(first);
    b.ReadPlt(second);

    // Chosen while the first runs: replayed after it, in a later pass.
    timing_.trackFixPause = 5;
    Choose(first);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Count("Fix") >= 1; }));
    Choose(second);
    ASSERT_TRUE(WaitFor([&] { return Count("NoFix") == 3 && !SlotHasData(); }));
    thread_.Stop();
    std::vector<GeoPoint> expected = Points(a);
    const std::vector<GeoPoint> then = Points(b);
    expected.insert(expected.end(), then.begin(), then.end());
    EXPECT_EQ(client_.fixes, expected);

    // Chosen while the first runs and the thread stops before it ends: the newer choice is
    // what the slot keeps.
    client_.calls.clear();
    client_.fixes.clear();
    timing_.trackFixPause = 50;
    Choose(first);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Count("Fix") >= 1; }));
    Choose(second);
    thread_.Stop();
    EXPECT_LT(Count("Fix"), 40u);
    EXPECT_EQ(SlotPoints(), 4);
    CGlobalLock lock;
    EXPECT_EQ(Points(slot_.GetTrack()), Points(b));
}

TEST_F(TrackReplayTest, PltFilesOfOtherProgramsReplayPointForPoint)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "plt";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no shared test data";
    timing_.trackFixPause = 0;
    timing_.trackSegmentPause = 0;
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".plt")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        CTrack file;
        file.ReadPlt(W(entry.path()));
        {
            CGlobalLock lock;
            client_.calls.clear();
            client_.fixes.clear();
        }
        Choose(W(entry.path()));
        Start();
        const size_t segments = ExpectedCalls(file).size() - static_cast<size_t>(file.GetPointCount());
        EXPECT_TRUE(WaitFor([&] { return Count("NoFix") == segments && !SlotHasData(); }));
        thread_.Stop();
        EXPECT_EQ(client_.calls, ExpectedCalls(file));
        EXPECT_EQ(client_.fixes, Points(file));
        replayed += file.GetPointCount() > 0;
    }
    EXPECT_GT(replayed, 0);
}
