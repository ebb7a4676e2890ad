// The route editor: where each insert mode puts a tapped point, the one-step undo, reversal,
// the rubber-band preview and the part of the route already passed.
#include "tests/tracks/RouteTestSupport.h"
#include "tests/tracks/TrackTestSupport.h"
#include "tracks/RouteEditor.h"

#include <gtest/gtest.h>

using route_test::Line;
using route_test::Lines;
using route_test::Points;

namespace {

const GeoRect kWorld{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
// The points lie in a row, 100 apart in the second argument, so a point such as Near(5, 150) is
// beside the middle of the leg from B to C.
const GeoPoint A = Near(0, 0), B = Near(0, 100), C = Near(0, 200);

// The flag is cleared at the end so that a later IsModified() reports the test's own edits and not
// the building of the route.
void MakeABC(CRouteEditor& editor)
{
    for (const GeoPoint& p : {A, B, C})
        editor.AppendPoint(p);
    editor.SetModified(false);
}

} // namespace

TEST(RouteEditor, StartsEmptyAndUnmodified)
{
    CRouteEditor editor;
    EXPECT_EQ(editor.GetRoute().GetName(), L"Current route");
    EXPECT_EQ(editor.GetMode(), 0);
    EXPECT_FALSE(editor.IsModified());
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_EQ(editor.InsertPoint(A), -1); // no mode, no insert
    EXPECT_EQ(editor.GetPointCount(), 0);
    // With mode 0 the cursor is refused as well. In the next test, where a mode is set, the same
    // call returns true.
    EXPECT_FALSE(editor.SetCursor(A));
}

// Mode 1 looks for the place anew at each tap, while modes 2 and 3 keep the one found when the
// mode was set. Near B-C that is index 2. In mode 2, X goes to 2 and then Y to 2 again, giving A,
// B, Y, X, C. In mode 3 the place moves on behind each tap, so Y goes to 3. Beyond the end both
// modes append in the order of the taps.
TEST(RouteEditor, InsertModesPlaceTapsWhereTheirNamesSay)
{
    CTestTrackHost host;
    const GeoPoint nearBC = Near(5, 150), X = Near(3, 130), Y = Near(3, 170);
    const GeoPoint beyond = Near(0, 400), P = Near(0, 300), Q = Near(0, 350);
    struct Case {
        const char* what;
        int mode;
        // Where the mode is chosen. It decides the place for modes 2 and 3; the mode 1 cases leave
        // it at the default because each tap finds its own leg.
        GeoPoint startAt;
        std::vector<GeoPoint> taps;
        std::vector<GeoPoint> expected;
    } cases[] = {
        {"nearest leg", 1, {}, {nearBC}, {A, B, nearBC, C}},
        {"beyond the end appends", 1, {}, {beyond}, {A, B, C, beyond}},
        {"backwards: each before the last one", 2, nearBC, {X, Y}, {A, B, Y, X, C}},
        {"forwards: each after the last one", 3, nearBC, {X, Y}, {A, B, X, Y, C}},
        {"forwards from beyond the end", 3, beyond, {P, Q}, {A, B, C, P, Q}},
        {"backwards from beyond the end", 2, beyond, {P, Q}, {A, B, C, P, Q}},
    };
    for (const Case& c : cases) {
        CRouteEditor editor;
        MakeABC(editor);
        editor.SetMode(c.mode, c.startAt);
        EXPECT_TRUE(editor.SetCursor(c.startAt));
        // The result is the index of the new point; a negative one would mean that the tap was
        // dropped.
        for (const GeoPoint& t : c.taps)
            EXPECT_GE(editor.InsertPoint(t), 0) << c.what;
        EXPECT_EQ(Points(editor.GetRoute()), c.expected) << c.what;
        EXPECT_TRUE(editor.IsModified()) << c.what;
    }
}

// The start cursor is the point before the insertion place and the end cursor the point after it,
// so beside B-C they are 1 and 2. A start cursor of -1 means that no point comes before.
TEST(RouteEditor, ModesFixTheInsertionPlaceInTheCursors)
{
    CRouteEditor editor;
    MakeABC(editor);
    editor.SetMode(2, Near(5, 150));
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), 1);
    EXPECT_EQ(editor.GetRoute().GetEndCursor(), 2);
    editor.SetMode(3, Near(5, 50));
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), 0);
    EXPECT_EQ(editor.GetRoute().GetEndCursor(), 1);
    editor.SetMode(3, Near(0, -100)); // before the first point: nearest is the first
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), -1);
    // Mode 1 holds no fixed place, so both cursors left over from mode 3 must be cleared.
    editor.SetMode(1, A);
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), -1);
    EXPECT_EQ(editor.GetRoute().GetEndCursor(), -1);
}

