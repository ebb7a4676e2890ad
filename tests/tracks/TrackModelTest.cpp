/*
 * Builds short tracks from points placed in metres and seconds, then checks what is stored, found,
 * measured and copied. Each test creates its host before any track, because the step that filters
 * new points is set there. Points enter mostly through AddPoint, which may drop them, so the tests
 * compare the points and segment sizes that remain. Indices run through the whole track across
 * segment breaks. Expected distances come from the same geodesy functions, which allows exact or
 * very tight comparisons.
 */
#include "tracks/Track.h"

#include "foundation/Geodesy.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// Flattens the segments in order, which hides the breaks. Tests that care about them also compare
// SegmentSizes.
std::vector<GeoPoint> Points(const CTrack& track)
{
    std::vector<GeoPoint> out;
    for (const auto& segment : track.GetSegments())
        for (const auto& point : segment)
            out.push_back(point.pt);
    return out;
}

std::vector<size_t> SegmentSizes(const CTrack& track)
{
    std::vector<size_t> out;
    for (const auto& segment : track.GetSegments())
        out.push_back(segment.size());
    return out;
}

} // namespace

TEST(TrackRecording, DuplicatesAndPointsCloserThanTheStepAreDropped)
{
    // The first point has no predecessor and is kept in each row, so expectedCount is 2 when the
    // second passes the filter and 1 when it is dropped. With a step of 10, a point at 9 m goes
    // and one at 11 m stays.
    struct Case {
        int step;
        double secondDistance; // metres north of the first point
        int expectedCount;
    } cases[] = {
        {1, 0.0, 1},    // the same position
        {1, 0.5, 1},    // closer than 1 m
        {1, 2.0, 2},
        {10, 9.0, 1},
        {10, 11.0, 2},
        {0, 0.5, 2},    // no step: only exact duplicates go
    };
    for (const Case& c : cases) {
        // A new host for each row, so that no step carries over.
        CTestTrackHost host;
        host.SetStep(c.step);
        CTrack track;
        track.AddPoint(Near(0, 0), OleAt(0), 1.0);
        track.AddPoint(Near(0, c.secondDistance), OleAt(1), 1.0);
        EXPECT_EQ(track.GetPointCount(), c.expectedCount) << "step " << c.step << " distance " << c.secondDistance;
    }
}

TEST(TrackRecording, NewSegmentKeepsEvenAnEqualPoint)
{
    CTestTrackHost host;
    CTrack track;
    track.AddPoint(Near(0, 0), OleAt(0), 1.0);
    track.AddPoint(Near(0, 20), OleAt(1), 1.0);
    track.StartNewSegment();
    // The same position as the point before. Without the new segment it would be dropped as a
    // duplicate.
    track.AddPoint(Near(0, 20), OleAt(2), 1.0);
    EXPECT_EQ(SegmentSizes(track), (std::vector<size_t>{2, 1}));
    EXPECT_EQ(track.GetPointCount(), 3);
    EXPECT_TRUE(track.HasData());
    EXPECT_EQ(track.GetLastPosition(), Near(0, 20));
    // A new-segment flag on an empty track opens no empty segment.
    CTrack fresh;
    fresh.StartNewSegment();
    // The pending break is used up by the first point, leaving one segment of one point.
    fresh.AddPoint(Near(0, 0), OleAt(0), 1.0);
    EXPECT_EQ(SegmentSizes(fresh), (std::vector<size_t>{1}));
}

TEST(TrackRecording, AltitudeIsRoundedToTheNearestMetre)
{
    // Halves round away from zero: 12.5 gives 13 and -5.5 gives -6. Values beyond the 32-bit range
    // stop at its ends instead of wrapping, and -777 marks a point without an altitude.
    struct Case {
        bool valid;
        double metres;
        int32_t expected;
    } cases[] = {{true, 12.5, 13},   {true, 12.49, 12}, {true, -3.7, -4},   {true, -5.49, -5},
                 {true, -5.5, -6},   {true, -0.4, 0},   {true, 0.0, 0},     {false, 55.0, -777},
                 {true, 1e12, INT32_MAX}, {true, -1e12, INT32_MIN}};
    for (const Case& c : cases) {
        CTestTrackHost host;
        CTrack track;
        if (c.valid)
            track.SetAltitude(c.metres);
        else {
            // The value is set before it is cleared, to show that ClearAltitude forgets it: the
            // point gets -777 and not 55.
            track.SetAltitude(c.metres);
            track.ClearAltitude();
        }
        track.AddPoint(Near(0, 0), OleAt(0), 1.0);
        EXPECT_EQ(track.GetPointRef(0).altitude, c.expected) << c.metres;
    }
}

