/*
 * Checks how the painter keeps its map centre and scale, and how it converts between map units and
 * screen pixels. Most tests put a centre or scale into the settings, let InitPainter read and
 * correct it, and start a pass with BeginPass. A new centre is only pending until the next
 * BeginPass, so tests that move the map start another pass before they look at the result.
 * Scrolling, zooming, rotation and GPS following are all observed through the centre and the two
 * transforms.
 */
#include "tests/display/DisplayTestSupport.h"

#include <cmath>
#include <vector>

using namespace display_test;

namespace {

// A full circle is 2^30 units, so 180 degrees is 0x20000000 and the latitude limit 0xD800000 is
// 75.9375 degrees. The cast cuts the fraction off.
constexpr int32_t Deg(double d) { return static_cast<int32_t>(d * 2982616.177777778); }

class MapView : public PainterTest {};

TEST_F(MapView, SetCenterClampsLatitudeAndLongitudeAndTakesEffectAtTheNextPass)
{
    InitPainter();
    painter->SetCenter(GeoPoint(Deg(190), Deg(80)), false);
    EXPECT_EQ(painter->GetCenter(), GeoPoint(0, 0)) << "the new centre waits for the next pass";
    BeginPass(240, 320);
    EXPECT_EQ(painter->GetCenter(), GeoPoint(0x20000000, 0xD800000));
    EXPECT_EQ(StoredCenter(), GeoPoint(0x20000000, 0xD800000));
}

// One coordinate out of range halves both: latitude 100 becomes 50, and longitude 20 becomes 10
// although it was valid.
TEST_F(MapView, InitHalvesAStoredCentreOutOfRangeAndWritesItBack)
{
    PutCenter(GeoPoint(Deg(20), Deg(100)));
    InitPainter();
    EXPECT_EQ(painter->GetCenter(), GeoPoint(Deg(20) >> 1, Deg(100) >> 1));
    EXPECT_EQ(StoredCenter(), GeoPoint(Deg(20) >> 1, Deg(100) >> 1));
}

// Latitude 89.999 is clamped, not halved as in the test before, and the longitude stays at 10
// degrees.
TEST_F(MapView, InitClampsAStoredCentreNearThePoleSoNothingDividesByZero)
{
    PutCenter(GeoPoint(Deg(10), Deg(89.999)));
    InitPainter();
    EXPECT_EQ(painter->GetCenter(), GeoPoint(Deg(10), 0xD800000));
    EXPECT_EQ(StoredCenter().lat, 0xD800000);
    BeginPass(240, 320);
    EXPECT_GT(painter->GetScale(), 0.0);
    GeoPoint g = painter->ScreenToGeo(Point{0, 0});
    EXPECT_LT(g.lon, Deg(10));
}

TEST_F(MapView, InitKeepsScaleDWithinItsRange)
{
    PutScale(100);
    InitPainter();
    EXPECT_EQ(painter->GetScaleD(), 256);
    EXPECT_EQ(StoredScale(), 256);
    PutScale(90000000);
    InitPainter();
    EXPECT_EQ(painter->GetScaleD(), 25600000);
}

TEST_F(MapView, ZoomStopsAtItsLimitsWithoutARedrawThere)
{
    Surface window(240, 320);
    PutScale(300);
    InitPainter(&window);
    // Painting clears the invalid area, so a later HasInvalid tells whether the zoom in between
    // asked for a redraw.
    auto validate = [&] {
        Rect r;
        window.BeginPaint(&r).reset();
        ASSERT_FALSE(window.HasInvalid());
    };
    validate();
    painter->ZoomIn();
    EXPECT_EQ(painter->GetScaleD(), 256);
    EXPECT_EQ(StoredScale(), 256);
    EXPECT_TRUE(window.HasInvalid());
    validate();
    // The scale already stands at 256, so nothing changes and the window must stay valid.
    painter->ZoomIn();
    EXPECT_EQ(painter->GetScaleD(), 256);
    EXPECT_FALSE(window.HasInvalid());

    PutScale(20000000);
    InitPainter(&window);
    painter->ZoomOut();
    EXPECT_EQ(painter->GetScaleD(), 25600000);
    validate();
    painter->ZoomOut();
    EXPECT_FALSE(window.HasInvalid());
}

TEST_F(MapView, SetScaleClampsToTheRangeAndGetScaleIsItsInverse)
{
    InitPainter();
    BeginPass(240, 320);
    painter->SetScale(1e12);
    EXPECT_EQ(painter->GetScaleD(), 25600000);
    painter->SetScale(100.0 / 25.6 / 100.0); // maps to 100 at the equator
    EXPECT_EQ(painter->GetScaleD(), 256);
    painter->SetScale(-5.0);
    EXPECT_EQ(painter->GetScaleD(), 256);
    // Not a number must not get into the scale: comparisons with NaN are false, so it could slip
    // past a plain range check.
    painter->SetScale(std::nan(""));
    EXPECT_EQ(painter->GetScaleD(), 256);
    painter->SetScale(10.0);
    // Brings the cached view up to date with the new scale without starting a pass, so GetScale
    // can be compared with what was set.
    painter->UpdateViewCache();
    EXPECT_NEAR(painter->GetScale(), 10.0, 0.01);
}

// Steps come 100 ms apart on a fake clock and grow threefold, from 1 up to 27 pixels. After a
// reversal the second step is already 3, where a fresh start gives 1 twice. A gap of 500 ms starts
// again at 1.
TEST_F(MapView, CursorStepsAccelerateOnRepeatsAndRestartOnReverseOrPause)
{
    uint32_t now = 1000;
    painter->SetTickSource([&] { return now; });
    InitPainter();
    std::vector<int> steps;
    for (int i = 0; i < 10; ++i, now += 100)
        steps.push_back(painter->AccelerateCursorStep(Point{30, 0}).x);
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 3, 3, 9, 9, 9, 9, 27, 27}));
    // A reversal clears the repeats, and the step itself counts as the first repeat.
    EXPECT_EQ(painter->AccelerateCursorStep(Point{-30, 0}).x, -1) << "reverse";
    now += 100;
    EXPECT_EQ(painter->AccelerateCursorStep(Point{-30, 0}).x, -3);
    now += 500;
    EXPECT_EQ(painter->AccelerateCursorStep(Point{-30, 0}).x, -1) << "pause";
}

