// The competition's timer: the start zone's edge, restarts at closer approaches and at new
// entries, rounding to whole seconds, the tick wrapping, and what a stop keeps.
#include "tests/tracks/RouteTestSupport.h"
#include "tracks/TrackCompetition.h"

#include <gtest/gtest.h>

using route_test::North;

namespace {

const GeoPoint kStart{DegreesToUnits(13.4), DegreesToUnits(52.5)};
const GeoRect kWorld{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};

struct Step {
    int metres; // distance of the fix from the start
    unsigned tick;
};

} // namespace

TEST(TrackCompetition, TimerStartsInsideTheZoneAndRestartsAtCloserApproachesAndNewEntries)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool timing;
        int elapsed; // after the last step
    } cases[] = {
        {"49 m is inside", {{49, 1000}, {100, 4000}}, true, 3},
        {"50 m is not", {{50, 1000}, {100, 4000}}, false, 0},
        // 40, 20, then 30: the clock runs from the 20 m fix.
        {"closest approach", {{40, 1000}, {20, 3000}, {30, 5000}, {200, 9000}}, true, 6},
        {"equal distance restarts too", {{20, 1000}, {20, 3000}, {100, 8000}}, true, 5},
        {"a new entry restarts", {{10, 1000}, {100, 5000}, {45, 20000}, {300, 26000}}, true, 6},
        {"1499 ms is 1 s", {{0, 1000}, {100, 2499}}, true, 1},
        {"1500 ms is 2 s", {{0, 1000}, {100, 2500}}, true, 2},
        {"the tick wraps", {{0, 0xFFFFFC18u}, {100, 2000}}, true, 3},
    };
    for (const Case& c : cases) {
        CTrackCompetition competition;
        competition.Start(kStart);
        for (const Step& s : c.steps)
            competition.Update(s.metres == 0 ? kStart : North(kStart, s.metres), s.tick);
        EXPECT_EQ(competition.IsTiming(), c.timing) << c.what;
        EXPECT_EQ(competition.GetElapsedSeconds(), c.elapsed) << c.what;
    }
}

TEST(TrackCompetition, OnlyAnActiveCompetitionTimesAndShowsItsStart)
{
    CTrackCompetition competition;
    competition.Update(kStart, 1000);
    EXPECT_FALSE(competition.IsTiming());
    imgtest::CallRecorder idle(kWorld);
    competition.Paint(idle);
    EXPECT_TRUE(idle.calls.empty());

    competition.Start(kStart);
    EXPECT_TRUE(competition.IsActive());
    EXPECT_EQ(competition.GetStartPoint(), kStart);
    competition.Update(kStart, 1000);
    competition.Update(North(kStart, 100), 11000);
    imgtest::CallRecorder running(kWorld);
    competition.Paint(running);
    ASSERT_EQ(running.calls.size(), 1u);
    EXPECT_EQ(running.calls[0].op, imgtest::PainterCall::PaintPoint);
    EXPECT_EQ(running.calls[0].type, CTrackCompetition::kTypeStart);
    EXPECT_EQ(running.calls[0].point, kStart);

    // A stop takes the start marker away at once; the timing stays for the markers.
    competition.Stop();
    competition.Update(North(kStart, 100), 50000);
    EXPECT_FALSE(competition.IsActive());
    EXPECT_TRUE(competition.IsTiming());
    EXPECT_EQ(competition.GetElapsedSeconds(), 10);
    imgtest::CallRecorder stopped(kWorld);
    competition.Paint(stopped);
    EXPECT_TRUE(stopped.calls.empty());

    // A new start waits for the zone again.
    competition.Start(North(kStart, 500));
    EXPECT_FALSE(competition.IsTiming());
}