TEST(TrackRecording, TimesAreRoundedToTheNearestSecond)
{
    CTestTrackHost host;
    CTrack track;
    // OLE dates count days, and stored times count seconds from the same epoch. Rounding here
    // removes the small error of the floating-point product, so base is the exact whole second.
    const uint32_t base = static_cast<uint32_t>(std::llround(OleAt(0) * 86400.0));
    track.AddPoint(Near(0, 0), OleAt(0.6), 1.0);
    track.AddPoint(Near(0, 10), OleAt(10.4), 1.0);
    // Cutting off the fraction would give 19 here; rounding gives 20.
    track.AddPoint(Near(0, 20), OleAt(19.9999), 1.0);
    EXPECT_EQ(track.GetPointRef(0).time, base + 1);
    EXPECT_EQ(track.GetPointRef(1).time, base + 10);
    EXPECT_EQ(track.GetPointRef(2).time, base + 20);
    // Dates before the epoch cannot be held and become 0.
    CTrack old;
    // Five days before the epoch would be negative, which the unsigned time cannot express.
    old.AddPoint(Near(0, 0), -5.0, 1.0);
    EXPECT_EQ(old.GetPointRef(0).time, 0u);
}

TEST(TrackRecording, TimeZeroMeansNow)
{
    CTestTrackHost host;
    CTrack track;
    // Reading the clock before and after the call brackets the stored time. The extra second on
    // both sides covers the rounding to whole seconds.
    const double before = CurrentUtcOleDate();
    track.AddPoint(Near(0, 0), 0.0, 1.0);
    const double after = CurrentUtcOleDate();
    const double t = track.GetPointRef(0).time / 86400.0;
    EXPECT_GE(t, before - 1.0 / 86400);
    EXPECT_LE(t, after + 1.0 / 86400);
}

TEST(TrackPoints, AccessInsertAndRemove)
{
    CTestTrackHost host;
    CTrack track;
    // InsertPoint -1 on an empty track goes through AddPoint.
    EXPECT_EQ(track.InsertPoint(-1, Near(0, 0)), 0);
    track.AddPoint(Near(0, 10), OleAt(1), 1.0);
    track.StartNewSegment();
    track.AddPoint(Near(0, 20), OleAt(2), 1.0);
    track.AddPoint(Near(0, 30), OleAt(3), 1.0);
    ASSERT_EQ(SegmentSizes(track), (std::vector<size_t>{2, 2}));

    EXPECT_EQ(track.GetPoint(2), Near(0, 20));
    // GetPoint answers an index outside the track with a default point, while GetPointRef goes to
    // the last point when the index is too high.
    EXPECT_EQ(track.GetPoint(4), GeoPoint());
    EXPECT_EQ(track.GetPoint(-1), GeoPoint());
    EXPECT_EQ(track.GetPointRef(99).pt, Near(0, 30));

    // Inserting before point 2 puts the point into that point's segment, by hand: no time,
    // no altitude.
    EXPECT_EQ(track.InsertPoint(2, Near(5, 15)), 2);
    EXPECT_EQ(SegmentSizes(track), (std::vector<size_t>{2, 3}));
    EXPECT_EQ(track.GetPointRef(2).time, 0u);
    EXPECT_EQ(track.GetPointRef(2).altitude, -777);
    EXPECT_EQ(track.GetPointCount(), 5);
    // Below -1 the insertion is refused and the count stays at 5.
    EXPECT_EQ(track.InsertPoint(-2, Near(1, 1)), -1);
    // At or past the count the point is appended through the filters.
    EXPECT_EQ(track.InsertPoint(5, Near(0, 40)), 5);
    EXPECT_EQ(track.GetPoint(5), Near(0, 40));

    // Takes out the point inserted above and returns its position. An index outside the track
    // returns a default point and removes nothing.
    EXPECT_EQ(track.RemovePoint(2), Near(5, 15));
    EXPECT_EQ(track.GetPointCount(), 5);
    EXPECT_EQ(track.RemovePoint(17), GeoPoint());
    EXPECT_EQ(track.RemovePoint(-1), GeoPoint());
    EXPECT_EQ(track.GetPointCount(), 5);
    EXPECT_EQ(Points(track), (std::vector<GeoPoint>{Near(0, 0), Near(0, 10), Near(0, 20), Near(0, 30), Near(0, 40)}));

    // A track without points still answers GetPointRef harmlessly.
    CTrack empty;
    EXPECT_EQ(empty.GetPointRef(0).pt, GeoPoint());
}