// With following switched on, a manual move (true) sets a hold of 60, and GPS positions (false)
// are dropped until CountDownFollowHold has run 60 times. With following switched off, a manual
// move sets no hold and the next GPS position is taken at once.
TEST_F(MapView, FollowHoldKeepsGpsFollowingOffAfterAManualMove)
{
    InitPainter();
    BeginPass(240, 320);
    options[CGDIPainter::kOptionFollowCursor] = true;
    painter->SetCenter(GeoPoint(Deg(10), Deg(50)), true);
    EXPECT_EQ(painter->GetFollowHold(), 60);
    painter->SetCenter(GeoPoint(Deg(11), Deg(51)), false); // GPS: ignored
    BeginPass(240, 320);
    EXPECT_EQ(painter->GetCenter(), GeoPoint(Deg(10), Deg(50)));
    for (int i = 0; i < 60; ++i)
        painter->CountDownFollowHold();
    painter->SetCenter(GeoPoint(Deg(11), Deg(51)), false);
    BeginPass(240, 320);
    EXPECT_EQ(painter->GetCenter(), GeoPoint(Deg(11), Deg(51)));

    options[CGDIPainter::kOptionFollowCursor] = false;
    painter->SetCenter(GeoPoint(Deg(12), Deg(52)), true);
    EXPECT_EQ(painter->GetFollowHold(), 0);
    painter->SetCenter(GeoPoint(Deg(13), Deg(53)), false);
    BeginPass(240, 320);
    EXPECT_EQ(painter->GetCenter(), GeoPoint(Deg(13), Deg(53)));
}

TEST_F(MapView, TransformsFollowTheFormulasAndClampFarPoints)
{
    PutCenter(GeoPoint(Deg(10), Deg(50)));
    PutScale(1000);
    InitPainter();
    BeginPass(240, 320);
    EXPECT_EQ(painter->GetScreenCenter(), (Point{120, 160}));
    EXPECT_EQ(painter->GeoToScreen(GeoPoint(Deg(10), Deg(50))), (Point{120, 160}));
    // 1000 / 40 = 25 units per pixel north-south.
    EXPECT_EQ(painter->GeoToScreen(GeoPoint(Deg(10), Deg(50) - 2500)), (Point{120, 260}));
    // 200,000,000 units east would be millions of pixels away, so x stops at the limit of
    // 1,000,000.
    const Point far = painter->GeoToScreen(GeoPoint(Deg(10) + 2000000 * 100, Deg(50)));
    EXPECT_EQ(far.x, 1000000);

    // Both directions round, so a round trip may be off by one pixel.
    for (Point q : {Point{0, 0}, Point{239, 319}, Point{17, 200}}) {
        const Point back = painter->GeoToScreen(painter->ScreenToGeo(q));
        EXPECT_NEAR(back.x, q.x, 1);
        EXPECT_NEAR(back.y, q.y, 1);
    }
    GeoRect view;
    painter->GetViewRect(view);
    EXPECT_TRUE(view.Contains(GeoPoint(Deg(10), Deg(50))));
    EXPECT_TRUE(painter->IsRectVisible(GeoRect(Deg(10), Deg(50), Deg(10) + 10, Deg(50) + 10)));
    EXPECT_FALSE(painter->IsRectVisible(GeoRect(Deg(11), Deg(50), Deg(11) + 10, Deg(50) + 10)));
}

