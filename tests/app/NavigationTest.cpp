// Navigation through the application: the mode and the target in the settings, direct targets
// among the recent points, following a loaded track as the route, and closing the route.
#include "app/CommandIds.h"
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Drives the whole application in its real main window, with the GPS port stopped so that only the
// tests supply fixes. Each test changes navigation through the calls or commands the user
// interface would use, then reads back the mode, the target, the recent points or the route.
// Settings live in a temporary home that outlasts each application object, and tracks are written
// to a second temporary folder. Route and track data are touched under the global lock, which is
// released before a command runs.
const double kLat = 48.1;
const double kLon = 9.2;

GeoPoint At(double northMetres)
{
    // Only the latitude changes, at about 111320 m to a degree: At(500) lies 500 / 111320 =
    // 0.00449 degrees north of kLat.
    return GeoPoint(kLon, kLat + northMetres / 111320.0);
}

void WriteFolderSetting(const std::filesystem::path& folder)
{
    platform::HKEY key = nullptr;
    // A failed ASSERT leaves only this helper, so the calling test would run on without the
    // setting.
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key),
              platform::ERROR_SUCCESS);
    CRegString setting;
    setting.Init(key, L"RasterMapFolder");
    setting.Set(platform::FromUtf8(folder.string()));
    platform::RegCloseKey(key);
}

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(kLat, kLon, 1200);
    }
    void TearDown() override
    {
        // The handler is global to the process, so one left installed would answer the message
        // boxes of later tests.
        platform::SetMessageBoxHandler(nullptr);
        platform::RegShutdown();
    }

    // One run of the program. The window holds a reference to app, so app is declared first and
    // destroyed last.
    struct Running {
        CMapApp app;
        platform::window::CMainWindow window{L"Tolmo", app};
        Running()
        {
            // ASSERT cannot be used in a constructor because it returns, so a failed Create is
            // recorded and the test goes on.
            EXPECT_TRUE(window.Create());
            app.GetGPSPort().Stop();
        }
        // Exit runs in the destructor body, while both the window and the application still exist.
        ~Running() { app.Exit(); }
    };

    // A .plt track of three points north of the start, loaded into the track list.
    int LoadTrack(CMapApp& app)
    {
        const std::filesystem::path path = dir_.path() / "walk.plt";
        {
            CTrack track;
            track.StartFile(platform::FromUtf8(path.string()));
            for (int i = 0; i < 3; ++i)
                track.AddPoint(At(100.0 * i), 45000.0 + i / 86400.0, 1.0);
            track.EnableFileWriting(false);
        }
        // Track files are written in the background; loading before this wait could find the file
        // missing or short.
        WaitForTrackFiles();
        CGlobalLock lock;
        return app.GetTrackList().LoadTrackFile(platform::FromUtf8(path.string()));
    }

    TempHome home_;
    TempDir dir_;
};

} // namespace

TEST_F(NavigationTest, ModeAndTargetSurviveARestart)
{
    {
        Running r;
        r.app.NavigateToPoint(At(500), L"Hut");
        EXPECT_EQ(r.app.GetNavigateMode(), CMapApp::navPoint);
        EXPECT_EQ(r.app.GetNavigatePoint(), At(500));
    }
    // The first application has already exited at the brace above. The second starts from the same
    // home, so the mode and target must come back from what was stored.
    platform::RegShutdown();
    Running again;
    EXPECT_EQ(again.app.GetNavigateMode(), CMapApp::navPoint);
    EXPECT_EQ(again.app.GetNavigatePoint(), At(500));
    ASSERT_FALSE(again.app.GetRecentPoints().GetEntries().empty());
    EXPECT_EQ(again.app.GetRecentPoints().GetEntries().front().name, L"Hut");
}

