// The application's state-following tasks: the computed monitors from the machine's readings
// (memory with its low-memory guard, battery, processor load), the relative course, the
// raster monitors without a raster map, full screen following activation, the service host,
// and the Sun switching low light through the dispatcher.
#include "app/CommandIds.h"
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using app_test::PumpUntil;

namespace {

// An existing file is replaced, so a test can rewrite one reading again and again. The temporary
// stream closes at the end of its statement, so the text is on disk before the next UpdateMonitors
// reads it.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Called before the application is built, so the values are there when it starts. A failing
// ASSERT_EQ leaves only this helper; the calling test runs on.
void WriteSetting(const wchar_t* name, const std::wstring& text)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key),
              platform::ERROR_SUCCESS);
    CRegString value;
    value.Init(key, name);
    value.Set(text);
    platform::RegCloseKey(key);
}

// Each test makes its Running as a local, so the application exits before TearDown shuts the
// registry down and before the temporary folders go.
class TimerTasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(48.1, 9.2, 1200);
    }
    void TearDown() override { platform::RegShutdown(); }

    // The window keeps to the order of declaration: it is built after the application it refers to
    // and destroyed before it, once app.Exit() has run. The GPS port is stopped so that positions
    // come from the test alone.
    struct Running {
        CMapApp app;
        platform::window::CMainWindow window{L"Tolmo", app};
        Running()
        {
            // EXPECT, because the fatal ASSERT macros cannot be used in a constructor.
            EXPECT_TRUE(window.Create());
            app.GetGPSPort().Stop();
        }
        ~Running() { app.Exit(); }
    };

    // Readings from files of the test and a clock it moves.
    CMapApp::CSystemReadings Readings()
    {
        CMapApp::CSystemReadings r;
        r.memInfo = (dir_ / "meminfo").string();
        r.powerSupplies = (dir_ / "power_supply").string();
        r.upTime = (dir_ / "uptime").string();
        // The clock is read through the fixture at each call, so changing now_ later moves the
        // application's time without setting the readings again.
        r.tick = [this] { return now_; };
        return r;
    }

    TempHome home_;
    TempDir dir_;
    uint64_t now_ = 100000;
};

} // namespace

// One application goes through all the cases in order, so the last one also shows that both guards
// lift once memory is back. The map is still allowed at 1024 KiB and gone at 800; the track is
// still allowed at 512 KiB and gone at 400.
TEST_F(TimerTasksTest, LowMemoryDisablesTheMapThenTheTrack)
{
    Running r;
    r.app.SetSystemReadings(Readings());
    struct Case {
        unsigned availableKiB;
        bool mapDisabled, trackDisabled;
    };
    const Case cases[] = {{2048, false, false}, {1024, false, false}, {800, true, false},
                          {512, true, false},   {400, true, true},    {4096, false, false}};
    for (const Case& c : cases) {
        // MemFree stays at 1 kB throughout: a guard that read it instead of MemAvailable would
        // disable everything in the first case.
        WriteText(dir_ / "meminfo", "MemTotal: 8000000 kB\nMemFree: 1 kB\nMemAvailable: " +
                                        std::to_string(c.availableKiB) + " kB\n");
        r.app.UpdateMonitors();
        EXPECT_EQ(r.app.IsMapDisabled(), c.mapDisabled) << c.availableKiB;
        EXPECT_EQ(r.app.IsTrackDisabled(), c.trackDisabled) << c.availableKiB;
        EXPECT_TRUE(r.app.GetMemoryMonitor().HasValue());
        // The monitor holds bytes: 800 kB in the file gives 819200.
        EXPECT_EQ(r.app.GetMemoryMonitor().GetValue(), c.availableKiB * 1024u);
    }
}

