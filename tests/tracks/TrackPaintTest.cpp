// Painting tracks: the cursor range split into polylines of the inside and outside types,
// one polyline per segment, and the competition's markers placed from the pass times.
#include "tests/tracks/RouteTestSupport.h"
#include "tests/tracks/TrackTestSupport.h"
#include "tracks/TrackCompetition.h"

#include <gtest/gtest.h>

using route_test::Line;
using route_test::Lines;
using route_test::North;

namespace {

const GeoRect kWorld{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};

// n points 10 m apart going north, one second apart.
void Fill(CTrack& track, int n, int firstIndex = 0)
{
    for (int i = 0; i < n; ++i)
        track.AddPoint(Near(0, 10.0 * (firstIndex + i)), OleAt(firstIndex + i), 1.0);
}

std::vector<GeoPoint> Range(int from, int to)
{
    std::vector<GeoPoint> points;
    for (int i = from; i <= to; ++i)
        points.push_back(Near(0, 10.0 * i));
    return points;
}

} // namespace

TEST(TrackPaint, CursorRangeSplitsTheTrackIntoInsideAndOutsidePolylines)
{
    CTestTrackHost host;
    struct Case {
        unsigned type;
        int start, end;
        std::vector<Line> expected;
    } cases[] = {
        // Points 10 and 20 belong to both neighbouring polylines.
        {252, 10, 20, {{251, Range(0, 10)}, {252, Range(10, 20)}, {251, Range(20, 29)}}},
        {252, -1, -1, {{252, Range(0, 29)}}},
        {255, 0, 4, {{255, Range(0, 4)}, {250, Range(4, 29)}}},
        // The route while navigating: the passed part in its own type up to the next point.
        {249, 12, -1, {{247, Range(0, 12)}, {249, Range(12, 29)}}},
        {248, -1, 5, {{248, Range(0, 5)}, {249, Range(5, 29)}}},
        // A type without companion is used for both parts.
        {300, 3, 8, {{300, Range(0, 3)}, {300, Range(3, 8)}, {300, Range(8, 29)}}},
    };
    for (const Case& c : cases) {
        CTrack track(L"t");
        Fill(track, 30);
        track.SetStartCursor(c.start);
        track.SetEndCursor(c.end);
        imgtest::CallRecorder rec(kWorld);
        track.Paint(rec, c.type);
        EXPECT_EQ(Lines(rec), c.expected) << c.type << " " << c.start << ".." << c.end;
        EXPECT_EQ(rec.Count(imgtest::PainterCall::PaintPoint), 0u);
    }
}

TEST(TrackPaint, EachSegmentIsItsOwnPolylineAndAnEmptyTrackPaintsNothing)
{
    CTestTrackHost host;
    CTrack track(L"t");
    Fill(track, 3);
    track.StartNewSegment();
    Fill(track, 2, 10);
    imgtest::CallRecorder rec(kWorld);
    track.Paint(rec, 252);
    const std::vector<Line> expected{{252, Range(0, 2)}, {252, Range(10, 11)}};
    EXPECT_EQ(Lines(rec), expected);

    CTrack empty(L"e");
    imgtest::CallRecorder none(kWorld);
    empty.Paint(none, 252);
    EXPECT_TRUE(none.calls.empty());
}

TEST(TrackPaint, CompetitionMarksOnePerPassAtTheElapsedTimeAfterTheClosestApproach)
{
    CTestTrackHost host;
    const GeoPoint start = Near(0, 0);
    // Out and back along the meridian, 15 m per second: the way out leaves the start at
    // t = 0, the way back passes it again at t = 40.
    CTrack track(L"t");
    int t = 0;
    for (int y = 0; y <= 300; y += 15)
        track.AddPoint(Near(0, y), OleAt(t++), 1.0);
    for (int y = 285; y >= -300; y -= 15)
        track.AddPoint(Near(0, y), OleAt(t++), 1.0);
    track.UpdateCompetitionMarks(start, 7);
    const uint32_t t0 = track.GetPointRef(0).time;
    const std::list<uint32_t> passes{t0, t0 + 40};
    EXPECT_EQ(track.GetCompetitionPassTimes(), passes);

    imgtest::CallRecorder rec(kWorld);
    track.Paint(rec, 252);
    std::vector<GeoPoint> marks;
    for (const auto& c : rec.calls)
        if (c.op == imgtest::PainterCall::PaintPoint) {
            EXPECT_EQ(c.type, CTrackCompetition::kTypeMarker);
            EXPECT_FALSE(c.hasLabel);
            marks.push_back(c.point);
        }
    const std::vector<GeoPoint> expected{Near(0, 105), Near(0, -105)};
    EXPECT_EQ(marks, expected);

    // More time keeps the passes; a new start point finds them again.
    track.UpdateCompetitionMarks(start, 9);
    EXPECT_EQ(track.GetCompetitionPassTimes(), passes);
    track.UpdateCompetitionMarks(Near(0, 300), 9); // the turning point: one pass
    EXPECT_EQ(track.GetCompetitionPassTimes().size(), 1u);
    track.UpdateCompetitionMarks(GeoPoint{0, 0}, 0);
    EXPECT_TRUE(track.GetCompetitionPassTimes().empty());
}

TEST(TrackPaint, PassesNeedToLeaveTheZoneAndTheLaterOfEqualClosestPointsWins)
{
    CTestTrackHost host;
    const GeoPoint start = Near(0, 0);
    // Outside, 30 m, 20 m north, 20 m south (a tie: the later one counts), 40 m, out again;
    // then a second stay in the zone that the track ends in, which counts for nothing.
    const GeoPoint points[] = {North(start, 80), North(start, 30), North(start, 20), North(start, 20, -1),
                               North(start, 40), North(start, 60), North(start, 45)};
    CTrack track(L"t");
    for (int i = 0; i < 7; ++i)
        track.AddPoint(points[i], OleAt(100 * i), 1.0);
    ASSERT_EQ(track.GetPointCount(), 7);
    track.UpdateCompetitionMarks(start, 0);
    const std::list<uint32_t> passes{track.GetPointRef(3).time};
    EXPECT_EQ(track.GetCompetitionPassTimes(), passes);
}

TEST(TrackPaint, SegmentBreaksDoNotClosePasses)
{
    CTestTrackHost host;
    const GeoPoint start = Near(0, 0);
    CTrack track(L"t");
    track.AddPoint(North(start, 30), OleAt(0), 1.0);
    track.StartNewSegment();
    track.AddPoint(North(start, 10), OleAt(1), 1.0);
    track.AddPoint(North(start, 90), OleAt(2), 1.0);
    track.UpdateCompetitionMarks(start, 0);
    const std::list<uint32_t> passes{track.GetPointRef(1).time};
    EXPECT_EQ(track.GetCompetitionPassTimes(), passes);
}
