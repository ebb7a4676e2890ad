// Lines: one-pixel Bresenham lines cut to the clip, dashes carried across segments, wide
// pens with round ends and joins, and coordinates far outside the picture.
#include "tests/platform/GdiTestSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

using namespace gdi_test;

namespace {

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

} // namespace

TEST(GdiLines, OnePixelLinesLeaveOutTheirEndPoint)
{
    const Point ends[] = {{20, 10}, {10, 20}, {0, 10}, {10, 0}, {17, 3}, {3, 17}, {16, 14}, {4, 5}};
    for (const Point& e : ends) {
        SCOPED_TRACE(e.x * 100 + e.y);
        Canvas cv(21, 21);
        cv->SelectPen(Pen::Create(PenStyle::Solid, 1, kBlack));
        const Point line[] = {{10, 10}, e};
        cv->Polyline(line, 2);
        EXPECT_EQ(cv.At(10, 10), kBlack);
        EXPECT_EQ(cv.At(e.x, e.y), kWhite) << cv.Dump();
        const int n = std::max(std::abs(e.x - 10), std::abs(e.y - 10));
        EXPECT_EQ(cv.Count(kBlack), n); // one pixel per step of the longer axis
    }
    // A closed outline draws every corner once.
    Canvas tri(20, 20);
    tri->SelectPen(Pen::Create(PenStyle::Solid, 1, kBlack));
    tri->SelectBrush(Brush::Null());
    const Point t[] = {{2, 2}, {15, 2}, {2, 15}};
    tri->Polygon(t, 3);
    EXPECT_EQ(tri.At(2, 2), kBlack);
    EXPECT_EQ(tri.At(15, 2), kBlack);
    EXPECT_EQ(tri.At(2, 15), kBlack);
    EXPECT_EQ(tri.Count(kBlack), 13 * 3);
}

TEST(GdiLines, ClippedLinesKeepTheirPixels)
{
    // The same lines drawn whole into a large picture and through a small clipped window
    // of it must agree pixel for pixel, for every slope and for dashes.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(-300, 400);
    const Rect window{100, 100, 160, 150};
    for (int dashed = 0; dashed < 2; ++dashed) {
        Canvas whole(500, 500);
        Canvas part(500, 500);
        part->SetClipRect(&window);
        const PenStyle style = dashed ? PenStyle::Dash : PenStyle::Solid;
        whole->SelectPen(Pen::Create(style, 1, kBlack));
        part->SelectPen(Pen::Create(style, 1, kBlack));
        for (int i = 0; i < 300; ++i) {
            // Lines through the window from far outside it.
            const Point a{coord(rng), coord(rng)};
            const Point b{2 * 130 - a.x + coord(rng) / 10, 2 * 125 - a.y + coord(rng) / 10};
            const Point line[] = {a, b};
            whole->Polyline(line, 2);
            part->Polyline(line, 2);
        }
        int inked = 0;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 500; ++x) {
                const bool inside = x >= window.left && x < window.right && y >= window.top && y < window.bottom;
                const Color want = inside ? whole.At(x, y) : kWhite;
                ASSERT_EQ(part.At(x, y), want) << x << "," << y << " dashed " << dashed;
                inked += inside && want == kBlack;
            }
        EXPECT_GT(inked, 500);
    }
}

TEST(GdiLines, DashesRunOnAcrossSegments)
{
    Canvas one(100, 10), two(100, 10);
    one->SelectPen(Pen::Create(PenStyle::Dash, 1, kBlack));
    two->SelectPen(Pen::Create(PenStyle::Dash, 1, kBlack));
    const Point a[] = {{0, 5}, {90, 5}};
    const Point b[] = {{0, 5}, {7, 5}, {30, 5}, {31, 5}, {90, 5}};
    one->Polyline(a, 2);
    two->Polyline(b, 5);
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(one.At(x, 5), two.At(x, 5)) << x;
}

TEST(GdiLines, WidePensHaveRoundEndsAndJoins)
{
    for (int w : {2, 3, 4, 5, 6, 9}) {
        SCOPED_TRACE(w);
        Canvas cv(60, 60);
        cv->SelectPen(Pen::Create(PenStyle::Solid, w, kBlack));
        const Point h[] = {{15, 20}, {45, 20}};
        cv->Polyline(h, 2);
        // The band is w rows high over the whole length.
        int rows = 0;
        for (int y = 0; y < 60; ++y)
            rows += cv.At(30, y) == kBlack;
        EXPECT_EQ(rows, w) << cv.Dump();
        // Round ends reach about w / 2 beyond the end points, and no further.
        const Rect ink = cv.Ink();
        EXPECT_NEAR(ink.left, 15 - w / 2.0, 1.0);
        EXPECT_NEAR(ink.right, 45 + w / 2.0, 1.0);
        EXPECT_EQ(ink.Height(), w);

        // An L-shaped line: everything within the pen's reach of the corner is inked (no
        // notch), nothing farther from the line than half the pen (no square tips).
        Canvas l(60, 60);
        l->SelectPen(Pen::Create(PenStyle::Solid, w, kBlack));
        const Point corner[] = {{10, 10}, {40, 10}, {40, 40}};
        l->Polyline(corner, 3);
        const double r = w / 2.0;
        // Pixel centres relative to the line's centre, which Qt puts half a pixel right of
        // and below the point for odd widths.
        const double o = w % 2 ? 0.5 : 0.0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const double px = x + 0.5 - o, py = y + 0.5 - o;
                const double toCorner = std::hypot(px - 40, py - 10);
                const double dist = std::min(SegmentDistance(px, py, 10, 10, 40, 10),
                                             SegmentDistance(px, py, 40, 10, 40, 40));
                if (toCorner < r - 1) {
                    EXPECT_EQ(l.At(x, y), kBlack) << x << "," << y << l.Dump();
                }
                if (dist > r + 0.8) {
                    EXPECT_EQ(l.At(x, y), kWhite) << x << "," << y << l.Dump();
                }
            }
        // A diagonal keeps its width across the line.
        Canvas d(60, 60);
        d->SelectPen(Pen::Create(PenStyle::Solid, w, kBlack));
        const Point diag[] = {{10, 10}, {50, 50}};
        d->Polyline(diag, 2);
        int across = 0;
        for (int k = -10; k <= 10; ++k)
            across += d.At(30 + k, 30 - k) == kBlack;
        EXPECT_NEAR(across * 1.4142, w, 1.5);
    }
}

TEST(GdiLines, FarAwayPointsAreCheapAndSafe)
{
    Canvas cv(40, 40);
    cv->SelectPen(Pen::Create(PenStyle::Solid, 1, kBlack));
    const Point across[] = {{-1000000, 5}, {1000000, 5}};
    cv->Polyline(across, 2);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(cv.At(x, 5), kBlack);
    // Extremes of the int range, in every pen.
    const Point wild[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {20, 20}, {INT_MAX, 0}};
    for (int w : {1, 3}) {
        for (PenStyle s : {PenStyle::Solid, PenStyle::Dash}) {
            cv->SelectPen(Pen::Create(s, w, kRed));
            cv->Polyline(wild, 5);
            cv->SelectBrush(Brush::CreateSolid(kBlue));
            cv->Polygon(wild, 5);
        }
    }
    // The diagonal through the picture was drawn.
    EXPECT_NE(cv.At(10, 10), kWhite);
}
