// Track statistics against tracks worked out by hand: lengths with and without smoothing,
// gaps between segments, the part between the cursors, elevation differences, times, and the
// text of every section.
#include "tracks/Track.h"
#include "tracks/TrackStatistics.h"

#include "foundation/FormatSettings.h"
#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/TranslationDictionary.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// One point of a hand-made track: metres north of the origin, altitude, seconds after the
// start; a new segment begins where `newSegment` is set.
struct P {
    double north;
    int altitude = CTrack::kNoAltitude;
    bool newSegment = false;
};

// Points one second apart starting 2026-06-01 12:00:00 UTC, so that no jump starts a segment
// by itself.
void Fill(CTrack& track, std::initializer_list<P> points)
{
    int second = 0;
    for (const P& p : points) {
        if (p.newSegment)
            track.StartNewSegment();
        if (p.altitude == CTrack::kNoAltitude)
            track.ClearAltitude();
        else
            track.SetAltitude(p.altitude);
        track.AddPoint(Near(0, p.north), OleAt(second++), 1.0);
    }
}

struct Elevation {
    int fullUp, partialUp, fullDown, partialDown, fullGapUp, partialGapUp, fullGapDown, partialGapDown, segments;
};

Elevation ElevationOf(const CTrack& track, int s, int e, int threshold)
{
    Elevation r{};
    track.ComputeElevation(s, e, threshold, r.fullUp, r.partialUp, r.fullDown, r.partialDown, r.fullGapUp,
                           r.partialGapUp, r.fullGapDown, r.partialGapDown, r.segments);
    return r;
}

class TrackStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { GetFormatSettings().MetricSystem.Set(MetricSystemMetric); }
    void TearDown() override { DestroyTranslationDictionary(GetTranslationDictionary()); }

    CTestTrackHost host_;
    CTimeZone utc_{"UTC"};
};

} // namespace

TEST_F(TrackStatisticsTest, ShortLegsAreSmoothedAwayButSegmentEndsAndCursorsCount)
{
    // A-B-C with legs of 5 m and 12 m.
    CTrack track;
    Fill(track, {{0}, {5}, {17}});
    const double ab = GetGreatCircleDistance(Near(0, 0), Near(0, 5));
    const double bc = GetGreatCircleDistance(Near(0, 5), Near(0, 17));
    const double ac = GetGreatCircleDistance(Near(0, 0), Near(0, 17));

    double full, partial, fullGaps, partialGaps;
    int segments;
    track.ComputeLengths(-1, -1, 0.0, full, partial, fullGaps, partialGaps, segments);
    EXPECT_NEAR(full, 17.0, 0.05);
    EXPECT_DOUBLE_EQ(full, ab + bc);
    EXPECT_DOUBLE_EQ(track.GetLength(), full);
    // Smoothed: B is passed over, C (the end of the segment) counts from A directly.
    track.ComputeLengths(-1, -1, 10.0, full, partial, fullGaps, partialGaps, segments);
    EXPECT_DOUBLE_EQ(full, ac);
    // A cursor at B keeps B even when smoothing.
    track.ComputeLengths(1, -1, 10.0, full, partial, fullGaps, partialGaps, segments);
    EXPECT_DOUBLE_EQ(full, ab + bc);
    EXPECT_DOUBLE_EQ(partial, bc);
    // Start cursor 1, end cursor 2: the part is the leg B-C alone.
    track.ComputeLengths(1, 2, 0.0, full, partial, fullGaps, partialGaps, segments);
    EXPECT_DOUBLE_EQ(partial, bc);
    EXPECT_DOUBLE_EQ(full, ab + bc);
    EXPECT_EQ(segments, 1);
}