TEST_F(TimerTasksTest, BatteryShowsItsChargeAndNothingWithoutOne)
{
    Running r;
    r.app.SetSystemReadings(Readings());
    // A mains supply alone must not count as a battery, though it has an entry in the same folder.
    std::filesystem::create_directories(dir_ / "power_supply/AC");
    WriteText(dir_ / "power_supply/AC/type", "Mains\n");
    r.app.UpdateMonitors();
    EXPECT_FALSE(r.app.GetBatteryMonitor().HasValue());

    WriteText(dir_ / "power_supply/BAT0/type", "Battery\n");
    WriteText(dir_ / "power_supply/BAT0/capacity", "57\n");
    r.app.UpdateMonitors();
    ASSERT_TRUE(r.app.GetBatteryMonitor().HasValue());
    EXPECT_EQ(r.app.GetBatteryMonitor().GetValue(), 57);
}

TEST_F(TimerTasksTest, ProcessorLoadIsMeasuredOverMoreThan900Milliseconds)
{
    // hardware_concurrency may return 0 when the count is unknown; one processor is then assumed,
    // as the idle times below are multiplied by it.
    unsigned cpus = std::thread::hardware_concurrency();
    if (cpus == 0)
        cpus = 1;
    // The idle time of all processors together, in seconds with two decimals.
    auto writeIdle = [&](unsigned centiseconds) {
        // 100000 is written as "1000.00". The first number never changes, so elapsed time has to
        // come from the test's clock.
        char text[64];
        std::snprintf(text, sizeof text, "5000.00 %u.%02u\n", centiseconds / 100, centiseconds % 100);
        WriteText(dir_ / "uptime", text);
    };
    // Must come before SetSystemReadings, which takes the baseline from this file.
    writeIdle(100000);
    Running r;
    r.app.SetSystemReadings(Readings()); // the baseline: now, idle 1000 s

    now_ += 500;
    // The counter sums all processors, so 250 ms idle on each of 4 adds 100 hundredths, giving
    // "1001.00".
    writeIdle(100000 + 25 * cpus);
    r.app.UpdateMonitors();
    EXPECT_FALSE(r.app.GetCPUMonitor().HasValue()); // too soon: nothing measured

    now_ += 500; // 1000 ms since the baseline, 250 ms of them idle
    r.app.UpdateMonitors();
    ASSERT_TRUE(r.app.GetCPUMonitor().HasValue());
    EXPECT_EQ(r.app.GetCPUMonitor().GetValue(), 75);

    now_ += 600; // not yet: the value stays
    // Another 1000 ms idle for each processor, counted from the measurement just made, which
    // became the new baseline.
    writeIdle(100000 + 25 * cpus + 100 * cpus);
    r.app.UpdateMonitors();
    EXPECT_EQ(r.app.GetCPUMonitor().GetValue(), 75);
    now_ += 400; // 1000 ms, all idle
    r.app.UpdateMonitors();
    EXPECT_EQ(r.app.GetCPUMonitor().GetValue(), 0);
}

// The relative course is course minus azimuth, brought into -179 to 180. With an azimuth of 350,
// course 10 gives -340, shown as 20; course 170 gives -180, shown as 180; course 171 gives -179.
TEST_F(TimerTasksTest, RelativeCourseTurnsRoundNorth)
{
    Running r;
    const GeoPoint fix{DegreesToUnits(9.2), DegreesToUnits(48.1)};
    r.app.Fix(fix, 0.0, 1.0);
    // A target a little west of north.
    r.app.SetNavigation(CMapApp::navPoint,
                        GeoPoint{fix.lon - DegreesToUnits(0.0026), fix.lat + DegreesToUnits(0.01)});
    r.app.UpdateMonitors();
    const int azimuth = r.app.GetAzimuthMonitor().GetValue();
    // Above 340, adding 20 passes 360, so the first case really crosses north.
    ASSERT_GT(azimuth, 340);
    struct Case {
        int course, relative;
    };
    for (const Case& c : {Case{(azimuth + 20) % 360, 20}, Case{(azimuth + 340) % 360, -20},
                          Case{(azimuth + 180) % 360, 180}, Case{(azimuth + 181) % 360, -179}}) {
        {
            CGlobalLock lock;
            r.app.GetCourseMonitor().SetValue(c.course);
        }
        r.app.UpdateMonitors();
        EXPECT_EQ(r.app.GetRelativeCourseMonitor().GetValue(), c.relative) << c.course;
    }
}

