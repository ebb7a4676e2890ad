// The application object inside its main window: simulated and real fixes through the
// whole fix path, losing the fix, waypoint proximity, painting without the focus, and the end.
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "platform/Paths.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/MenuBar.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TempDir.h"
#include "tracks/TrackSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using app_test::PumpUntil;

namespace {

const double kLat = 48.1;
const double kLon = 9.2;

class MapAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(kLat, kLon, 1200);
    }
    void TearDown() override { platform::RegShutdown(); }

    // Lets the window paint and so take over a pending view centre.
    void Paint(CMapApp& app)
    {
        ASSERT_TRUE(app_test::Repaint(app));
    }

    TempHome home_;
};

std::vector<std::string> PointLines(const std::wstring& path)
{
    std::ifstream in(platform::ToUtf8(path));
    std::vector<std::string> lines;
    int n = 0;
    for (std::string line; std::getline(in, line); ++n)
        if (n >= 6 && !line.empty()) // the .plt header has six lines
            lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(MapAppTest, SimulatedFixesMoveTheCursorFollowTheViewAddToOdometersAndRecord)
{
    std::wstring trackFile;
    {
        CMapApp app;
        platform::window::CMainWindow window(L"Tolmo", app);
        ASSERT_TRUE(window.Create());
        app.GetGPSPort().Stop(); // the test plays the receiver
        window.Show();
        ASSERT_TRUE(PumpUntil([&] { return app.GetPaintCount() > 0; }));
        const GeoPoint a = app.GetPainter().GetCenter();
        EXPECT_EQ(a, (GeoPoint{DegreesToUnits(kLon), DegreesToUnits(kLat)}));

        // "Cursor here": the first fix shows the cursor and adds nothing.
        app.SimulateFixAtCenter();
        EXPECT_TRUE(app.IsFixShown());
        EXPECT_EQ(app.GetLastFix(), a);
        EXPECT_EQ(app.GetOdometer(0).GetValue(), 0.0);
        EXPECT_DOUBLE_EQ(app.GetHDOPMonitor().GetValue(), 50.0);

        // A receiver's fix 300 m north, on the GPS thread's path (the lock held).
        const GeoPoint b{a.lon, a.lat + DegreesToUnits(0.0027)};
        {
            CGlobalLock lock;
            app.Fix(b, 0.0, 1.5);
        }
        Paint(app);
        EXPECT_EQ(app.GetPainter().GetCenter(), b); // followed
        EXPECT_EQ(app.GetLastFix(), b);
        const double ab = GetGreatCircleDistance(a, b);
        EXPECT_GT(ab, 290.0);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(app.GetOdometer(i).GetValue(), ab) << i;
        EXPECT_TRUE(app.GetCourseMonitor().HasValue());
        EXPECT_EQ(app.GetCourseMonitor().GetValue(), 0); // due north
        EXPECT_NEAR(app.GetLatitudeMonitor().GetValue(), kLat + 0.0027, 1e-6);

        // The same point again changes nothing but the monitors.
        app.Fix(b, 0.0, 2.0);
        EXPECT_DOUBLE_EQ(app.GetOdometer(1).GetValue(), ab);
        EXPECT_DOUBLE_EQ(app.GetHDOPMonitor().GetValue(), 2.0);

        // The user moves the map east and sets the cursor there.
        const GeoPoint c{b.lon + DegreesToUnits(0.004), b.lat};
        app.GetPainter().SetCenter(c, true);
        Paint(app);
        app.SimulateFixAtCenter();
        EXPECT_EQ(app.GetLastFix(), c);
        EXPECT_DOUBLE_EQ(app.GetOdometer(0).GetValue(), ab + GetGreatCircleDistance(b, c));
        EXPECT_EQ(app.GetCourseMonitor().GetValue(), 90);

        // After a loss of fix the next fix starts the odometers afresh.
        app.NoFix();
        EXPECT_FALSE(app.IsFixShown());
        EXPECT_FALSE(app.GetHDOPMonitor().HasValue());
        const double before = app.GetOdometer(0).GetValue();
        const GeoPoint d{c.lon, c.lat + DegreesToUnits(0.01)};
        app.Fix(d, 0.0, 1.0);
        EXPECT_DOUBLE_EQ(app.GetOdometer(0).GetValue(), before);

        trackFile = app.GetTrackList().GetCurrentTrack().GetFileName();
        app.Exit();
    }
    // The recording holds every distinct fix, written as it came.
    ASSERT_TRUE(std::filesystem::exists(platform::ToUtf8(trackFile))) << platform::ToUtf8(trackFile);
    const std::vector<std::string> points = PointLines(trackFile);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(std::atof(points[0].c_str()), kLat, 1e-6);
    EXPECT_NEAR(std::atof(points[1].c_str()), kLat + 0.0027, 1e-6);
    // The odometers were stored and come back at the next start.
    {
        CMapApp app;
        platform::window::CMainWindow window(L"Tolmo", app);
        ASSERT_TRUE(window.Create());
        app.GetGPSPort().Stop(); // the test plays the receiver
        EXPECT_GT(app.GetOdometer(0).GetValue(), 500.0);
        app.Exit();
    }
}

TEST_F(MapAppTest, ProximityAndStatus)
{
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    app.GetGPSPort().Stop(); // the test plays the receiver
    const GeoPoint p{DegreesToUnits(kLon), DegreesToUnits(kLat)};
    app.GetWaypoints().AddPoint(p.lon, p.lat + DegreesToUnits(0.0005), -777, L"Gate", 100);
    app.Fix(p, 0.0, 1.0);
    EXPECT_TRUE(app.GetWaypoints().GetPoints().front().m_bInside); // "Sound" is on by default

    EXPECT_EQ(app.GetLastGPSStatus(), gpsConnected);
    app.Status(gpsFix);
    EXPECT_EQ(app.GetLastGPSStatus(), gpsFix);
    app.Altitude(512.0, 47.5);
    EXPECT_DOUBLE_EQ(app.GetAltitudeMonitor().GetValue(), 512.0);
    app.NoAltitude();
    EXPECT_FALSE(app.GetAltitudeMonitor().HasValue());
    app.Exit();
}

// A window without the focus is still in sight: it paints at once (the wait while it is out
// of sight is in FirstStartTest).
TEST_F(MapAppTest, PaintWhileInactiveDrawsAtOnce)
{
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    app.GetGPSPort().Stop(); // the test plays the receiver
    window.Show();
    ASSERT_TRUE(PumpUntil([&] { return app.GetPaintCount() > 0; }));
    app.OnActivate(false);
    const int painted = app.GetPaintCount();
    app.GetPainter().Redraw();
    ASSERT_TRUE(PumpUntil([&] { return app.GetPaintCount() > painted; }));
    EXPECT_FALSE(app.IsPaintPending());
    EXPECT_FALSE(window.GetSurface()->HasInvalid()); // nothing left to ask again
    app.OnActivate(true);
    EXPECT_FALSE(app.IsPaintPending());
    app.Exit();
    app.Exit(); // a second end is harmless
    app.StopThreads();
}

// A recording that cannot be written is reported on the GPS thread with the lock held: the
// report waits for the user-interface thread instead of opening a box there.
TEST_F(MapAppTest, TrackFileFailureOnTheGpsThreadWaitsForTheTimer)
{
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    app.GetGPSPort().Stop(); // the test plays the receiver
    TempDir dir;
    const auto blocker = dir / "not-a-folder";
    { std::ofstream(blocker) << "x"; }
    {
        CGlobalLock lock;
        GetTrackSettings().TrackFolder.Set(platform::FromUtf8((blocker / "tracks").string()));
        app.GetTrackList().GetCurrentTrack().RestartFileHeader();
    }
    std::thread gps([&] {
        CGlobalLock lock;
        app.Fix(GeoPoint{DegreesToUnits(kLon), DegreesToUnits(kLat)}, 0.0, 1.0);
    });
    gps.join(); // returns: nothing waited for the user, nor for the disk
    WaitForTrackFiles();
    // Once, with the folder that could not be made and why, naming it once.
    const std::string message = platform::ToUtf8(app.GetPendingMessage());
    const std::string folder = (blocker / "tracks").string();
    EXPECT_EQ(message.find("Cannot create the track folder " + folder + ": "), 0u) << message;
    EXPECT_EQ(message.find(folder, message.find(folder) + 1), std::string::npos) << message;
    app.Exit();
}

TEST_F(MapAppTest, NavigationMonitorsFollowTheTarget)
{
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    app.GetGPSPort().Stop(); // the test plays the receiver
    const GeoPoint a{DegreesToUnits(kLon), DegreesToUnits(kLat)};
    const GeoPoint b{a.lon, a.lat + DegreesToUnits(0.001)}; // heading north
    app.Fix(a, 0.0, 1.0);
    app.Fix(b, 0.0, 1.0);
    ASSERT_EQ(app.GetCourseMonitor().GetValue(), 0);

    app.UpdateMonitors();
    EXPECT_FALSE(app.GetDistanceMonitor().HasValue()); // no target

    struct Case { double dLon; int azimuth; int relative; };
    const Case cases[] = {{-0.01, 270, 90}, {0.01, 90, -90}};
    for (const Case& c : cases) {
        const GeoPoint target{b.lon + DegreesToUnits(c.dLon), b.lat};
        app.SetNavigation(CMapApp::navPoint, target);
        app.UpdateMonitors();
        EXPECT_NEAR(app.GetDistanceMonitor().GetValue(), GetGreatCircleDistance(target, b), 0.5);
        EXPECT_EQ(app.GetAzimuthMonitor().GetValue(), c.azimuth);
        EXPECT_EQ(app.GetRelativeCourseMonitor().GetValue(), c.relative);
    }
    EXPECT_TRUE(app.GetMemoryMonitor().HasValue());
    app.SetNavigation(CMapApp::navNone, GeoPoint{0, 0});
    app.UpdateMonitors();
    EXPECT_FALSE(app.GetAzimuthMonitor().HasValue());
    app.Exit();
}

TEST_F(MapAppTest, FirstStartStoresTheDefaults)
{
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    app.GetGPSPort().Stop(); // the test plays the receiver
    auto text = [&](const wchar_t* name) {
        CRegString value;
        value.Init(app.GetRegistryKey(), name);
        return value.Get();
    };
    EXPECT_EQ(text(L"PortSpeed"), L"Default");
    EXPECT_EQ(text(L"GeoidMode"), L"Auto");
    EXPECT_EQ(text(L"WaypointsFile"), platform::FromUtf8((home_.path() / "Documents" / "Waypoints.wpt").string()));
    EXPECT_EQ(platform::MenuBarGetButtonText(window.GetMenuBar(), CMapApp::kSoftKeyContext), L"Context menu");
    EXPECT_EQ(platform::MenuBarGetButtonText(window.GetMenuBar(), CMapApp::kSoftKeyMenu), L"Menu");
    app.Exit();
}

// The program follows a real receiver: NMEA written to a serial port (a pseudo-terminal)
// named in "Port" reaches the fix path through the port thread and moves the last fix.
TEST_F(MapAppTest, FixesFromTheReceiverPortReachTheApplication)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key),
                  platform::ERROR_SUCCESS);
        CRegString port;
        port.Init(key, L"Port");
        port.Set(platform::FromUtf8(pty.name()));
        platform::RegCloseKey(key);
    }
    CMapApp app;
    platform::window::CMainWindow window(L"Tolmo", app);
    ASSERT_TRUE(window.Create());
    // 48.1 N 9.2 E as the receiver says it, in sentences of any talker.
    const std::string sentences = "$GNGGA,120000.00,4806.0000,N,00912.0000,E,1,08,0.9,500.0,M,47.0,M,,*76\r\n"
                                  "$GNRMC,120000.00,A,4806.0000,N,00912.0000,E,0.0,0.0,261226,,,A*40\r\n";
    const GeoPoint expected{DegreesToUnits(9.2), DegreesToUnits(48.1)};
    const bool arrived = PumpUntil(
        [&] {
            pty.Write(sentences);
            CGlobalLock lock;
            const GeoPoint fix = app.GetLastFix();
            return std::abs(fix.lon - expected.lon) <= 2 && std::abs(fix.lat - expected.lat) <= 2;
        },
        15000);
    EXPECT_TRUE(arrived);
    // The fix carries a date: the sun's times for the place are worked out on it (in late
    // December at 48 N the sun rises and sets).
    EXPECT_TRUE(PumpUntil([&] {
        CGlobalLock lock;
        return app.GetSun().GetSunrise().HasValue() && app.GetSun().GetSunset().HasValue();
    }));
    app.Exit();
}
