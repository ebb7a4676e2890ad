/*
 * Runs CGDIPainter through paint passes on small surfaces and checks the rectangles it reports and
 * the pixels it leaves. A pass goes from BeginPaint on the surface through BeginPaintPass and the
 * drawing calls to EndPaintPass, with BeginPass as the short way in. Order inside a pass matters,
 * since an info line or the status icon shifts what is drawn after it. The last test attaches a
 * main window to switch full screen.
 */
#include "tests/display/DisplayTestSupport.h"

#include "foundation/Formatting.h"

#include <vector>

using namespace display_test;

namespace {

constexpr Color kWhite = 0xFFFFFF;
constexpr Color kBlue = Rgb(0, 0, 255);
constexpr Color kRed = Rgb(255, 0, 0);

class PaintPass : public PainterTest {};

TEST_F(PaintPass, TheMonitorBarTakesAStripOffTheClientArea)
{
    // The bar comes off the longer side: at the bottom of 240x320 it takes 32 rows, or 45 when
    // large, and at the right of 320x240 it takes 80 columns, or 106. Client and bar meet without
    // gap or overlap: 214 + 106 = 320.
    struct Case {
        int w, h;
        bool large;
        Rect client, bar;
    } cases[] = {
        {240, 320, false, {0, 0, 240, 288}, {0, 288, 240, 320}},
        {240, 320, true, {0, 0, 240, 275}, {0, 275, 240, 320}},
        {320, 240, false, {0, 0, 240, 240}, {240, 0, 320, 240}},
        {320, 240, true, {0, 0, 214, 240}, {214, 0, 320, 240}},
    };
    InitPainter();
    for (const Case& c : cases) {
        Surface window(c.w, c.h);
        options[CGDIPainter::kOptionLargeMonitors] = c.large;
        painter->SetMonitorBarShown(true);
        Rect update;
        auto dc = window.BeginPaint(&update);
        painter->BeginPaintPass(&window, CSharedDCPtr::FromWindowDC(std::move(dc), true), update, 0, false);
        EXPECT_EQ(painter->GetClientRect(), c.client) << c.w << "x" << c.h << (c.large ? " large" : "");
        EXPECT_EQ(painter->GetMonitorBarRect(), c.bar);
        painter->EndPaintPass();
    }
    painter->SetMonitorBarShown(false);
    BeginPass(240, 320);
    EXPECT_EQ(painter->GetClientRect(), (Rect{0, 0, 240, 320}));
    EXPECT_EQ(painter->GetScreenCenter(), (Point{120, 160}));
    // With the last argument true the centre drops to three quarters of the height: 320 * 3 / 4 =
    // 240.
    BeginPass(240, 320, 0, true);
    EXPECT_EQ(painter->GetScreenCenter(), (Point{120, 240}));
}

TEST_F(PaintPass, AnUpdateWithinTheBarStripLeavesTheMapUnfilled)
{
    Surface window(240, 320);
    InitPainter(&window);
    painter->LoadSchemeResources(true); // black background
    painter->SetMonitorBarShown(true);
    {
        Rect update;
        auto dc = window.BeginPaint(&update);
        painter->BeginPaintPass(&window, CSharedDCPtr::FromWindowDC(std::move(dc), true), update, 0, false);
        painter->EndPaintPass();
    }
    EXPECT_EQ(window.GetPixel(100, 100), 0u);
    EXPECT_EQ(window.GetPixel(100, 300), kWhite) << "the bar strip is the monitors' to fill";

    painter->LoadSchemeResources(false); // white background now
    // Blue is the background of neither scheme, so if the next pass filled the map, (100, 100)
    // would turn white.
    window.GetDC()->FillRect(Rect{0, 0, 240, 320}, *Brush::CreateSolid(kBlue));
    Rect bar = painter->GetMonitorBarRect();
    {
        Rect discard;
        // Ending a paint at once clears whatever is still invalid, so the check below sees only
        // what RedrawMonitorBar adds.
        window.BeginPaint(&discard).reset();
    }
    painter->RedrawMonitorBar();
    ASSERT_EQ(window.InvalidRect(), bar);
    Rect update;
    auto dc = window.BeginPaint(&update);
    painter->BeginPaintPass(&window, CSharedDCPtr::FromWindowDC(std::move(dc), true), update, 0, false);
    painter->EndPaintPass();
    EXPECT_EQ(window.GetPixel(100, 100), kBlue);
}

// The ScaleD at which 2000 pixels at the equator measure 1999 or 2000 metres.
int ScaleForOneMetrePerPixel()
{
    for (int s = 1000; s < 1200; ++s) {
        // This comes to 50 * s, so s = 1000 gives 50000. Near the match one step of s adds about
        // 2000 / s, almost 2 metres, and could jump over 2000; accepting 1999 too closes that gap.
        const int64_t lon = (640LL * 2000 * s / 100) / 256;
        const int d = GetFlatDistance(GeoPoint(0, 0), GeoPoint(static_cast<int32_t>(lon), 0));
        if (d == 2000 || d == 1999)
            return s;
    }
    return 0;
}

TEST_F(PaintPass, TheScaleBarGrowsSegmentsUntilTheNextWouldPassTheEdge)
{
    const int scale = ScaleForOneMetrePerPixel();
    ASSERT_NE(scale, 0);
    PutScale(scale);
    InitPainter();
    painter->LoadSchemeResources(false);
    BeginPass(240, 320);
    painter->PaintScaleBar();
    // Odd segments are black outside, even ones light grey; the bar ends at 180.
    const int y = 319 - 3;
    EXPECT_EQ(At(5, y), 0u);
    EXPECT_EQ(At(20, y), Rgb(0xCF, 0xCF, 0xCF));
    EXPECT_EQ(At(55, y), 0u);
    EXPECT_EQ(At(130, y), Rgb(0xCF, 0xCF, 0xCF));
    // 178 and 186 lie on either side of the bar's end at 180; 230 shows that no further segment
    // was begun.
    EXPECT_EQ(At(178, y), Rgb(0xCF, 0xCF, 0xCF));
    EXPECT_EQ(At(186, y), kWhite);
    EXPECT_EQ(At(230, y), kWhite);
}

TEST_F(PaintPass, InfoLinesStackDownFromTheTopLeft)
{
    InitPainter();
    painter->LoadSchemeResources(false);
    BeginPass(240, 320);
    // An empty line must take no row. Rows start at 4 and are h + 4 apart, so if it took one,
    // "Second" would start at 12 + 2 * h and fail the last check.
    painter->PaintInfoLine(L"");
    painter->PaintInfoLine(L"First");
    painter->PaintInfoLine(L"Second");
    auto inkRows = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 240; ++x)
                n += At(x, y) == 0;
        return n;
    };
    const int h = painter->GetFontCache().GetFontByKind(4, 0)->CellHeight();
    EXPECT_GT(inkRows(4, 4 + h), 0);
    EXPECT_GT(inkRows(8 + h, 8 + 2 * h), 0);
    EXPECT_EQ(inkRows(9 + 2 * h, 320), 0);
}

