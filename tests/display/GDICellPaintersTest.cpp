// The GDI side of monitor cells and screen buttons, checked by their pixels.
#include "display/GDIButtonPainter.h"
#include "display/ColorScheme.h"
#include "display/FontCache.h"
#include "display/GDIMonitorPainter.h"
#include "platform/gdi/GuiApplication.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::gdi;

constexpr Color kWhite = 0xFFFFFF;
constexpr Color kBlack = 0x000000;
constexpr Color kSky = Rgb(200, 220, 255);

struct Target {
    BitmapPtr bitmap;
    CSharedDCPtr dc;
    Target(int w, int h)
    {
        EnsureGuiApplication();
        bitmap = Bitmap::Create(w, h);
        auto ctx = DeviceContext::CreateMemory();
        ctx->SelectBitmap(bitmap);
        ctx->FillRect(Rect{0, 0, w, h}, *Brush::CreateSolid(kSky));
        dc = CSharedDCPtr(new CSharedDC(std::move(ctx), bitmap));
    }
    Color At(int x, int y) const { return bitmap->GetPixel(x, y); }
    int Count(const Rect& r, Color c) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == c;
        return n;
    }
};

TEST(GDIMonitorPainter, FramesCellsAndMarksTheSelectedOne)
{
    Target t(100, 100);
    CGDIMonitorPainter painter;
    painter.SetMonitorDC(t.dc);
    painter.SetMonitorRect(Rect{10, 10, 50, 40}, false);
    // The frame covers right and bottom too, so neighbouring cells share their edges.
    EXPECT_EQ(t.At(10, 10), kBlack);
    EXPECT_EQ(t.At(50, 40), kBlack);
    EXPECT_EQ(t.At(51, 41), kSky);
    EXPECT_EQ(t.At(11, 11), kWhite);
    painter.SetMonitorRect(Rect{50, 10, 90, 40}, true);
    EXPECT_EQ(t.At(51, 11), kBlack); // the second frame inside
    EXPECT_EQ(t.At(52, 12), kWhite);
    EXPECT_EQ(painter.GetSelectedMonitorRect(), (Rect{50, 10, 90, 40}));
    painter.SetMonitorRect(Rect{0, 50, 40, 90}, false);
    EXPECT_EQ(painter.GetSelectedMonitorRect(), (Rect{50, 10, 90, 40})); // the last selected one stays
    EXPECT_EQ(painter.GetMonitorSize(), (Size{40, 40}));
}

TEST(GDIMonitorPainter, ACellIsRenderedOnlyWhenItsTextOrSizeChanged)
{
    Target t(200, 100);
    CGDIMonitorPainter painter;
    painter.SetMonitorDC(t.dc);
    CMonitorBitmap cell;
    painter.SetMonitorRect(Rect{0, 0, 90, 45}, false);
    painter.PaintMonitor(cell, L"Speed", L"88", true);
    EXPECT_EQ(cell.m_nRenderedWidth, 90);
    EXPECT_EQ(cell.m_nRenderedHeight, 45);
    const int ink = t.Count(Rect{2, 2, 89, 44}, kBlack);
    EXPECT_GT(ink, 30);
    // Label above, value below: ink in both parts of the cell.
    EXPECT_GT(t.Count(Rect{2, 2, 89, 15}, kBlack), 5);
    EXPECT_GT(t.Count(Rect{2, 16, 89, 44}, kBlack), 20);

    // Unchanged: the cached cell is copied as it is, even if told a different text.
    painter.SetMonitorRect(Rect{100, 0, 190, 45}, false);
    painter.PaintMonitor(cell, L"Speed", L"1", false);
    EXPECT_EQ(t.Count(Rect{102, 2, 189, 44}, kBlack), ink);
    // A new size renders again.
    painter.SetMonitorRect(Rect{100, 50, 160, 95}, false);
    painter.PaintMonitor(cell, L"Speed", L"1", false);
    EXPECT_EQ(cell.m_nRenderedWidth, 60);
    EXPECT_LT(t.Count(Rect{102, 52, 159, 94}, kBlack), ink);
}

TEST(GDIMonitorPainter, TextLinesNarrowTheCellAndBarsAreRelativeToIt)
{
    Target t(100, 100);
    CGDIMonitorPainter painter;
    painter.SetMonitorDC(t.dc);
    painter.SetMonitorRect(Rect{10, 10, 70, 70}, false);
    painter.PaintTextLine(L"Sats");
    const Size rest = painter.GetMonitorSize();
    EXPECT_EQ(rest.cx, 60);
    EXPECT_LT(rest.cy, 60);
    EXPECT_GT(rest.cy, 30);
    painter.PaintBar(Rect{2, 2, 8, 20});
    const int top = 70 - rest.cy;
    EXPECT_EQ(t.At(12, top + 2), Rgb(255, 0, 0));        // the outline of the default pen
    EXPECT_EQ(t.At(15, top + 10), Rgb(255, 0, 0));       // the default brush inside
    EXPECT_EQ(t.At(25, top + 10), kWhite);
}