TEST(RouteEditor, UndoTakesBackOneInsertOrOneErase)
{
    CTestTrackHost host;
    CRouteEditor editor;
    MakeABC(editor);
    editor.SetMode(1, {});
    const GeoPoint X = Near(5, 150);
    ASSERT_EQ(editor.InsertPoint(X), 2);
    ASSERT_TRUE(editor.CanUndo());
    // One step is all that is kept: after this call CanUndo() is false, and a further Undo() must
    // leave the route alone.
    editor.Undo();
    EXPECT_EQ(Points(editor.GetRoute()), (std::vector<GeoPoint>{A, B, C}));
    EXPECT_FALSE(editor.CanUndo());
    editor.Undo(); // nothing left to undo
    EXPECT_EQ(editor.GetPointCount(), 3);

    editor.ErasePoint(1);
    EXPECT_EQ(Points(editor.GetRoute()), (std::vector<GeoPoint>{A, C}));
    // Undoing an erase needs both the point and its index: B has to return between A and C.
    editor.Undo();
    EXPECT_EQ(Points(editor.GetRoute()), (std::vector<GeoPoint>{A, B, C}));

    // Erasing the last point and undoing puts it back at the end.
    editor.ErasePoint(2);
    // Two points are left and the index to restore is 2, equal to the count, so undo has to accept
    // a place just past the last point.
    editor.Undo();
    EXPECT_EQ(Points(editor.GetRoute()), (std::vector<GeoPoint>{A, B, C}));
}

TEST(RouteEditor, ATapOnTheLastPointIsDroppedAndUndoKeepsThatPoint)
{
    CTestTrackHost host;
    CRouteEditor editor;
    MakeABC(editor);
    editor.SetMode(1, {});
    ASSERT_EQ(editor.InsertPoint(Near(5, 150)), 2);
    // A second tap right on C appends nothing: C is not the new point that undo would take.
    EXPECT_EQ(editor.InsertPoint(C), -1);
    EXPECT_EQ(editor.GetPointCount(), 4);
    // The dropped tap left the earlier step in place, so this takes back the point at index 2 and
    // the count goes from 4 to 3.
    editor.Undo();
    EXPECT_EQ(Points(editor.GetRoute()), (std::vector<GeoPoint>{A, B, C}));
}

TEST(RouteEditor, ReverseTurnsTheRouteAndResetsItsCursors)
{
    CTestTrackHost host;
    CRouteEditor editor;
    MakeABC(editor);
    editor.SetMode(3, Near(5, 150));
    // The cursors are indices into the old order. Kept as they were, 1 and 2 would now stand for
    // the leg from B to A instead of the one from B to C.
    editor.Reverse();
    EXPECT_EQ(Points(editor.GetRoute()), (std::vector<GeoPoint>{C, B, A}));
    EXPECT_EQ(editor.GetRoute().GetName(), L"Current route");
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), -1);
    EXPECT_EQ(editor.GetRoute().GetEndCursor(), -1);
    EXPECT_TRUE(editor.IsModified());

    // Reset empties the route but leaves the mode and the modified flag as they are.
    editor.Reset();
    EXPECT_EQ(editor.GetPointCount(), 0);
    EXPECT_TRUE(editor.IsModified()); // the flag is the caller's business
    EXPECT_EQ(editor.GetMode(), 3);
}

