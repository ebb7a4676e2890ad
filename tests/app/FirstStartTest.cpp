// What a first start shows and keeps: the monitor bar's cells hold the GPS readings (the
// options only wait in the cells' menus), "Large fonts" follows the screen's density unless a
// value is stored, and the map goes on painting while the window only lacks the focus.
#include "app/MapApp.h"

#include "foundation/Options.h"
#include "foundation/TextCodec.h"
#include "platform/Registry.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "platform/menu/Menu.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using app_test::PumpUntil;

namespace {

constexpr const wchar_t* kKey = L"Software\\Ostrand\\Corvexa";

// The cells as "Monitors" stores them: per cell a 32-bit count of UTF-16 units, then the units.
std::vector<std::wstring> StoredCells()
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, kKey, &key) != platform::ERROR_SUCCESS)
        return {};
    uint32_t type = 0, size = 0;
    std::vector<std::wstring> cells;
    if (platform::RegQueryValue(key, L"Monitors", &type, nullptr, &size) == platform::ERROR_SUCCESS &&
        type == platform::REG_BINARY) {
        std::vector<uint8_t> data(size);
        platform::RegQueryValue(key, L"Monitors", &type, data.data(), &size);
        size_t off = 0;
        while (off + 4 <= data.size()) {
            const uint32_t n = data[off] | (data[off + 1] << 8) | (data[off + 2] << 16) |
                               (static_cast<uint32_t>(data[off + 3]) << 24);
            off += 4;
            if (off + 2 * size_t{n} > data.size())
                break;
            std::u16string units;
            for (uint32_t i = 0; i < n; ++i, off += 2)
                units.push_back(static_cast<char16_t>(data[off] | (data[off + 1] << 8)));
            cells.push_back(Utf16ToWide(units));
        }
    }
    platform::RegCloseKey(key);
    return cells;
}

// The id of the command item with this text, searched through the submenus.
unsigned FindItem(platform::HMENU menu, const std::wstring& text)
{
    for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
        platform::MenuItemInfo info;
        platform::GetMenuItem(menu, i, &info);
        if (info.kind == platform::MenuItemInfo::Popup) {
            if (const unsigned id = FindItem(info.popup, text))
                return id;
        } else if (info.kind == platform::MenuItemInfo::Command && info.text == text) {
            return info.id;
        }
    }
    return 0;
}

QWidget* TopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("Tolmo") && w->isVisible())
            return w;
    return nullptr;
}

class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override { platform::gdi::EnsureGuiApplication(); }
    void TearDown() override { platform::RegShutdown(); }
    TempHome home_;
};

} // namespace

TEST_F(FirstStartTest, TheMonitorBarShowsTheReadingsAndTheCellMenusOfferTheOptions)
{
    {
        CMapApp app;
        platform::window::CMainWindow window(L"Tolmo", app);
        ASSERT_TRUE(window.Create());
        app.Exit();
    }
    platform::RegShutdown();
    // The application's readings in the order they are registered, the GPS receiver's among
    // them, up to the 30 cells; no option takes a cell.
    const std::vector<std::wstring> expected = {
        L"Distance", L"Azimuth", L"Course", L"Relative course", L"Route distance", L"Speed", L"CalcSpeed",
        L"Max speed", L"Connection", L"GPS time", L"GPS data", L"Satellites", L"Internet", L"HDOP", L"Altitude",
        L"Alt. correction", L"Longitude", L"Latitude", L"Memory", L"Download queue", L"Data in", L"Data out",
        L"Data total", L"Battery", L"Odo total", L"Odo 1", L"Odo 2", L"Pause timer", L"Sunrise", L"Daytime"};
    EXPECT_EQ(StoredCells(), expected);

    // The next start keeps the cells; an option is still there to be chosen for one.
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(app.GetMonitorBar().GetCells(), expected);
    bool offered = false;
    const platform::PopupMenuChooser before =
        platform::SetPopupMenuChooser([&](platform::HMENU menu, platform::gdi::Point) {
            const unsigned id = FindItem(menu, L"Follow cursor");
            offered = id != 0;
            return id;
        });
    app.GetMonitorBar().ShowContextMenu(window.GetHwnd(), 2, platform::gdi::Point{10, 10});
    platform::SetPopupMenuChooser(before);
    EXPECT_TRUE(offered);
    EXPECT_EQ(app.GetMonitorBar().GetCells()[2], L"Follow cursor");
    app.Exit();
    platform::RegShutdown();
    EXPECT_EQ(StoredCells()[2], L"Follow cursor");
}

TEST(LargeFontsDefault, OnlyAScreenAboutTwiceAsDenseAsADesktopGetsLargeFonts)
{
    struct Case {
        double dpi;
        bool large;
    } cases[] = {{0, false},     {96, false}, {120, false}, {144, false},
                 {167.9, false}, {168, true}, {192, true},  {288, true}};
    for (const Case& c : cases)
        EXPECT_EQ(CMapApp::IsDenseScreen(c.dpi), c.large) << c.dpi;
}