TEST_F(NavigationTest, ATargetAlreadyRecentMovesToTheFrontWithoutANewEntry)
{
    Running r;
    r.app.NavigateToPoint(At(100), L"A");
    r.app.NavigateToPoint(At(200), L"B");
    r.app.NavigateToPoint(At(100), L"A");
    const auto& entries = r.app.GetRecentPoints().GetEntries();
    // Newest first: A, then B A, then A B, with A moved instead of listed twice.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, L"A");
    EXPECT_EQ(entries[1].name, L"B");
}

TEST_F(NavigationTest, CommandsSwitchTheModeAndDirectToPointKeepsTheLastRouteTarget)
{
    Running r;
    r.app.NavigateToPoint(At(100), L"A");
    r.app.OnCommand(cmdNavigateOff);
    EXPECT_EQ(r.app.GetNavigateMode(), CMapApp::navNone);

    {
        CGlobalLock lock;
        for (double m : {0.0, 1000.0, 2000.0})
            r.app.GetTrackList().GetRouteEditor().AppendPoint(At(m));
    }
    r.app.OnCommand(cmdNavigateRoute);
    EXPECT_EQ(r.app.GetNavigateMode(), CMapApp::navRoute);
    // Along the route, each refresh of the monitors makes the next route point the target.
    r.app.Fix(At(1500), 0.0, 1.0);
    // The fix at 1500 m lies between the route points at 1000 and 2000, so the target becomes
    // 2000.
    r.app.UpdateMonitors();
    EXPECT_EQ(r.app.GetNavigatePoint(), At(2000));

    r.app.OnCommand(cmdNavigatePoint);
    EXPECT_EQ(r.app.GetNavigateMode(), CMapApp::navPoint);
    // Not At(100), the direct target set before the route was followed.
    EXPECT_EQ(r.app.GetNavigatePoint(), At(2000));
}

TEST_F(NavigationTest, FollowingATrackMakesItTheSavedRoute)
{
    // Must come before the application starts, as route.plt is expected in this folder.
    WriteFolderSetting(dir_.path() / "tiles");
    std::filesystem::create_directories(dir_.path() / "tiles");
    Running r;
    const int index = LoadTrack(r.app);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(r.app.FollowTrack(index));
    EXPECT_EQ(r.app.GetNavigateMode(), CMapApp::navRoute);
    {
        CGlobalLock lock;
        EXPECT_EQ(r.app.GetTrackList().GetRoute().GetPointCount(), 3);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "tiles" / "route.plt"));

    // Closing the route ends its navigation and its file.
    platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDYES; });
    r.app.OnCommand(cmdCloseRoute);
    EXPECT_EQ(r.app.GetNavigateMode(), CMapApp::navNone);
    {
        CGlobalLock lock;
        EXPECT_EQ(r.app.GetTrackList().GetRoute().GetPointCount(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "tiles" / "route.plt"));
}

TEST_F(NavigationTest, AKeptRouteIsNotReplacedAndClosingItInDirectModeKeepsTheMode)
{
    Running r;
    {
        CGlobalLock lock;
        CRouteEditor& editor = r.app.GetTrackList().GetRouteEditor();
        editor.AppendPoint(At(0));
        editor.AppendPoint(At(50));
        // Marks the route as having unsaved changes, which is what makes FollowTrack ask before
        // replacing it.
        editor.SetModified(true);
    }
    const int index = LoadTrack(r.app);
    ASSERT_GE(index, 0);
    r.app.NavigateToPoint(At(300), L"Hut");
    // The question before a modified route is dropped is answered with Cancel.
    platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDCANCEL; });
    EXPECT_FALSE(r.app.FollowTrack(index));
    EXPECT_EQ(r.app.GetNavigateMode(), CMapApp::navPoint);
    {
        CGlobalLock lock;
        // Still the two appended points; the loaded track would have given three.
        EXPECT_EQ(r.app.GetTrackList().GetRoute().GetPointCount(), 2);
    }

    platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDYES; });
    r.app.OnCommand(cmdCloseRoute);
    // Closing ends navigation only when the route is being followed, as in the test above; here
    // the direct target stays in force.
    EXPECT_EQ(r.app.GetNavigateMode(), CMapApp::navPoint);
}