// In modes 2 and 3 the neighbours come from the fixed place and not from the cursor's position. In
// the third case the cursor is beside B-C, yet the line ends at A, because the mode was chosen
// before the first point.
TEST(RouteEditor, PreviewRunsFromTheNeighbourBeforeThroughTheCursorToTheOneAfter)
{
    CTestTrackHost host;
    const GeoPoint mid = Near(5, 150), beyond = Near(0, 300), before = Near(0, -50);
    struct Case {
        const char* what;
        int mode;
        GeoPoint at; // where the mode was chosen
        std::vector<GeoPoint> expected;
    } cases[] = {
        {"nearest leg", 1, {}, {B, mid, C}},
        {"cursor in the middle", 2, mid, {B, mid, C}},
        {"cursor at the first point", 3, before, {mid, A}},
    };
    for (const Case& c : cases) {
        CRouteEditor editor;
        MakeABC(editor);
        editor.SetMode(c.mode, c.at);
        imgtest::CallRecorder rec(kWorld);
        editor.PaintInsertPreview(rec, mid);
        const std::vector<Line> expected{{247, c.expected}};
        EXPECT_EQ(Lines(rec), expected) << c.what;
    }
    {
        CRouteEditor editor;
        MakeABC(editor);
        editor.SetMode(1, {});
        imgtest::CallRecorder rec(kWorld);
        editor.PaintInsertPreview(rec, beyond);
        EXPECT_EQ(Lines(rec), (std::vector<Line>{{247, {C, beyond}}}));
    }
    // An empty route has no neighbour, and a cursor left past the end by erasing points
    // means the end: neither draws a line from the zero point.
    {
        CRouteEditor editor;
        editor.SetMode(1, {});
        imgtest::CallRecorder rec(kWorld);
        editor.PaintInsertPreview(rec, mid);
        EXPECT_EQ(Lines(rec), (std::vector<Line>{{247, {mid}}}));
    }
    {
        CRouteEditor editor;
        MakeABC(editor);
        editor.SetMode(2, mid); // insertion index 2
        // Erased from the back, so that index 1 still means B in the second call. One point is
        // left while the insertion index is still 2.
        editor.ErasePoint(2);
        editor.ErasePoint(1);
        imgtest::CallRecorder rec(kWorld);
        editor.PaintInsertPreview(rec, mid);
        EXPECT_EQ(Lines(rec), (std::vector<Line>{{247, {A, mid}}}));
        // The stale index is brought down to the count, so the tap lands where the preview showed
        // it.
        EXPECT_EQ(editor.InsertPoint(mid), 1);
        EXPECT_EQ(Points(editor.GetRoute()), (std::vector<GeoPoint>{A, mid}));
    }
}

TEST(RouteEditor, RemainingDistanceMarksThePassedPartOnlyWhileNotEditing)
{
    CTestTrackHost host;
    CRouteEditor editor;
    MakeABC(editor);
    double distance = 0;
    GeoPoint next;
    // The position is beside B-C, so the next point is C, index 2. No leg follows C, so the whole
    // distance is the direct one to it.
    EXPECT_EQ(editor.GetRemainingDistance(Near(10, 150), distance, next), 2);
    EXPECT_EQ(next, C);
    EXPECT_NEAR(distance, GetGreatCircleDistance(Near(10, 150), C), 0.01);
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), 2);
    EXPECT_EQ(editor.GetRoute().GetEndCursor(), -1);

    // Equal cursors, 0 and 0, mark no part of the route, while a start cursor of -1 marks all of
    // it.
    editor.SelectNothing();
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), 0);
    EXPECT_EQ(editor.GetRoute().GetEndCursor(), 0);
    editor.SelectWholeRoute();
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), -1);

    // While a mode is set, the cursors hold the insertion place. Neither call below may move them,
    // or the next tap would go into another leg.
    editor.SetMode(3, Near(5, 50));
    editor.GetRemainingDistance(Near(10, 150), distance, next);
    editor.SelectNothing();
    EXPECT_EQ(editor.GetRoute().GetStartCursor(), 0); // still the insertion place
    EXPECT_EQ(editor.GetRoute().GetEndCursor(), 1);
}
