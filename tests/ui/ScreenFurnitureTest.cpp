// One paint pass of the screen painter with the monitor bar and the screen buttons, as the
// main paint draws them: a picture in the build folder, and the hit tests after the pass.
#include "display/GDIPainter.h"
#include "display/Monitors.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "tests/ui/PngFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Menu.h"
#include "ui/MonitorBar.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ui_test;
using platform::gdi::Rect;

class ScreenFurnitureTest : public SettingsTest {};

TEST_F(ScreenFurnitureTest, APassPaintsTheBarAndTheButtonsAndEndsThePaint)
{
    platform::gdi::EnsureGuiApplication();
    CMenu menu;
    menu.CreatePopup();
    menu.AppendItem(L"Zoom in", 4103);
    menu.AppendItem(L"Zoom out", 4104);
    menu.AppendItem(L"Full screen", 4121);
    menu.GetRootCommandList().SetRegistryKey(key_);
    menu.GetRootCommandList().LoadButtons();

    CSpeedMonitor speed;
    speed.SetName(L"Speed");
    speed.SetValue(12);
    CTextMonitor fix;
    fix.SetName(L"Status");
    fix.SetText(L"3D");
    CMonitorBar bar;
    bar.SetRegistryKey(key_);
    bar.AddMonitor(&speed);
    bar.AddMonitor(&fix);

    platform::gdi::Surface window(240, 320);
    CGDIPainter painter;
    painter.SetOptionSource([](int) { return false; });
    painter.Init(&window, key_);
    painter.LoadSchemeResources(false);
    painter.SetMonitorBarShown(true);
    {
        Rect update;
        auto dc = window.BeginPaint(&update);
        painter.BeginPaintPass(&window, CSharedDCPtr::FromWindowDC(std::move(dc), true), update, 0, false);
        menu.GetRootCommandList().PaintButtons(painter, [](int id) { return id == 4103; });
        bar.Paint(painter, painter.GetMonitorBarRect(), false, painter.IsPortrait(), false);
        painter.EndPaintPass();
    }
    EXPECT_FALSE(window.HasInvalid());

    // The pass is over: a second paint can begin.
    {
        Rect again;
        window.Invalidate();
        auto dc = window.BeginPaint(&again);
        EXPECT_EQ(again, (Rect{0, 0, 240, 320}));
    }

    auto picture = platform::gdi::Bitmap::Create(240, 320);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            picture->Bits()[static_cast<size_t>(y) * static_cast<size_t>(picture->Stride()) + static_cast<size_t>(x)] =
                window.GetPixel(x, y);
    std::filesystem::create_directories(TOLMO_BUILD_DIR "/screenshots");
    EXPECT_TRUE(WritePng(*picture, TOLMO_BUILD_DIR "/screenshots/map-with-bar-and-buttons.png"));

    // Portrait: the strip of 32 pixels at the bottom, three cells over two monitors.
    EXPECT_EQ(painter.GetMonitorBarRect(), (Rect{0, 288, 240, 320}));
    ASSERT_EQ(bar.GetLayout().size(), 3u);
    EXPECT_EQ(bar.HitTest(platform::gdi::Point{200, 300}), 0);
    EXPECT_EQ(window.GetPixel(0, 300), 0x000000u); // the cell frame in the day scheme's cursor colour

    // Three buttons stacked up from 20 pixels above the map's bottom, hit where they were drawn.
    const auto& buttons = painter.GetRecordedButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].m_Rect.right, 237);
    EXPECT_LT(buttons[0].m_Rect.bottom, 288 - 20 + 1);
    EXPECT_GT(buttons[0].m_Rect.top, buttons[1].m_Rect.top);
    const Rect b2 = buttons[2].m_Rect;
    EXPECT_EQ(painter.HitTestScreenButton(platform::gdi::Point{b2.left + 1, b2.top + 1}), 2);
    int grey = 0;
    for (int y = b2.top; y < b2.bottom; ++y)
        for (int x = b2.left; x < b2.right; ++x)
            grey += window.GetPixel(x, y) == 0x7F7F7Fu;
    EXPECT_GT(grey, 10); // Zoom in is disabled
}

} // namespace