TEST_F(TrackStatisticsTest, ElevationDifferencesRawAndSmoothed)
{
    struct Case {
        const char* what;
        std::vector<int> altitudes; // one segment
        int s, e, threshold;
        int fullUp, fullDown, partialUp, partialDown;
    } cases[] = {
        {"raw", {100, 110, 105, 140}, -1, -1, 0, 45, -5, 45, -5},
        // 110 and 105 are within 30 m of 100 and not at the end: up 40 from 100 to 140.
        {"smoothed", {100, 110, 105, 140}, -1, -1, 30, 40, 0, 40, 0},
        // The part after point 1 (points 2 and 3) holds -5 and +35.
        {"partial", {100, 110, 105, 140}, 1, -1, 0, 45, -5, 35, -5},
        // A cursor keeps its point while smoothing: 100 -> 110 (cursor) -> 140.
        {"cursor kept", {100, 110, 105, 140}, 1, 3, 30, 40, 0, 30, 0},
        // The last point of a segment always counts, even a small step.
        {"last point", {100, 140, 150}, -1, -1, 30, 50, 0, 50, 0},
        {"one point", {100}, -1, -1, 0, 0, 0, 0, 0},
        // Unknown altitudes are passed over, not taken as -777 m: 100 .. 120 is 20 m up.
        {"unknown altitude", {100, CTrack::kNoAltitude, 120, CTrack::kNoAltitude}, -1, -1, 0, 20, 0, 20, 0},
        {"no altitude at all", {CTrack::kNoAltitude, CTrack::kNoAltitude}, -1, -1, 0, 0, 0, 0, 0},
        // Altitudes at the ends of what a point holds add up without overflowing.
        {"extremes", {INT_MAX, INT_MIN + 1, INT_MAX}, -1, -1, 0, INT_MAX, INT_MIN, INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTrack track;
        int north = 0;
        for (int altitude : c.altitudes) {
            if (altitude == CTrack::kNoAltitude)
                track.ClearAltitude();
            else
                track.SetAltitude(altitude);
            track.AddPoint(Near(0, north), OleAt(north), 1.0);
            north += 20;
        }
        const Elevation r = ElevationOf(track, c.s, c.e, c.threshold);
        EXPECT_EQ(r.fullUp, c.fullUp);
        EXPECT_EQ(r.fullDown, c.fullDown);
        EXPECT_EQ(r.partialUp, c.partialUp);
        EXPECT_EQ(r.partialDown, c.partialDown);
        EXPECT_EQ(r.fullGapUp, 0);
        EXPECT_EQ(r.fullGapDown, 0);
        EXPECT_EQ(r.segments, 1);
    }
}

TEST_F(TrackStatisticsTest, DistancesAndClimbsBetweenSegmentsAreGaps)
{
    // Segment 1: 0 m (100 m high) -> 10 m (110 m); segment 2: 40 m (90 m) -> 60 m (95 m).
    CTrack track;
    Fill(track, {{0, 100}, {10, 110}, {40, 90, true}, {60, 95}});
    ASSERT_EQ(track.GetSegments().size(), 2u);
    const double leg1 = GetGreatCircleDistance(Near(0, 0), Near(0, 10));
    const double gap = GetGreatCircleDistance(Near(0, 10), Near(0, 40));
    const double leg2 = GetGreatCircleDistance(Near(0, 40), Near(0, 60));

    double full, partial, fullGaps, partialGaps;
    int segments;
    track.ComputeLengths(-1, -1, 0.0, full, partial, fullGaps, partialGaps, segments);
    EXPECT_DOUBLE_EQ(full, leg1 + leg2);
    EXPECT_DOUBLE_EQ(fullGaps, gap);
    EXPECT_EQ(segments, 2);
    // The gap belongs to the part when the first point of the second segment does.
    track.ComputeLengths(1, 2, 0.0, full, partial, fullGaps, partialGaps, segments);
    EXPECT_DOUBLE_EQ(partial, 0.0);
    EXPECT_DOUBLE_EQ(partialGaps, gap);
    track.ComputeLengths(2, -1, 0.0, full, partial, fullGaps, partialGaps, segments);
    EXPECT_DOUBLE_EQ(partial, leg2);
    EXPECT_DOUBLE_EQ(partialGaps, 0.0);
    EXPECT_DOUBLE_EQ(fullGaps, gap);

    Elevation r = ElevationOf(track, -1, -1, 0);
    EXPECT_EQ(r.fullUp, 15);
    EXPECT_EQ(r.fullDown, 0);
    EXPECT_EQ(r.fullGapUp, 0);
    EXPECT_EQ(r.fullGapDown, -20);
    EXPECT_EQ(r.segments, 2);
    r = ElevationOf(track, 1, 2, 0);
    EXPECT_EQ(r.partialUp, 0);
    EXPECT_EQ(r.partialGapDown, -20);
    EXPECT_EQ(r.fullGapDown, -20);

    // A second segment that starts without altitude closes the gap at its first known one.
    CTrack late;
    Fill(late, {{0, 100}, {10, 110}, {40, CTrack::kNoAltitude, true}, {60, 130}});
    r = ElevationOf(late, -1, -1, 0);
    EXPECT_EQ(r.fullUp, 10);
    EXPECT_EQ(r.fullGapUp, 20);
}

TEST_F(TrackStatisticsTest, TimesOfTheEndsAndOfTheCursors)
{
    CTrack track;
    Fill(track, {{0}, {10}, {20}, {30}, {40, CTrack::kNoAltitude, true}});
    const uint32_t t0 = track.GetSegments().front().front().time;
    ASSERT_GT(t0, 0u);
    struct Case {
        int s, e;
        uint32_t first, last, atS, atE;
    } cases[] = {
        {-1, -1, t0, t0 + 4, t0, t0 + 4},
        {1, 3, t0, t0 + 4, t0 + 1, t0 + 3},
        // An open end of the range is the first or the last point.
        {2, -1, t0, t0 + 4, t0 + 2, t0 + 4},
        {-1, 2, t0, t0 + 4, t0, t0 + 2},
        // The cursor crosses into the second segment.
        {0, 4, t0, t0 + 4, t0, t0 + 4},
        // A cursor past the end names no point.
        {1, 9, t0, t0 + 4, t0 + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << ".." << c.e);
        uint32_t first = 1, last = 1, atS = 1, atE = 1;
        track.ComputeTimes(c.s, c.e, first, last, atS, atE);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(atS, c.atS);
        EXPECT_EQ(atE, c.atE);
    }
}

TEST_F(TrackStatisticsTest, SectionTextsOfATrackWithCursors)
{
    // Two segments: 0 -> 5 -> 17 m (100, 110, 105 m high), then 60 -> 160 m (140, 150 m).
    CTrack track(L"Morning walk");
    Fill(track, {{0, 100}, {5, 110}, {17, 105}, {60, 140, true}, {160, 150}});
    ASSERT_EQ(track.GetPointCount(), 5);
    track.SetStartCursor(1);
    track.SetEndCursor(3);

    EXPECT_EQ(track.GetStatisticsSectionCount(), 7);
    EXPECT_EQ(track.GetStatisticsSection(0), L"Name: Morning walk");
    EXPECT_EQ(track.GetStatisticsSection(1), L"Point count: 5");
    // Raw: 5 + 12 + 100 m; the part holds 5 -> 17 (12 m) and the gap 17 -> 60 (43 m).
    EXPECT_EQ(track.GetStatisticsSection(2), L"-- Raw lengths --\n"
                                             L"Full: 117m, Gaps: 43.0m\n"
                                             L"Partial: 12.0m, Gaps: 43.0m\n"
                                             L"Segment count: 2\n");
    // Smoothed the same: the short leg ends at the cursor.
    EXPECT_EQ(track.GetStatisticsSection(3), L"-- Smoothed lengths (10m)  --\n"
                                             L"Full: 117m\n"
                                             L"Partial: 12.0m\n");
    EXPECT_EQ(track.GetStatisticsSection(4), L"-- Times --\n"
                                             L"Start time: 2026-06-01 12:00:00\n"
                                             L"End time: 2026-06-01 12:00:04\n"
                                             L"Duration: 00:00:04\n"
                                             L"Start cursor: 1\n"
                                             L"End cursor: 3\n"
                                             L"Partial Start time: 2026-06-01 12:00:01\n"
                                             L"Partial End time: 2026-06-01 12:00:03\n"
                                             L"Partial Duration: 00:00:02\n");
    // Raw: +10, -5, gap +35, +10; the part (points 2 and 3): -5 and the gap +35.
    // (Descents are printed by the altitude formatter, whatever its rounding of negatives.)
    const std::wstring down5 = FormatAltitude(-5);
    EXPECT_EQ(track.GetStatisticsSection(5), L"-- Elevation differences --\n"
                                             L"Full: 20m, " + down5 + L"\n"
                                             L" Gaps: 35m, 0m\n"
                                             L"Partial: 0m, " + down5 + L"\n"
                                             L" Gaps: 35m, 0m\n");
    // Smoothed by 30 m: 110 is the start cursor and 105 the end of the segment, both kept.
    EXPECT_EQ(track.GetStatisticsSection(6), L"-- Elevation differences, smoothed (30m) --\n"
                                             L"Full: 20m, " + down5 + L"\n"
                                             L"Partial: 0m, " + down5 + L"\n");
    EXPECT_EQ(track.GetStatisticsSection(7), L"");
    EXPECT_EQ(track.GetStatisticsSection(-1), L"");

    // The information text: every section followed by " \n".
    std::wstring expected;
    for (int i = 0; i < 7; ++i)
        expected += track.GetStatisticsSection(i) + L" \n";
    EXPECT_EQ(GetTrackStatisticsText(track), expected);
}

TEST_F(TrackStatisticsTest, AnEmptyTrackAndOneWithoutCursors)
{
    const CTrack empty;
    EXPECT_EQ(empty.GetStatisticsSection(1), L"Point count: 0");
    // No segment: no gap lines.
    EXPECT_EQ(empty.GetStatisticsSection(2), L"-- Raw lengths --\nFull: 0.0m\nPartial: 0.0m\nSegment count: 0\n");
    EXPECT_EQ(empty.GetStatisticsSection(4), L"-- Times --\n"
                                             L"Start time: 1899-12-30 00:00:00\n"
                                             L"End time: 1899-12-30 00:00:00\n"
                                             L"Duration: 00:00:00\n");
    EXPECT_EQ(empty.GetStatisticsSection(5), L"-- Elevation differences --\nFull: 0m, 0m\nPartial: 0m, 0m\n");

    // Both cursors -1: the times without cursor lines; the part is the whole track.
    CTrack track;
    Fill(track, {{0, 100}, {50, 90}});
    EXPECT_EQ(track.GetStatisticsSection(4), L"-- Times --\n"
                                             L"Start time: 2026-06-01 12:00:00\n"
                                             L"End time: 2026-06-01 12:00:01\n"
                                             L"Duration: 00:00:01\n");
    const std::wstring down10 = FormatAltitude(-10);
    EXPECT_EQ(track.GetStatisticsSection(5), L"-- Elevation differences --\n"
                                             L"Full: 0m, " + down10 + L"\n"
                                             L" Gaps: 0m, 0m\n"
                                             L"Partial: 0m, " + down10 + L"\n"
                                             L" Gaps: 0m, 0m\n");

    // Only a start cursor: the part runs to the last point, not to a time of 0.
    track.SetStartCursor(0);
    const std::wstring times = track.GetStatisticsSection(4);
    EXPECT_NE(times.find(L"End cursor: -1\nPartial Start time: 2026-06-01 12:00:00\n"
                         L"Partial End time: 2026-06-01 12:00:01\nPartial Duration: 00:00:01\n"),
              std::wstring::npos)
        << times;

    // Times running backwards (a point placed by hand has time 0) give a signed duration.
    track.GetPointRef(1).time = track.GetPointRef(0).time - 90;
    EXPECT_NE(track.GetStatisticsSection(4).find(L"Duration: -00:01:30\n"), std::wstring::npos);
}

TEST_F(TrackStatisticsTest, WordsAreTranslatedButTheFramesAreNot)
{
    CTranslationDictionary** holder = GetTranslationDictionary();
    CreateTranslationDictionary(holder);
    (*holder)->Set(L"Raw lengths", L"Rohe Längen");
    (*holder)->Set(L"Full", L"Gesamt");
    (*holder)->Set(L"Smoothed lengths (10m) ", L"Geglättet (10 m) ");
    (*holder)->Set(L"Segment count", L"Segmente");
    CTrack track;
    Fill(track, {{0}, {5}});
    const std::wstring raw = track.GetStatisticsSection(2);
    EXPECT_EQ(raw.substr(0, raw.find(L'\n')), L"-- Rohe Längen --");
    EXPECT_NE(raw.find(L"\nGesamt: 5.0m, Gaps: 0.0m\n"), std::wstring::npos) << raw;
    EXPECT_NE(raw.find(L"\nSegmente: 1\n"), std::wstring::npos) << raw;
    const std::wstring smoothed = track.GetStatisticsSection(3);
    EXPECT_EQ(smoothed.substr(0, smoothed.find(L'\n')), L"-- Geglättet (10 m)  --");
}