TEST(GDIButtonPainter, ButtonsStackUpTheRightEdgeAndAreFoundAgain)
{
    Target t(240, 320);
    CGDIButtonPainter painter;
    painter.StartButtons(t.dc, Rect{0, 0, 240, 288});
    painter.PaintButton(L"Full screen", 0, false);
    painter.PaintButton(L"Zoom out", 1, true);
    ASSERT_EQ(painter.GetRecordedButtons().size(), 2u);
    const Rect b0 = painter.GetRecordedButtons()[0].m_Rect;
    const Rect b1 = painter.GetRecordedButtons()[1].m_Rect;
    EXPECT_EQ(b0.right, 237);
    EXPECT_EQ(b0.bottom - b0.top, b1.bottom - b1.top);
    const int h = b0.bottom - b0.top - 15; // the text height
    EXPECT_EQ(b0.top, 268 - (h + 20));
    EXPECT_EQ(b1.top, b0.top - (h + 20)); // the next one sits above
    EXPECT_EQ(t.At(b0.right + 1, b0.top + 10), kBlack); // the outline, right edge exclusive
    EXPECT_EQ(t.At(b0.right + 2, b0.top + 10), kSky);
    EXPECT_GT(t.Count(b0, kBlack), 10);                          // enabled: black text
    EXPECT_GT(t.Count(b1, 0x7F7F7F), 10);                        // disabled: grey text
    EXPECT_EQ(t.Count(Rect{b1.left + 1, b1.top + 2, b1.right - 1, b1.bottom - 2}, kBlack), 0);

    EXPECT_EQ(painter.HitTestScreenButton(Point{b0.left, b0.top}), 0);
    EXPECT_EQ(painter.HitTestScreenButton(Point{b1.right, b1.bottom}), 1);
    EXPECT_EQ(painter.HitTestScreenButton(Point{b0.left - 1, b0.top}), -1);
    EXPECT_EQ(painter.HitTestScreenButton(Point{10, 10}), -1);

    // A pass that paints no buttons (only the monitor bar) keeps them for the hit test; the
    // next pass that paints buttons replaces them.
    painter.StartButtons(t.dc, Rect{0, 0, 240, 288});
    EXPECT_EQ(painter.HitTestScreenButton(Point{b1.left, b1.top}), 1);
    painter.StartButtons(t.dc, Rect{0, 0, 240, 288});
    painter.PaintButton(L"Zoom in", 0, false);
    EXPECT_EQ(painter.GetRecordedButtons().size(), 1u);
    EXPECT_EQ(painter.HitTestScreenButton(Point{b1.left, b1.top}), -1);
}

TEST(CellStyles, TheSchemesStylesAndTheContextIsLetGo)
{
    Target t(100, 60);
    CColorScheme scheme;
    CFontCache fonts;
    scheme.m_BackgroundBrush = Brush::CreateSolid(kBlack);
    scheme.m_CursorPen = Pen::Create(PenStyle::Solid, 1, Rgb(255, 255, 0));
    scheme.m_TextColor = Rgb(0, 255, 0);
    CGDIMonitorPainter painter;
    painter.SetCellStyles(CCellStyles::FromScheme(scheme, fonts));
    painter.SetMonitorDC(t.dc);
    EXPECT_EQ(t.dc.GetRecord()->RefCount(), 2);
    painter.SetMonitorRect(Rect{0, 0, 90, 50}, false);
    CMonitorBitmap cell;
    painter.PaintMonitor(cell, L"Night", L"88", true);
    EXPECT_EQ(t.At(0, 0), Rgb(255, 255, 0));
    EXPECT_EQ(t.At(3, 3), kBlack);
    EXPECT_GT(t.Count(Rect{2, 2, 89, 49}, Rgb(0, 255, 0)), 20);
    EXPECT_GT(fonts.FontCount(), 0u); // the fonts came from the cache
    painter.ReleaseMonitorDC();
    EXPECT_EQ(t.dc.GetRecord()->RefCount(), 1);

    CGDIButtonPainter buttons;
    buttons.StartButtons(t.dc, Rect{0, 0, 100, 60});
    EXPECT_EQ(t.dc.GetRecord()->RefCount(), 2);
    buttons.PaintButton(L"Go", 0, false);
    buttons.EndButtons();
    EXPECT_EQ(t.dc.GetRecord()->RefCount(), 1);
    EXPECT_EQ(buttons.GetRecordedButtons().size(), 1u); // still there for the hit test
}

} // namespace