TEST(TrackGeometry, NearestPoint)
{
    CTestTrackHost host;
    CTrack track;
    int distance = 0;
    // Without points there is no index to give, and the distance is the largest int, so any real
    // distance compares as smaller.
    EXPECT_EQ(track.FindNearestPoint(Near(0, 0), distance), -1);
    EXPECT_EQ(distance, INT_MAX);

    track.AddPoint(Near(0, 0), OleAt(0), 1.0);
    track.AddPoint(Near(0, 100), OleAt(1), 1.0);
    track.StartNewSegment();
    track.AddPoint(Near(0, 200), OleAt(2), 1.0);
    // Index 2 is the first point of the second segment: the count goes on across the break.
    EXPECT_EQ(track.FindNearestPoint(Near(0, 190), distance), 2);
    EXPECT_EQ(distance, GetFlatDistance(Near(0, 200), Near(0, 190)));
    // On a tie the first point wins.
    EXPECT_EQ(track.FindNearestPoint(Near(0, 50), distance), 0);
}

TEST(TrackGeometry, NearestSegmentAndDistanceToEnd)
{
    CTestTrackHost host;
    CTrack track;
    // A marker value. On an empty track FindNearestSegment must leave it untouched.
    GeoPoint nearest(7, 7);
    EXPECT_EQ(track.FindNearestSegment(Near(0, 0), nearest), -1);
    EXPECT_EQ(nearest, GeoPoint(7, 7));
    // Preset to -1 so that the 0.0 below proves that GetDistanceToEnd wrote the result even
    // without points.
    double distance = -1;
    EXPECT_EQ(track.GetDistanceToEnd(Near(0, 0), distance, nearest), -1);
    EXPECT_EQ(distance, 0.0);

    // A straight line north: 0, 100, 200, 300 m.
    for (int i = 0; i < 4; ++i)
        track.AddPoint(Near(0, 100.0 * i), OleAt(i), 1.0);

    // Beside the second leg: insert before point 2, nearest is that point.
    EXPECT_EQ(track.FindNearestSegment(Near(30, 150), nearest), 2);
    EXPECT_EQ(nearest, Near(0, 200));
    // Beyond the end: append, nearest is the last point.
    EXPECT_EQ(track.FindNearestSegment(Near(0, 400), nearest), -1);
    EXPECT_EQ(nearest, Near(0, 300));
    // Before the start: insert before the first leg's end.
    EXPECT_EQ(track.FindNearestSegment(Near(0, -50), nearest), 0);
    EXPECT_EQ(nearest, Near(0, 0));

    ASSERT_EQ(track.GetDistanceToEnd(Near(30, 150), distance, nearest), 2);
    // The way to the end first runs straight to point 2, about 58 m, and then along the remaining
    // 100 m leg, about 158 m in all.
    const double expected = GetGreatCircleDistance(Near(0, 200), Near(0, 300)) +
                            GetGreatCircleDistance(Near(30, 150), Near(0, 200));
    EXPECT_NEAR(distance, expected, 1e-6);
    // Three times the first leg only approximates the sum of the real legs, hence the tolerance of
    // half a metre.
    EXPECT_NEAR(track.GetLength(), 3 * GetGreatCircleDistance(Near(0, 0), Near(0, 100)), 0.5);
}