TEST_F(MapView, RotationTurnsTheMapAboutTheScreenCentre)
{
    PutCenter(GeoPoint(Deg(10), Deg(50)));
    PutScale(1000);
    InitPainter();
    // The rotation is in tenths of a degree. 2500 units at 25 per pixel are 100 pixels, hence x
    // 20; the tolerance of 30 units below is about one pixel.
    BeginPass(240, 320, 900);
    // Turned by 90 degrees, north points to the left.
    const Point p = painter->GeoToScreen(GeoPoint(Deg(10), Deg(50) + 2500));
    EXPECT_EQ(p, (Point{120 - 100, 160}));
    const GeoPoint back = painter->ScreenToGeo(p);
    EXPECT_NEAR(back.lat, Deg(50) + 2500, 30);
    EXPECT_NEAR(back.lon, Deg(10), 30);
}

// Both scrolls start from the centre of the current pass, and the second replaces the pending
// result of the first. Only the move up remains: 30 pixels of 25 units, 750 units north.
TEST_F(MapView, ScrollMovesTheContentAndLaterScrollsBeforeAPaintWin)
{
    PutCenter(GeoPoint(Deg(10), Deg(50)));
    PutScale(1000);
    InitPainter();
    BeginPass(240, 320);
    painter->ScrollLeft(); // content moves right: the centre goes west
    painter->ScrollUp();
    BeginPass(240, 320);
    const GeoPoint c = painter->GetCenter();
    EXPECT_EQ(c.lon, Deg(10)) << "the second scroll started from the same centre";
    EXPECT_EQ(c.lat, Deg(50) + 30 * 25);
}

TEST_F(MapView, CursorModeMovesTheCursorUntilItNearsTheEdge)
{
    uint32_t now = 0;
    // Each reading is a second later than the last, so every cursor step stays at 1 pixel and 105
    // steps lead from x 120 to 15.
    painter->SetTickSource([&] { return now += 1000; }); // never a repeat
    PutCenter(GeoPoint(Deg(10), Deg(50)));
    PutScale(1000);
    InitPainter();
    BeginPass(240, 320);
    painter->SetCursorMode(true);
    painter->ScrollLeft();
    EXPECT_EQ(painter->GetCursorScreenPos(), (Point{119, 160}));
    for (int i = 0; i < 104; ++i)
        painter->ScrollLeft();
    EXPECT_EQ(painter->GetCursorScreenPos(), (Point{15, 160}));
    const GeoPoint before = painter->GetCursorGeo();
    painter->ScrollLeft(); // would leave the inner area: the map moves instead
    // The map moves 30 pixels to the right and the cursor goes with it, from 15 to 45, so that it
    // still marks the same place on the ground after the next pass.
    EXPECT_EQ(painter->GetCursorScreenPos(), (Point{45, 160}));
    BeginPass(240, 320);
    EXPECT_NEAR(painter->GetCursorGeo().lon, before.lon, 100);
    painter->SetCursorMode(false);
    EXPECT_EQ(painter->GetCursorScreenPos(), (Point{120, 160}));
}

// The point is off the screen centre, so the zoom has to move the map centre as well. Rounding may
// cost up to two pixels.
TEST_F(MapView, ZoomAtAPointKeepsThatPointInPlace)
{
    PutCenter(GeoPoint(Deg(10), Deg(50)));
    PutScale(1000);
    InitPainter();
    BeginPass(240, 320);
    const GeoPoint target = painter->ScreenToGeo(Point{200, 100});
    painter->ZoomInAt(Point{200, 100});
    BeginPass(240, 320);
    const Point after = painter->GeoToScreen(target);
    EXPECT_NEAR(after.x, 200, 2);
    EXPECT_NEAR(after.y, 100, 2);
    painter->ZoomOutAt(Point{200, 100});
    BeginPass(240, 320);
    const Point out = painter->GeoToScreen(target);
    EXPECT_NEAR(out.x, 200, 2);
    EXPECT_NEAR(out.y, 100, 2);
}

} // namespace

namespace {

// At the coarsest scale and turned by 45 degrees, the limit of 1,000,000 has to hold for both axes
// after the rotation. The drawing calls have no expectations of their own; they only have to get
// through the extreme coordinates.
TEST_F(MapView, ExtremePositionsNeitherOverflowNorLeaveTheScreenRange)
{
    PutScale(25600000);
    InitPainter();
    BeginPass(240, 320, 450);
    for (GeoPoint g : {GeoPoint(INT32_MIN, INT32_MIN), GeoPoint(INT32_MAX, INT32_MAX), GeoPoint(INT32_MIN, INT32_MAX)}) {
        const Point p = painter->GeoToScreen(g);
        EXPECT_LE(std::abs(p.x), 1000000);
        EXPECT_LE(std::abs(p.y), 1000000);
        painter->StartPolyline(0x06, L"far");
        painter->AddPoint(g);
        painter->AddPoint(GeoPoint(0, 0));
        painter->FinishObject();
        painter->PaintPoint(0x2F00, g, L"far");
    }
    for (Point q : {Point{INT32_MIN, INT32_MIN}, Point{INT32_MAX, INT32_MAX}})
        (void)painter->ScreenToGeo(q);
    painter->ZoomOutAt(Point{INT32_MIN, INT32_MAX});
    GeoRect view;
    painter->GetViewRect(view);
    EXPECT_LE(view.minLon, view.maxLon);
}

} // namespace
