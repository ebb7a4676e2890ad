// Pixel rules of the shapes: exclusive right and bottom edges, odd-even fill, dashes, clip.
#include "tests/platform/GdiTestSupport.h"

using namespace gdi_test;

namespace {

struct ShapeCase {
    const char* name;
    int kind; // 0 Rectangle, 1 Ellipse, 2 RoundRect
    PenStyle pen;
    Rect box;
    Rect ink; // expected bounding box of what is drawn
};

} // namespace

TEST(GdiShapes, RightAndBottomEdgesAreExclusive)
{
    const ShapeCase cases[] = {
        {"rectangle", 0, PenStyle::Solid, {2, 3, 8, 9}, {2, 3, 8, 9}},
        {"rectangle reversed corners", 0, PenStyle::Solid, {8, 9, 2, 3}, {2, 3, 8, 9}},
        {"rectangle without pen", 0, PenStyle::Null, {2, 3, 8, 9}, {2, 3, 7, 8}},
        {"dashed rectangle", 0, PenStyle::Dash, {2, 3, 30, 20}, {2, 3, 30, 20}},
        {"ellipse", 1, PenStyle::Solid, {2, 2, 12, 12}, {2, 2, 12, 12}},
        {"wide ellipse", 1, PenStyle::Solid, {1, 4, 30, 14}, {1, 4, 30, 14}},
        {"cursor circle", 1, PenStyle::Solid, {15, 15, 25, 25}, {15, 15, 25, 25}},
        {"point circle r=2", 1, PenStyle::Solid, {8, 8, 12, 12}, {8, 8, 12, 12}},
        {"rounded rectangle", 2, PenStyle::Solid, {4, 4, 36, 36}, {4, 4, 36, 36}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas cv(40, 40);
        cv->SelectPen(Pen::Create(c.pen, 1, kBlack));
        cv->SelectBrush(Brush::CreateSolid(kRed));
        const Rect& b = c.box;
        if (c.kind == 0)
            cv->Rectangle(b.left, b.top, b.right, b.bottom);
        else if (c.kind == 1)
            cv->Ellipse(b.left, b.top, b.right, b.bottom);
        else
            cv->RoundRect(b.left, b.top, b.right, b.bottom, 7, 7);
        EXPECT_EQ(cv.Ink(), c.ink) << cv.Dump();
    }
}

TEST(GdiShapes, RectangleFrameAndInside)
{
    Canvas cv(12, 12);
    cv->SelectPen(Pen::Create(PenStyle::Solid, 1, kBlack));
    cv->SelectBrush(Brush::CreateSolid(kRed));
    cv->Rectangle(2, 3, 8, 9);
    for (int x = 2; x < 8; ++x) {
        EXPECT_EQ(cv.At(x, 3), kBlack);
        EXPECT_EQ(cv.At(x, 8), kBlack);
    }
    for (int y = 3; y < 9; ++y) {
        EXPECT_EQ(cv.At(2, y), kBlack);
        EXPECT_EQ(cv.At(7, y), kBlack);
    }
    EXPECT_EQ(cv.Count(kRed), 4 * 4) << cv.Dump();
    EXPECT_EQ(cv.At(3, 4), kRed);

    // The null brush leaves the inside alone.
    cv->SelectBrush(Brush::Null());
    cv->Rectangle(0, 0, 12, 12);
    EXPECT_EQ(cv.Count(kRed), 16);
}

TEST(GdiShapes, FillRectCoversExactlyTheRectangle)
{
    Canvas cv(20, 20);
    cv->FillRect(Rect{3, 4, 10, 15}, *Brush::CreateSolid(kBlue));
    EXPECT_EQ(cv.Ink(), (Rect{3, 4, 10, 15}));
    EXPECT_EQ(cv.Count(kBlue), 7 * 11);
    // Partly outside the bitmap: cut to it.
    cv->FillRect(Rect{-5, -5, 2, 2}, *Brush::CreateSolid(kRed));
    EXPECT_EQ(cv.Count(kRed), 4);
    // The null brush and an empty rectangle draw nothing.
    cv->FillRect(Rect{0, 0, 20, 20}, *Brush::Null());
    cv->FillRect(Rect{15, 15, 15, 18}, *Brush::CreateSolid(kRed));
    EXPECT_EQ(cv.Count(kRed), 4);
}

TEST(GdiShapes, PolygonFillsOddEven)
{
    // A five-pointed star drawn as one closed line: its centre is covered twice and stays
    // empty, its points are filled.
    Canvas cv(50, 50);
    cv->SelectPen(Pen::Null());
    cv->SelectBrush(Brush::CreateSolid(kRed));
    const Point star[] = {{25, 2}, {39, 46}, {2, 18}, {48, 18}, {11, 46}};
    cv->Polygon(star, 5);
    EXPECT_EQ(cv.At(25, 28), kWhite) << cv.Dump();
    EXPECT_EQ(cv.At(25, 8), kRed);   // upper point
    EXPECT_EQ(cv.At(8, 19), kRed);   // left point
    EXPECT_EQ(cv.At(36, 42), kRed);  // lower right point

    // A square with a square hole, as one outline.
    Canvas sq(30, 30);
    sq->SelectPen(Pen::Null());
    sq->SelectBrush(Brush::CreateSolid(kBlue));
    const Point ring[] = {{2, 2}, {28, 2}, {28, 28}, {2, 28}, {2, 2}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
    sq->Polygon(ring, 10);
    EXPECT_EQ(sq.At(15, 15), kWhite) << sq.Dump();
    EXPECT_EQ(sq.At(5, 15), kBlue);
    // Filled pixels of a pen-less polygon keep inside the exclusive edges too.
    EXPECT_EQ(sq.Ink(), (Rect{2, 2, 28, 28}));
}

TEST(GdiShapes, PolygonOutlineUsesThePen)
{
    Canvas cv(20, 20);
    cv->SelectPen(Pen::Create(PenStyle::Solid, 1, kBlack));
    cv->SelectBrush(Brush::CreateSolid(kRed));
    const Point tri[] = {{2, 2}, {17, 2}, {2, 17}};
    cv->Polygon(tri, 3);
    EXPECT_EQ(cv.At(9, 2), kBlack);
    EXPECT_EQ(cv.At(2, 9), kBlack);
    EXPECT_EQ(cv.At(5, 5), kRed) << cv.Dump();
    EXPECT_EQ(cv.At(15, 15), kWhite);
}

TEST(GdiShapes, DashedPenLeavesGaps)
{
    Canvas cv(100, 10);
    cv->SelectPen(Pen::Create(PenStyle::Dash, 1, kBlack));
    const Point line[] = {{0, 5}, {100, 5}};
    cv->Polyline(line, 2);
    // Runs along the row: 18 on and 6 off.
    std::vector<int> runs;
    Color last = cv.At(0, 5);
    int run = 0;
    for (int x = 0; x < 100; ++x) {
        const Color c = cv.At(x, 5);
        if (c != last) {
            runs.push_back(run);
            run = 0;
            last = c;
        }
        ++run;
    }
    ASSERT_GE(runs.size(), 6u) << cv.Dump();
    EXPECT_EQ(cv.At(0, 5), kBlack);
    for (std::size_t i = 0; i + 1 < runs.size(); ++i)
        EXPECT_EQ(runs[i], i % 2 == 0 ? 18 : 6) << "run " << i << cv.Dump();
    EXPECT_EQ(cv.Ink(), (Rect{0, 5, 100, 6}));

    // A solid pen has no gaps; a wide dashed one still has some.
    Canvas solid(100, 10);
    solid->SelectPen(Pen::Create(PenStyle::Solid, 1, kBlack));
    solid->Polyline(line, 2);
    EXPECT_GE(solid.Count(kBlack), 99);
    Canvas wide(100, 12);
    wide->SelectPen(Pen::Create(PenStyle::Dash, 3, kBlack));
    wide->Polyline(line, 2);
    int gaps = 0;
    for (int x = 1; x < 99; ++x)
        gaps += wide.At(x, 5) == kWhite && wide.At(x - 1, 5) == kBlack;
    EXPECT_GE(gaps, 2) << wide.Dump();
}

TEST(GdiShapes, PolylineWidthAndEnds)
{
    Canvas cv(30, 30);
    cv->SelectPen(Pen::Create(PenStyle::Solid, 1, kBlack));
    const Point h[] = {{2, 3}, {20, 3}};
    cv->Polyline(h, 2);
    Rect ink = cv.Ink();
    EXPECT_EQ(ink.left, 2);
    EXPECT_EQ(ink.top, 3);
    EXPECT_EQ(ink.bottom, 4);
    EXPECT_GE(ink.right, 20); // GDI stops short of the end point; one more pixel is fine
    EXPECT_LE(ink.right, 21);

    Canvas wide(30, 30);
    wide->SelectPen(Pen::Create(PenStyle::Solid, 5, kBlack));
    const Point v[] = {{15, 5}, {15, 25}};
    wide->Polyline(v, 2);
    ink = wide.Ink();
    EXPECT_EQ(ink.Width(), 5) << wide.Dump();
    // A single point draws nothing.
    Canvas one(10, 10);
    one->Polyline(v, 1);
    EXPECT_TRUE(one.Ink().IsEmpty());
}

TEST(GdiShapes, ClipRectangleLimitsEveryOperation)
{
    Canvas cv(40, 40);
    const Rect clip{10, 10, 30, 30};
    cv->SetClipRect(&clip);
    EXPECT_EQ(cv->ClipBox(), clip);
    cv->SelectPen(Pen::Create(PenStyle::Solid, 3, kBlack));
    cv->SelectBrush(Brush::CreateSolid(kRed));
    cv->Rectangle(0, 0, 40, 40);
    cv->Ellipse(0, 0, 40, 40);
    const Point line[] = {{0, 0}, {40, 40}};
    cv->Polyline(line, 2);
    cv->FillRect(Rect{0, 0, 40, 40}, *Brush::CreateSolid(kBlue));
    cv->TextOut(0, 12, L"Clipped text");
    EXPECT_EQ(cv.Ink(), clip) << cv.Dump();

    cv->SetClipRect(nullptr);
    cv->FillRect(Rect{0, 0, 2, 2}, *Brush::CreateSolid(kBlue));
    EXPECT_EQ(cv.At(0, 0), kBlue);
}

TEST(GdiShapes, MemoryContextWithoutBitmapDrawsNothing)
{
    EnsureGuiApplication();
    auto dc = DeviceContext::CreateMemory();
    EXPECT_EQ(dc->TargetSize(), (Size{0, 0}));
    dc->Rectangle(0, 0, 10, 10);
    dc->FillRect(Rect{0, 0, 5, 5}, *Brush::CreateSolid(kRed));
    EXPECT_EQ(dc->GetPixel(0, 0), kInvalidColor);
    // Text still measures.
    EXPECT_GT(dc->GetTextExtent(L"abc").cx, 0);
    // Zero-sized and absurd bitmaps.
    EXPECT_NE(Bitmap::Create(0, 0), nullptr);
    EXPECT_EQ(Bitmap::Create(-1, 5), nullptr);
    EXPECT_EQ(Bitmap::Create(100000, 100000), nullptr);
    dc->SelectBitmap(Bitmap::Create(0, 0));
    dc->Rectangle(0, 0, 10, 10);
}