TEST_F(PaintPass, CentredMessagesSitAboveAndBelowTheCentre)
{
    InitPainter();
    painter->LoadSchemeResources(false);
    BeginPass(240, 320);
    painter->PaintCenteredMessage(L"Searching ...", L"");
    bool above = false, below = false;
    // Scans sixty rows on each side of the centre at 160; the empty second string must leave the
    // lower ones clear.
    for (int y = 100; y < 220; ++y)
        for (int x = 0; x < 240; ++x)
            if (At(x, y) == 0x3F3F7F)
                (y < 160 ? above : below) = true;
    EXPECT_TRUE(above);
    EXPECT_FALSE(below);
}

TEST_F(PaintPass, TheCompassSitsBelowTheStatusIconAndTurnsWithTheMap)
{
    InitPainter();
    painter->LoadSchemeResources(false);
    BeginPass(240, 320);
    painter->PaintCompass(); // no status icon drawn: at the top right
    EXPECT_EQ(At(224, 16 - 10), kBlue);
    EXPECT_EQ(At(224, 16 + 10), kRed);

    BeginPass(240, 320);
    // The icon has to be painted before the compass, whose centre then moves down from y 16 to 48.
    painter->PaintGpsStatusIcon(3);
    painter->PaintCompass();
    EXPECT_EQ(At(224, 48 - 10), kBlue) << "below the 32-pixel icon";
    int icon = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 208; x < 240; ++x)
            icon += At(x, y) != kWhite;
    EXPECT_GT(icon, 100) << "the icon";

    // A new pass drops the icon's offset, so the compass is back at y 16. The angle is in tenths
    // of a degree.
    BeginPass(240, 320, 900);
    painter->PaintCompass();
    EXPECT_EQ(At(224 - 10, 16), kBlue) << "turned by 90 degrees the blue tip points left";
    EXPECT_EQ(At(224 + 10, 16), kRed);
}

} // namespace

#include "tests/support/QuietWindowHandler.h"

namespace {

TEST_F(PaintPass, FullScreenModeFollowsTheRequest)
{
    QuietWindowHandler handler;
    platform::window::CMainWindow window(L"Tolmo", handler);
    ASSERT_TRUE(window.Create(240, 320));
    window.Show();
    InitPainter(window.GetSurface());
    painter->SetMainWindow(&window);
    painter->SetFullScreen(true);
    EXPECT_TRUE(painter->IsFullScreen());
    EXPECT_TRUE(window.IsFullScreen());
    painter->SetFullScreen(false);
    EXPECT_FALSE(painter->IsFullScreen());
    EXPECT_FALSE(window.IsFullScreen());
    // The painter belongs to the fixture and outlives this local window, so it must let go of the
    // pointer first.
    painter->SetMainWindow(nullptr);
    window.DestroyWindow();
}

} // namespace
