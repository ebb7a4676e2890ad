// The device-context holders: reference counting, the end of a paint with the last holder,
// the growing memory context and the point limits of the drawing helpers.
#include "display/SharedDC.h"
#include "platform/gdi/GuiApplication.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::gdi;

namespace {

constexpr Color kWhite = 0xFFFFFF;
constexpr Color kBlack = 0x000000;

CMemoryDC WhiteCanvas(int w, int h)
{
    EnsureGuiApplication();
    CMemoryDC dc;
    dc.Ensure(CSharedDCPtr(), w, h);
    BrushPtr white = Brush::CreateSolid(kWhite);
    dc.GetDC()->FillRect(Rect{0, 0, w, h}, *white);
    return dc;
}

} // namespace

TEST(SharedDC, CopiesShareOneRecordAndTheLastOneFreesIt)
{
    EnsureGuiApplication();
    CMemoryDC a;
    a.Ensure(CSharedDCPtr(), 10, 10);
    CSharedDC* record = a.GetRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->RefCount(), 1);
    {
        CSharedDCPtr b = a;
        CSharedDCPtr c;
        c.Assign(b);
        EXPECT_EQ(record->RefCount(), 3);
        c.Assign(c); // its own record: the reference is taken before the old one goes
        EXPECT_EQ(record->RefCount(), 3);
        EXPECT_EQ(c.GetDC(), a.GetDC());
        CSharedDCPtr moved = std::move(b);
        EXPECT_EQ(b.GetRecord(), nullptr);
        EXPECT_EQ(record->RefCount(), 3);
    }
    EXPECT_EQ(record->RefCount(), 1);

    CSharedDCPtr empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.GetTextExtent(L"abc"), (Size{0, 0})); // helpers on no context do nothing
    empty.DrawPolyline(nullptr, 5);
    empty.BitBlt(Rect{0, 0, 5, 5}, a, Point{}, Rop::SrcCopy);
}

TEST(SharedDC, APaintEndsWhenItsLastHolderLetsGo)
{
    EnsureGuiApplication();
    Surface window(40, 30);
    int presented = 0;
    window.SetPresentHandler([&](const Rect&) { ++presented; });
    Rect paint;
    CSharedDCPtr first = CSharedDCPtr::BeginPaint(window, &paint);
    ASSERT_TRUE(first);
    EXPECT_EQ(paint, window.ClientRect());
    EXPECT_TRUE(first.GetRecord()->IsPainting());
    EXPECT_FALSE(first.GetRecord()->IsOwned());
    EXPECT_EQ(first.GetRecord()->GetWindow(), &window);
    EXPECT_EQ(first.GetRecord()->GetPaintStruct().rcPaint, paint);
    CSharedDCPtr second = first;
    first.Release();
    EXPECT_EQ(presented, 0); // still painting through the copy
    second.Release();
    EXPECT_EQ(presented, 1);
    EXPECT_FALSE(window.HasInvalid());
}

TEST(SharedDC, MemoryContextOnlyGrows)
{
    EnsureGuiApplication();
    CMemoryDC dc;
    dc.Ensure(CSharedDCPtr(), 0, 20); // width 0: a context without a bitmap
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc.GetRecord()->GetBitmap(), nullptr);
    EXPECT_EQ(dc.Width(), 0);
    EXPECT_EQ(dc.Height(), 20);

    dc.Ensure(CSharedDCPtr(), 30, 10);
    CSharedDC* record = dc.GetRecord();
    EXPECT_EQ(dc.Width(), 30);
    EXPECT_EQ(dc.Height(), 20); // the larger of old and asked
    ASSERT_NE(record->GetBitmap(), nullptr);
    EXPECT_EQ(record->GetBitmap()->Width(), 30);
    EXPECT_EQ(record->GetBitmap()->Height(), 20);

    dc.Ensure(dc, 25, 20); // fits: nothing changes
    EXPECT_EQ(dc.GetRecord(), record);

    CSharedDCPtr keep = dc; // a holder of the old context keeps it
    dc.Ensure(dc, 40, 5);
    EXPECT_NE(dc.GetRecord(), record);
    EXPECT_EQ(dc.Width(), 40);
    EXPECT_EQ(dc.Height(), 20);
    EXPECT_EQ(keep.GetRecord()->RefCount(), 1);
    EXPECT_EQ(dc.GetRecord()->GetBitmap()->Width(), 40);
}

TEST(SharedDC, PolylinesAreDrawnWholeInChunks)
{
    CMemoryDC canvas = WhiteCanvas(320, 20);
    std::vector<Point> points;
    for (int i = 0; i < 300; ++i)
        points.push_back(Point{i, 5 + (i % 2)}); // a zigzag: no point can be dropped unseen
    canvas.DrawPolyline(points.data(), static_cast<int>(points.size()));
    DeviceContext* dc = canvas.GetDC();
    for (int x = 0; x < 299; ++x)
        ASSERT_TRUE(dc->GetPixel(x, 5) == kBlack || dc->GetPixel(x, 6) == kBlack) << "gap at x " << x;
    EXPECT_EQ(dc->GetPixel(310, 5), kWhite);

    CMemoryDC single = WhiteCanvas(10, 10);
    single.DrawPolyline(points.data(), 1); // one point draws nothing
    EXPECT_EQ(single.GetDC()->GetPixel(0, 5), kWhite);
}

TEST(SharedDC, PolygonsUseAllTheirPoints)
{
    // A rectangle whose top edge alone has 290 points: a fill cut at 256 points would
    // collapse it onto its top edge.
    CMemoryDC canvas = WhiteCanvas(100, 40);
    canvas.GetDC()->SelectBrush(Brush::CreateSolid(kBlack));
    std::vector<Point> points;
    for (int i = 0; i < 290; ++i)
        points.push_back(Point{i * 90 / 289, 0});
    points.push_back(Point{90, 30});
    points.push_back(Point{0, 30});
    canvas.DrawPolygon(points.data(), static_cast<int>(points.size()));
    DeviceContext* dc = canvas.GetDC();
    EXPECT_EQ(dc->GetPixel(10, 20), kBlack);
    EXPECT_EQ(dc->GetPixel(80, 25), kBlack);
    EXPECT_EQ(dc->GetPixel(95, 25), kWhite);
}
