#include "tests/platform/GdiTestSupport.h"

using namespace gdi_test;

// A second wide pen selected between two lines must draw in its own width and colour
// (a line drawn twice, wide then narrow, is how roads get their casing).
TEST(GdiPenChange, EachLineUsesThePenSelectedForIt)
{
    Canvas c(100, 100);
    const Point pts[2] = {{10, 50}, {90, 50}};
    c->SelectPen(Pen::Create(PenStyle::Solid, 6, Rgb(0xCF, 0xCF, 0xCF)));
    c->Polyline(pts, 2);
    c->SelectPen(Pen::Create(PenStyle::Solid, 2, kBlack));
    c->Polyline(pts, 2);
    EXPECT_EQ(c.At(50, 47), Rgb(0xCF, 0xCF, 0xCF));
    EXPECT_EQ(c.At(50, 50), kBlack);
    EXPECT_EQ(c.At(50, 52), Rgb(0xCF, 0xCF, 0xCF));
}
