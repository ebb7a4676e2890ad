// The track player as a painter: the calls a painted track makes become fixes and losses of
// the fix, in order, with the traffic asked to refresh at every segment end; the stop flag
// abandons the painting by the exception the GPS thread catches.
#include "gps/TrackPlayer.h"

#include "tests/gps/NMEATestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TrackPlayer::Timing NoPauses()
{
    return TrackPlayer::Timing{0, 0};
}

// Paints segments the way a track draws itself: one line per segment.
void PaintLines(IPainter& painter, const std::vector<std::vector<GeoPoint>>& segments)
{
    for (const auto& segment : segments) {
        painter.StartPolyline(0, nullptr);
        for (const GeoPoint& p : segment)
            painter.AddPoint(p);
        painter.FinishObject();
    }
}

} // namespace

TEST(TrackPlayer, LinesBecomeFixesAndTheirEndsLossesOfTheFix)
{
    RecordingClient client;
    std::atomic<bool> stop{false};
    int refreshes = 0;
    std::vector<size_t> fixesAtRefresh;
    TrackPlayer player(&client, stop, [&] {
        ++refreshes;
        fixesAtRefresh.push_back(client.fixes.size());
    });
    player.SetTiming(NoPauses());

    const std::vector<std::vector<GeoPoint>> segments = {
        {GeoPoint(100, 200), GeoPoint(101, 201), GeoPoint(102, 202)},
        {GeoPoint(-5, -6), GeoPoint(-7, -8)},
    };
    PaintLines(player, segments);

    EXPECT_EQ(client.calls, (std::vector<std::string>{"Fix", "Fix", "Fix", "NoFix", "Fix", "Fix", "NoFix"}));
    std::vector<GeoPoint> points;
    for (const auto& f : client.fixes) {
        points.push_back(f.point);
        // No time: the application stamps the fix with the current time. A fixed HDOP.
        EXPECT_EQ(f.time, 0.0);
        EXPECT_EQ(f.hdop, 1.0);
    }
    EXPECT_EQ(points, (std::vector<GeoPoint>{segments[0][0], segments[0][1], segments[0][2], segments[1][0],
                                              segments[1][1]}));
    // One refresh after each loss of the fix; no altitude and no status reported.
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(fixesAtRefresh, (std::vector<size_t>{3, 5}));
    EXPECT_TRUE(client.altitudes.empty());
    EXPECT_TRUE(client.statuses.empty());
}

TEST(TrackPlayer, EverythingButLinesIsIgnored)
{
    RecordingClient client;
    std::atomic<bool> stop{false};
    TrackPlayer player(&client, stop); // no traffic to refresh
    player.SetTiming(NoPauses());

    player.StartPolygon(7, L"area");
    player.StartPolyline(8, L"line");
    player.PaintPoint(9, GeoPoint(1, 2), L"point");
    player.SetCenter(GeoPoint(3, 4), true);
    player.ForceLabel();
    EXPECT_TRUE(player.IsRectVisible(GeoRect{0, 0, 1, 1}));
    EXPECT_TRUE(player.IsRectVisible(GeoRect{5, 5, -5, -5}));
    GeoRect rect{10, 20, 30, 40};
    const GeoRect& result = player.GetViewRect(rect);
    EXPECT_EQ(&result, &rect);
    EXPECT_EQ(rect, GeoRect(10, 20, 30, 40));
    EXPECT_TRUE(client.calls.empty());

    // A track without points paints nothing and so replays nothing.
    PaintLines(player, {});
    EXPECT_TRUE(client.calls.empty());
}

TEST(TrackPlayer, TheStopFlagEndsTheReplayAfterTheFixAndItsPause)
{
    RecordingClient client;
    std::atomic<bool> stop{false};
    TrackPlayer player(&client, stop);
    player.SetTiming(TrackPlayer::Timing{40, 0});

    player.StartPolyline(0, nullptr);
    player.AddPoint(GeoPoint(1, 1));
    stop = true;
    const Clock::time_point before = Clock::now();
    IGPSClient* thrown = nullptr;
    try {
        PaintLines(player, {{GeoPoint(2, 2), GeoPoint(3, 3)}});
        ADD_FAILURE() << "the replay went on after the stop flag";
    } catch (IGPSClient* c) {
        thrown = c;
    }
    // The pause after the fix is kept before the replay ends.
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(40));
    // The exception carries the client; the current point's fix was delivered, nothing after.
    EXPECT_EQ(thrown, static_cast<IGPSClient*>(&client));
    EXPECT_EQ(client.calls, (std::vector<std::string>{"Fix", "Fix"}));
    ASSERT_EQ(client.fixes.size(), 2u);
    EXPECT_EQ(client.fixes[1].point, GeoPoint(2, 2));
}