// In a process of its own with the environment (and the settings) the parent gives it: the
// screen's density as the window reports it and the option that follows from it.
TEST(LargeFontsDefault, Child)
{
    const char* expected = std::getenv("TOLMO_EXPECT_LARGE_FONTS");
    if (!expected)
        GTEST_SKIP() << "started by LargeFontsFollowTheScreenDensityUnlessStored";
    platform::gdi::EnsureGuiApplication();
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(GetOptions().Get(optLargeFonts), std::string(expected) == "1")
        << "density " << window.GetPixelDensity();
    app.Exit();
}

TEST_F(FirstStartTest, LargeFontsFollowTheScreenDensityUnlessStored)
{
    // A 480x640 window on a 96-dpi desktop: the old rule (bottom edge past 400) made the
    // labels twice as big here.
    {
        CMapApp app;
        platform::window::CMainWindow window(L"Tolmo", app);
        ASSERT_TRUE(window.Create(480, 640));
        EXPECT_DOUBLE_EQ(window.GetPixelDensity(), 96.0);
        EXPECT_FALSE(GetOptions().Get(optLargeFonts));
        app.Exit();
    }
    platform::RegShutdown();

    // Panels that Qt scales by their device pixel ratio: the map is drawn at the panel's own
    // pixels, so their density is the logical one times the ratio.
    TempDir panels;
    auto panel = [&](const char* name, double ratio) {
        const std::string path = (panels / name).string();
        std::ofstream(path) << "{\"screens\": [{\"name\": \"panel\", \"x\": 0, \"y\": 0, \"width\": 240, "
                               "\"height\": 320, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": "
                            << ratio << "}]}\n";
        return "offscreen:configfile=" + path;
    };
    const std::string ratio2 = panel("dpr2.json", 2), ratio15 = panel("dpr15.json", 1.5);

    // Other screens, each in a process of its own (Qt reads them at its start).
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;
        bool stored, storedValue;
        const char* expected;
    } cases[] = {
        {"a 192-dpi screen that Qt does not scale", {{"QT_ENABLE_HIGHDPI_SCALING", "0"}, {"QT_FONT_DPI", "192"}},
         false, false, "1"},
        {"a 192-dpi screen that Qt scales by 2", {{"QT_FONT_DPI", "192"}}, false, false, "1"},
        {"a panel of device pixel ratio 2", {{"QT_QPA_PLATFORM", ratio2.c_str()}}, false, false, "1"},
        {"a panel of device pixel ratio 2 with Large fonts stored off", {{"QT_QPA_PLATFORM", ratio2.c_str()}}, true,
         false, "0"},
        {"a panel of device pixel ratio 1.5", {{"QT_QPA_PLATFORM", ratio15.c_str()}}, false, false, "0"},
        {"a 144-dpi screen", {{"QT_ENABLE_HIGHDPI_SCALING", "0"}, {"QT_FONT_DPI", "144"}}, false, false, "0"},
        {"a dense screen with Large fonts stored off",
         {{"QT_ENABLE_HIGHDPI_SCALING", "0"}, {"QT_FONT_DPI", "192"}}, true, false, "0"},
        {"a desktop with Large fonts stored on", {}, true, true, "1"},
    };
    for (const Case& c : cases) {
        TempHome home;
        if (c.stored)
            app_test::WriteOption(L"LargeFonts", c.storedValue);
        platform::RegShutdown();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TOLMO_EXPECT_LARGE_FONTS", c.expected);
        for (const auto& [name, value] : c.env)
            env.insert(name, value);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--gtest_filter=LargeFontsDefault.Child")});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.what;
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << c.what << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << c.what << "\n" << output.toStdString();
    }
}

TEST_F(FirstStartTest, TheMapPaintsWithoutTheFocusAndWaitsWhileOutOfSight)
{
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    app.GetGPSPort().Stop(); // no receiver here
    window.Show();
    ASSERT_TRUE(PumpUntil([&] { return app.GetPaintCount() > 0; }));

    // Another application has the focus: the map and the timer's monitors go on.
    app.OnActivate(false);
    int painted = app.GetPaintCount();
    app.GetPainter().Redraw();
    ASSERT_TRUE(PumpUntil([&] { return app.GetPaintCount() > painted; }));
    EXPECT_FALSE(app.IsPaintPending());
    painted = app.GetPaintCount();
    app.OnTimer(1);
    ASSERT_TRUE(PumpUntil([&] { return app.GetPaintCount() > painted; }));

    // Minimised: nothing is drawn, nothing is left to ask again, and the timer draws nothing.
    QWidget* top = TopLevel();
    ASSERT_NE(top, nullptr);
    top->showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return window.IsObscured(); }));
    painted = app.GetPaintCount();
    app.GetPainter().Redraw();
    ASSERT_TRUE(PumpUntil([&] { return app.IsPaintPending(); }));
    app.OnTimer(1);
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(app.GetPaintCount(), painted);
    EXPECT_FALSE(window.GetSurface()->HasInvalid());

    // Back in sight, still without the focus: the put-off paint comes.
    top->showNormal();
    ASSERT_TRUE(PumpUntil([&] { return app.GetPaintCount() > painted; }));
    EXPECT_FALSE(window.IsObscured());
    EXPECT_FALSE(app.IsPaintPending());
    app.Exit();
}
