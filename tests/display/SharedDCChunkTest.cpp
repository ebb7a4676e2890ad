/*
 * Checks the device-context holders through what can be drawn and read back: a memory context that
 * grows on demand, a window context shared by copies, and polylines too long for one chunk. The
 * shared context stays usable until its last holder releases it.
 */
#include "tests/display/DisplayTestSupport.h"

using namespace display_test;

namespace {

TEST(MemoryDC, EnsureOnlyGrowsAndKeepsAContextThatIsLargeEnough)
{
    EnsureGuiApplication();
    CMemoryDC dc;
    EXPECT_FALSE(dc);
    dc.Ensure(CSharedDCPtr(), 100, 50);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc.Width(), 100);
    EXPECT_EQ(dc.Height(), 50);
    DeviceContext* first = dc.GetDC();
    dc.Ensure(CSharedDCPtr(), 80, 40);
    EXPECT_EQ(dc.GetDC(), first) << "large enough: unchanged";
    // Only the height is too small, but each side keeps the larger of old and asked: max(100, 60)
    // by max(50, 70) gives 100x70.
    dc.Ensure(CSharedDCPtr(), 60, 70);
    EXPECT_NE(dc.GetDC(), first);
    EXPECT_EQ(dc.Width(), 100);
    EXPECT_EQ(dc.Height(), 70);
    EXPECT_EQ(dc.GetDC()->TargetSize(), (Size{100, 70}));

    CMemoryDC noBitmap;
    noBitmap.Ensure(CSharedDCPtr(), 0, 10);
    ASSERT_TRUE(noBitmap);
    EXPECT_EQ(noBitmap.GetDC()->TargetSize(), (Size{0, 0}));
}

TEST(SharedDC, CopiesShareTheContextUntilTheLastGoes)
{
    EnsureGuiApplication();
    Surface window(50, 50);
    Rect update;
    CSharedDCPtr a = CSharedDCPtr::FromWindowDC(window.BeginPaint(&update), true);
    CSharedDCPtr b;
    b.Assign(a);
    EXPECT_EQ(a.GetDC(), b.GetDC());
    b.Assign(b); // taking itself keeps it
    ASSERT_TRUE(b);
    a.Release();
    ASSERT_TRUE(b);
    b.GetDC()->FillRect(Rect{0, 0, 50, 50}, *Brush::CreateSolid(Rgb(0, 0, 255)));
    // This was the last holder, so the window's paint ends here and the pixel is read only
    // afterwards.
    b.Release();
    EXPECT_EQ(window.GetPixel(10, 10), Rgb(0, 0, 255));

    CSharedDCPtr empty; // the helpers do nothing without a context
    EXPECT_EQ(empty.GetTextExtent(L"x"), (Size{0, 0}));
    empty.TextOut(0, 0, 0, nullptr, L"x");
    const Point pts[2] = {{0, 0}, {5, 5}};
    empty.DrawPolyline(pts, 2);
    empty.DrawPolygon(pts, 2);
}

TEST(SharedDC, LongLinesAreDrawnInChunksWithoutGaps)
{
    EnsureGuiApplication();
    CMemoryDC dc;
    dc.Ensure(CSharedDCPtr(), 700, 50);
    dc.GetDC()->FillRect(Rect{0, 0, 700, 50}, *Brush::CreateSolid(0xFFFFFF));
    dc.GetDC()->SelectPen(Pen::Create(PenStyle::Solid, 1, 0));
    std::vector<Point> pts;
    for (int i = 0; i < 300; ++i)
        pts.push_back(Point{2 * i, i % 2 ? 10 : 30});
    dc.DrawPolyline(pts.data(), int(pts.size()));
    // Every segment is drawn, the one across the chunk boundary (255 to 256) too.
    for (int i = 0; i + 1 < 300; ++i) {
        // The odd column halfway between points i and i + 1 is crossed by segment i alone. Segment
        // 255 runs from (510, 10) to (512, 30), so a chunk that failed to start at the previous
        // one's last point would leave column 511 blank.
        const int x = 2 * i + 1;
        bool inked = false;
        for (int y = 10; y <= 30 && !inked; ++y)
            inked = dc.GetDC()->GetPixel(x, y) == 0;
        EXPECT_TRUE(inked) << "segment " << i;
    }
}

} // namespace
