// The real program on the demo town shows its three screen buttons, Full screen, Zoom out and
// Zoom in, stacked at the bottom right of the map: its own screenshot holds the buttons as
// this test draws them apart, text and frame, pixel for pixel.
#include "display/GDIPainter.h"
#include "platform/Registry.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using app_test::PumpUntil;
using platform::gdi::Rect;

namespace {


platform::gdi::Color ColorOf(QRgb c) { return platform::gdi::Rgb(qRed(c), qGreen(c), qBlue(c)); }

} // namespace

TEST(ScreenButtonsShot, TheProgramShowsItsThreeButtonsAtTheBottomRight)
{
    const fs::path map = app_test::DemoMap();
    if (map.empty() || !fs::exists(map))
        GTEST_SKIP() << "mkgmap could not build the demo map";
    platform::gdi::EnsureGuiApplication();
    TempHome home;
    app_test::RuntimeDir runtime;
    app_test::WriteView(48.1020, 9.183859, 1200);
    // Fonts of one size, so that the buttons drawn here are the program's.
    app_test::WriteOption(L"LargeFonts", false);
    platform::RegShutdown();

    const fs::path shot = app_test::FreshScreenshot("tolmo-screen-buttons.png");
    const QProcessEnvironment env = app_test::ScreenshotEnvironment(shot);
    QProcess program;
    ASSERT_TRUE(app_test::StartAndAwaitPaint(program, env, map, shot)) << "not started, or no paint";
    // The first full picture; later ones only refresh the monitor bar.
    PumpUntil([] { return false; }, 500);
    QImage image(QString::fromStdString(shot.string()));
    program.terminate();
    ASSERT_TRUE(PumpUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    ASSERT_FALSE(image.isNull());

    // The three buttons drawn apart at the right edge of a map as wide as the window.
    const int height = 400;
    platform::gdi::Surface apart(image.width(), height);
    CGDIPainter painter;
    painter.SetOptionSource([](int) { return false; });
    painter.Init(&apart, nullptr);
    painter.LoadSchemeResources(false);
    {
        Rect update;
        auto dc = apart.BeginPaint(&update);
        painter.BeginPaintPass(&apart, CSharedDCPtr::FromWindowDC(std::move(dc), true), update, 0, false);
        painter.PaintButton(L"Full screen", 0, false);
        painter.PaintButton(L"Zoom out", 1, false);
        painter.PaintButton(L"Zoom in", 2, false);
        painter.EndPaintPass();
    }
    const auto& buttons = painter.GetRecordedButtons();
    ASSERT_EQ(buttons.size(), 3u);
    const int top = buttons[2].m_Rect.top;

    // Where the map ends above the monitor bar and the soft keys is not known here: the
    // buttons must be found, whole, at some height near the bottom.
    auto mismatches = [&](int shift) {
        int bad = 0;
        for (const auto& b : buttons)
            for (int y = b.m_Rect.top; y < b.m_Rect.bottom; ++y)
                for (int x = b.m_Rect.left; x < b.m_Rect.right; ++x)
                    bad += ColorOf(image.pixel(x, y + shift)) != apart.GetPixel(x, y);
        return bad;
    };
    int found = -1;
    for (int shift = image.height() - height; shift >= image.height() / 2 - top && found < 0; --shift)
        if (mismatches(shift) == 0)
            found = shift;
    ASSERT_GE(found, 0) << "the buttons are not in " << shot;
    // At the bottom: below them lie at most the monitor bar and the soft keys.
    EXPECT_GT(buttons[0].m_Rect.bottom + found, image.height() * 3 / 4);
}