TEST(TrackGeometry, LengthsCountGapsApartAndSkipShortLegsWithAThreshold)
{
    CTestTrackHost host;
    CTrack track;
    track.AddPoint(Near(0, 0), OleAt(0), 1.0);
    track.AddPoint(Near(0, 5), OleAt(1), 1.0);
    track.AddPoint(Near(0, 17), OleAt(2), 1.0);
    track.StartNewSegment();
    track.AddPoint(Near(0, 100), OleAt(3), 1.0);
    double full, partial, fullGaps, partialGaps;
    int segments;
    // With -1 for both ends no range is chosen. The legs of 5 and 12 m make up the full length,
    // and the 83 m across the break are counted apart as a gap.
    track.ComputeLengths(-1, -1, 0.0, full, partial, fullGaps, partialGaps, segments);
    const double a = GetGreatCircleDistance(Near(0, 0), Near(0, 5));
    const double b = GetGreatCircleDistance(Near(0, 5), Near(0, 17));
    const double gap = GetGreatCircleDistance(Near(0, 17), Near(0, 100));
    EXPECT_NEAR(full, a + b, 1e-9);
    EXPECT_NEAR(fullGaps, gap, 1e-9);
    EXPECT_EQ(segments, 2);
    track.ComputeLengths(-1, -1, 10.0, full, partial, fullGaps, partialGaps, segments);
    // The point at 5 m is nearer than the threshold and is passed over, but the next leg is
    // measured from the start. That gives 17 m, where leaving out the short leg alone would give
    // 12.
    EXPECT_NEAR(full, GetGreatCircleDistance(Near(0, 0), Near(0, 17)), 1e-9);
    // From point 1 to point 2 there is only the 12 m leg. The break comes after point 2, so no gap
    // falls into the range.
    track.ComputeLengths(1, 2, 0.0, full, partial, fullGaps, partialGaps, segments);
    EXPECT_NEAR(partial, b, 1e-9);
    EXPECT_NEAR(partialGaps, 0.0, 1e-9);
}

TEST(TrackCopy, CopyPointsForwardAndReversed)
{
    CTestTrackHost host;
    CTrack source;
    source.AddPoint(Near(0, 0), OleAt(0), 1.0);
    source.AddPoint(Near(0, 10), OleAt(1), 1.0);
    source.StartNewSegment();
    source.AddPoint(Near(0, 20), OleAt(2), 1.0);

    CTrack forward;
    // Must come before the copying, since points take the altitude that the destination has when
    // they are added.
    forward.SetAltitude(7.0);
    source.CopyPointsTo(forward);
    EXPECT_EQ(Points(forward), Points(source));
    EXPECT_EQ(SegmentSizes(forward), (std::vector<size_t>{2, 1}));
    // The copies take the destination's altitude and the current time.
    EXPECT_EQ(forward.GetPointRef(0).altitude, 7);
    EXPECT_GT(forward.GetPointRef(0).time, source.GetPointRef(2).time);

    CTrack reversed;
    source.CopyPointsReversedTo(reversed);
    EXPECT_EQ(Points(reversed), (std::vector<GeoPoint>{Near(0, 20), Near(0, 10), Near(0, 0)}));
    // The break stays between the points at 20 and 10 m, so the sizes turn round together with the
    // points.
    EXPECT_EQ(SegmentSizes(reversed), (std::vector<size_t>{1, 2}));

    // The destination's filters apply: a step of 15 m drops the 10 m leg.
    host.SetStep(15);
    CTrack filtered;
    source.CopyPointsTo(filtered);
    EXPECT_EQ(Points(filtered), (std::vector<GeoPoint>{Near(0, 0), Near(0, 20)}));
}

TEST(TrackCopy, CopyConstructionAndAssignmentKeepThePoints)
{
    CTestTrackHost host;
    CTrack source(L"name");
    source.SetAltitude(3.0);
    source.AddPoint(Near(0, 0), OleAt(0), 1.0);
    source.SetStartCursor(0);
    CTrack copy(source);
    EXPECT_EQ(copy.GetName(), L"name");
    EXPECT_EQ(Points(copy), Points(source));
    EXPECT_EQ(copy.GetStartCursor(), 0);
    // The end cursor was not set, and -1 stands for that.
    EXPECT_EQ(copy.GetEndCursor(), -1);
    CTrack assigned;
    assigned = source;
    EXPECT_EQ(Points(assigned), Points(source));
    // The current altitude and last position come along: the next point continues the track.
    assigned.AddPoint(Near(0, 0), OleAt(5), 1.0);
    // The point equals the last position taken over from the source and is dropped as a duplicate.
    // Had that position not been copied, the count would be 2.
    EXPECT_EQ(assigned.GetPointCount(), 1);
    assigned.AddPoint(Near(0, 10), OleAt(6), 1.0);
    EXPECT_EQ(assigned.GetPointRef(1).altitude, 3);
}