TEST_F(TimerTasksTest, ZoomMonitorsShowADashWithoutARasterMap)
{
    Running r;
    r.app.SetMapType(0);
    r.app.UpdateMonitors();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.app.GetZoomMonitor(i).GetText(), L"-") << i;
}

TEST_F(TimerTasksTest, FullScreenStaysWhileTheWindowIsInSight)
{
    app_test::WriteOption(L"FullScreen", true);
    Running r;
    EXPECT_TRUE(r.window.IsFullScreen());
    // A box of ours or another program's window has the focus: the window is still seen, and
    // the soft keys must not come back under the user's finger.
    r.app.OnActivate(false);
    EXPECT_TRUE(r.window.IsFullScreen());
    // The option still decides, active or not.
    r.app.OnCommand(optFullScreen);
    EXPECT_FALSE(r.window.IsFullScreen());
    r.app.OnCommand(optFullScreen);
    EXPECT_TRUE(r.window.IsFullScreen());
    r.app.OnActivate(true);
    EXPECT_TRUE(r.window.IsFullScreen());
}

TEST_F(TimerTasksTest, ServerHostFollowsTheTestServerOption)
{
    WriteSetting(L"ServiceHost", L"service.example.org");
    WriteSetting(L"TestServiceHost", L"test.example.org");
    Running r;
    // The command toggles the option, so the test must start with it off for the second host to be
    // expected.
    ASSERT_FALSE(GetOptions().Get(optTestServer));
    EXPECT_EQ(r.app.GetServerHost(), "service.example.org");
    r.app.OnCommand(optTestServer);
    EXPECT_EQ(r.app.GetServerHost(), "test.example.org");
    EXPECT_EQ(r.app.GetTrackStep(), 1);
}

// The Sun decides on the GPS thread with the lock held; the switch reaches the dispatcher on
// the user-interface thread, which toggles the option and its check mark.
TEST_F(TimerTasksTest, SunsetSwitchesLowLightThroughTheDispatcher)
{
    app_test::WriteOption(L"AutomaticLight", true);
    app_test::WriteOption(L"LowLight", false);
    Running r;
    CTimeMonitor gpsTime;
    {
        // The lock is released before the thread starts. The thread takes it too, and join would
        // never return if this thread still held it.
        CGlobalLock lock;
        gpsTime.SetTime(platform::SystemTime{2024, 12, 21, 23, 0, 0, 0}); // a winter night
    }
    std::thread gps([&] {
        CGlobalLock lock;
        r.app.GetSun().Update(gpsTime, GeoPoint{DegreesToUnits(9.2), DegreesToUnits(48.1)});
    });
    gps.join();
    // Joining is not enough: the option changes only when this thread handles the posted switch,
    // so messages are pumped until it does.
    EXPECT_TRUE(PumpUntil([&] { return GetOptions().Get(optLowLight); }));
    platform::MenuItemInfo info;
    ASSERT_NE(g_MainMenu.GetHandle(), nullptr);
    // Stays false if the menu has no such command, so a missing item fails the test as well.
    bool checked = false;
    // A std::function, so that the lambda can call itself for submenus. The shared info is
    // overwritten by the inner call, which does no harm because it is filled again for each item.
    std::function<void(platform::HMENU)> find = [&](platform::HMENU menu) {
        for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
            platform::GetMenuItem(menu, i, &info);
            if (info.kind == platform::MenuItemInfo::Popup)
                find(info.popup);
            else if (info.kind == platform::MenuItemInfo::Command && info.id == static_cast<unsigned>(optLowLight))
                checked = info.checked;
        }
    };
    find(g_MainMenu.GetHandle());
    EXPECT_TRUE(checked);
}
