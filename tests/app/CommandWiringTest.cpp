// Commands run through the dispatcher reach the program's dialogs, file choosers, route editor
// and raster painter, and the main menu follows what they change: a dialog opens over the main
// window, a cancelled chooser changes nothing, the download items follow the download area, the
// route's check mark its editor, and the raster monitors the raster painter's last paint.
#include "app/CommandIds.h"
#include "app/MapApp.h"

#include "dialogs/SettingsDlg.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/QtWindow.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/Menu.h"
#include "platform/menu/MenuBar.h"
#include "raster/GMPainter.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/FileDlg.h"
#include "ui/MADialog.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using app_test::PumpUntil;

namespace {

// Reads the path's narrow string as UTF-8, because the settings and the dialogs' text fields take
// wide strings.
std::wstring W(const fs::path& p) { return platform::FromUtf8(p.string()); }

// Creates the missing parent folders first, since a stream does not make them. The stream is a
// temporary that is closed at the end of its statement, so the whole text is in the file when the
// function returns. Binary mode keeps the \r\n line ends as they are given.
void WriteAll(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing or cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Has to return void because ASSERT_EQ leaves the function with a plain return. A failed assertion
// therefore ends just this helper: the failure is recorded, and the caller goes on without the
// setting.
void WriteSetting(const wchar_t* name, const std::wstring& value)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key),
              platform::ERROR_SUCCESS);
    CRegString s;
    s.Init(key, name);
    // The value is set while the key is still open; closing the key comes last.
    s.Set(value);
    platform::RegCloseKey(key);
}

void WriteInt(const wchar_t* name, int value)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key),
              platform::ERROR_SUCCESS);
    CRegScalar<int, 3> s;
    s.Init(key, name, 0);
    s.Set(value);
    platform::RegCloseKey(key);
}

// Searches the menu depth first, going down into each popup where it stands. Only command items
// can match, so a popup that carries the same number is searched but never returned. `found` is
// written on success alone and otherwise keeps what the caller had in it.
bool FindItem(platform::HMENU menu, unsigned id, platform::MenuItemInfo& found)
{
    for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
        platform::MenuItemInfo info;
        platform::GetMenuItem(menu, i, &info);
        if (info.kind == platform::MenuItemInfo::Command && info.id == id) {
            found = info;
            return true;
        }
        if (info.kind == platform::MenuItemInfo::Popup && FindItem(info.popup, id, found))
            return true;
    }
    return false;
}

// Looks the item up afresh in the main menu on each call, so the result is a copy of the state at
// that moment and has to be fetched again after a command. An unknown id records a failure that
// names the id and returns a default item, and the test continues.
platform::MenuItemInfo Item(int id)
{
    platform::MenuItemInfo info;
    EXPECT_TRUE(FindItem(g_MainMenu.GetHandle(), static_cast<unsigned>(id), info)) << id;
    return info;
}

// A user-defined tile source with a demo point in Berlin, in the tile folder.
const char kUserMap[] = "[Tiled MAP]\r\n"
                        "URL=http://127.0.0.1:9/tiles/%ZOOM_00/%X/%Y.png\r\n"
                        "Filename=%Y.png\r\n"
                        "Subpath=%ZOOM_00/%X\r\n"
                        "DemoPointLon=13.4\r\n"
                        "DemoPointLat=52.5\r\n";

// Runs the real application and window while callbacks stand in for the person. Settings have to
// be written before Start(), commands then go straight to OnCommand, and what opened is read from
// `dialogs_`, `owners_` and `boxes_`. Those lists grow through the whole test, so a test that
// counts the effect of one command clears them first.
class CommandWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(48.1, 9.2, 1200);
        // The answer is read from the member when a box opens, so a test can change `answer_` at
        // any time. Both callbacks hold `this` and must not outlive the fixture; TearDown has them
        // removed through CloseApp.
        platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned) {
            boxes_.push_back(caption + L": " + text);
            return answer_;
        });
        // Every dialog is recorded and left to the driver of its caption; without one it is
        // closed as the person would close it, without a choice.
        platform::SetDialogDriver([this](platform::HWND w) {
            const std::wstring caption = platform::GetWindowText(w);
            dialogs_.push_back(caption);
            owners_.push_back(platform::HandleOf(platform::WidgetOf(w)->parentWidget()));
            // An empty std::function throws when called, hence the check; caption and owner are
            // already recorded by then, whether or not a driver is set.
            if (drive_)
                drive_(w);
        });
    }
    void TearDown() override
    {
        app_test::CloseApp(app_, window_);
    }

    // Builds the application before the window, which takes a reference to it, and returns after
    // the first paint, so that tests can use values a paint leaves behind. It returns a reference
    // and so cannot use ASSERT: a window that fails to appear is recorded as a failure and the
    // test still goes on.
    CMapApp& Start()
    {
        app_ = std::make_unique<CMapApp>();
        window_ = std::make_unique<platform::window::CMainWindow>(L"Tolmo", *app_);
        EXPECT_TRUE(window_->Create());
        app_->GetGPSPort().Stop(); // the tests play the receiver
        window_->Show();
        EXPECT_TRUE(PumpUntil([&] { return app_->GetPaintCount() > 0; }));
        return *app_;
    }
    // Repaint waits for the paint count to rise, up to ten seconds by default, so the caller
    // afterwards sees the view as drawn and not just as requested.
    void Paint()
    {
        app_->OnActivate(true);
        EXPECT_TRUE(app_test::Repaint(*app_));
    }
    // A tile folder with the user map "Berlin" as source 8, shown at the start.
    fs::path UserMapFolder()
    {
        // Must run before Start(), because the folder and the chosen source reach the program
        // through the settings. Sources count from 0, so 8 is the ninth, the first one after the
        // built-in sources.
        const fs::path tiles = dir_ / "tiles";
        WriteAll(tiles / "Berlin" / "mapcfg.ini", kUserMap);
        WriteSetting(L"RasterMapFolder", W(tiles));
        WriteInt(L"GMapType", 8);
        return tiles;
    }
    void AnswerFileDialogWith(const std::wstring& path)
    {
        // The path is captured by value because the driver runs long after this call has returned.
        // It stays in place for every later dialog until `drive_` is replaced. Should another kind
        // of dialog open, the reference cast throws, so a wrong dialog cannot pass unnoticed.
        drive_ = [path](platform::HWND w) {
            auto& dialog = dynamic_cast<CFileDlg&>(*g_DialogWindows.at(w));
            dialog.GetNameField().SetText(path);
            platform::MenuBarPressButton(dialog.GetMenuBar(), CMADialog::kSoftKeyLeft);
        };
    }

    // Members are destroyed in reverse order, so the two temporary folders, declared first,
    // outlive the application and the window. They also exist before SetUp writes the first
    // setting.
    TempHome home_;
    TempDir dir_;
    std::unique_ptr<CMapApp> app_;
    std::unique_ptr<platform::window::CMainWindow> window_;
    std::vector<std::wstring> boxes_;
    std::vector<std::wstring> dialogs_;
    std::vector<platform::HWND> owners_;
    std::function<void(platform::HWND)> drive_;
    // No is the default, so a command that asks for confirmation does nothing unless the test sets
    // another answer.
    int answer_ = platform::IDNO;
};

} // namespace

// OnCommand returns only when the dialog has come and gone, so the lists can be checked straight
// after it. No driver is set, which means each dialog is closed without a choice.
TEST_F(CommandWiringTest, DialogCommandsOpenTheirDialogOverTheMainWindow)
{
    CMapApp& app = Start();
    struct Case {
        int id;
        const wchar_t* caption;
    };
    const Case cases[] = {
        {cmdMapList, L"Maps"},
        {cmdKeymap, L"Key map"},
        {cmdSettings, L"Settings"},
        {cmdNmeaCommands, L"NMEA commands"},
        {cmdUnknownPointTypes, L"Unknown point types"},
        {cmdInfoCurrentTrack, L"Track info"},
        {cmdInfoRoute, L"Track info"},
        {cmdAddWaypoint, L"Waypoint properties"},
    };
    for (const Case& c : cases) {
        // Cleared for each command, so that the size of one below speaks for this command alone;
        // the assertion also guards the [0] accesses after it.
        dialogs_.clear();
        owners_.clear();
        app.OnCommand(c.id);
        ASSERT_EQ(dialogs_.size(), 1u) << c.id;
        EXPECT_EQ(dialogs_[0], c.caption) << c.id;
        EXPECT_EQ(owners_[0], window_->GetHwnd()) << c.id;
    }
    EXPECT_TRUE(boxes_.empty());
}

// Each chooser is compared with the one snapshot taken at the start, not with the one before it. A
// change made by one command therefore shows up as a failure for that id and for the ids after it,
// and the first id reported is the one to look at.
TEST_F(CommandWiringTest, CancelledChoosersChangeNothing)
{
    CMapApp& app = Start();
    // What a command that asks for a file could change: the settings (as written to their file),
    // the maps, tracks, waypoints and route, the NMEA dump and replay, and the replayed track.
    auto snapshot = [&] {
        // Settings are compared as file contents, so pending changes have to be written out first;
        // without the flush a changed setting could go unseen.
        platform::RegFlush();
        std::wstringstream s;
        s << platform::FromUtf8(ReadAll(platform::RegistryFilePath())) << L"|" << app.GetAtlas().GetEntries().size()
          << L"|" << app.GetTrackList().GetTrackCount() << L"|" << app.GetWaypoints().GetPointCount() << L"|"
          << app.GetTrackList().GetRoute().GetPointCount() << L"|" << app.GetGPSData().GetDumpFile() << L"|"
          << app.GetNMEAReplayFile() << L"|" << app.GetReplaySlot().HasData();
        return s.str();
    };
    const std::wstring before = snapshot();
    const int choosers[] = {cmdOpenMap,         cmdOpenMapFolder,      cmdOpenTrack,           cmdSelectWaypointsFile,
                            cmdImportWaypoints, cmdNewWptFile,         cmdNewGpxFile,          cmdExportWpt,
                            cmdExportGpx,       cmdExportOsm,          cmdOpenColorScheme,     cmdOpenTranslation,
                            cmdSetTrackFolder,  cmdSetRasterCacheFolder, cmdReplayNmea,        cmdDumpToFile,
                            cmdReplayTrack,     cmdImportRouteFromTrack, cmdExportRouteAsTrack, cmdTestReadTrackFile};
    for (int id : choosers) {
        dialogs_.clear();
        app.OnCommand(id);
        ASSERT_EQ(dialogs_.size(), 1u) << id;
        EXPECT_EQ(dialogs_[0], L"Select file/folder") << id;
        EXPECT_EQ(snapshot(), before) << id;
    }
    EXPECT_TRUE(boxes_.empty());
}

// The same driver answers several commands in turn: the track file is opened, replayed and then
// read as a trial, and the track count has to stay at 1 after the first of these.
TEST_F(CommandWiringTest, ChosenFilesReachTheirHandlers)
{
    CMapApp& app = Start();
    const fs::path plt = dir_ / "walk.plt";
    // Six header lines followed by two points, each a hundredth of a degree from the other in
    // latitude and longitude.
    WriteAll(plt, "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
                  "0,2,255,Walk,0,0,2,8421376\r\n2\r\n"
                  "48.100000,9.200000,1,-777,45000.0,,\r\n48.110000,9.210000,0,-777,45000.1,,\r\n");
    AnswerFileDialogWith(W(plt));
    app.OnCommand(cmdOpenTrack);
    EXPECT_EQ(app.GetTrackList().GetTrackCount(), 1);
    app.OnCommand(cmdReplayTrack);
    {
        // The braces end the lock before the next command runs.
        CGlobalLock lock;
        EXPECT_TRUE(app.GetReplaySlot().HasData());
    }
    // Reading a track to try the reader keeps nothing of it, a broken file included.
    app.OnCommand(cmdTestReadTrackFile);
    WriteAll(dir_ / "broken.plt", "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n9999\r\n-,\r\n");
    AnswerFileDialogWith(W(dir_ / "broken.plt"));
    app.OnCommand(cmdTestReadTrackFile);
    EXPECT_EQ(app.GetTrackList().GetTrackCount(), 1);

    const fs::path scheme = dir_ / "mine.qxc";
    WriteAll(scheme, "80 1 12 34 56\n");
    // Checked before the scheme is opened, so that the later change of the item is known to come
    // from the command.
    EXPECT_TRUE(Item(cmdCloseColorScheme).grayed);
    AnswerFileDialogWith(W(scheme));
    app.OnCommand(cmdOpenColorScheme);
    // The menu follows at once: the scheme can be closed now, and then no more.
    EXPECT_FALSE(Item(cmdCloseColorScheme).grayed);
    app.OnCommand(cmdCloseColorScheme);
    EXPECT_TRUE(Item(cmdCloseColorScheme).grayed);
}

// Runs the same command twice, first without a driver and then with one that presses the left soft
// key. The first run must leave the count as it was, the second must raise it by exactly one.
TEST_F(CommandWiringTest, AddedWaypointStaysOnlyWhenItsDialogEndsWithOk)
{
    CMapApp& app = Start();
    const int before = app.GetWaypoints().GetPointCount();
    app.OnCommand(cmdAddWaypoint); // closed without Ok
    EXPECT_EQ(app.GetWaypoints().GetPointCount(), before);

    drive_ = [](platform::HWND w) {
        // Uses only the menu bar that the dialogs have in common, so no cast to the waypoint
        // dialog is needed.
        platform::MenuBarPressButton(g_DialogWindows.at(w)->GetMenuBar(), CMADialog::kSoftKeyLeft);
    };
    app.OnCommand(cmdAddWaypoint);
    // Must hold before back() is used below, which needs a list that is not empty.
    ASSERT_EQ(app.GetWaypoints().GetPointCount(), before + 1);
    CGlobalLock lock;
    const CWaypoints::CPoint& added = app.GetWaypoints().GetPoints().back();
    EXPECT_EQ(app.GetWaypoints().GetPointPosition(added.m_iId), app.GetPainter().GetCursorGeo());
    EXPECT_EQ(added.m_iRadius, 0);
    EXPECT_EQ(app.GetWaypoints().GetPointName(added.m_iId).size(), 19u); // "YYYY.MM.DD hh:mm:ss"
}

TEST_F(CommandWiringTest, SettingsDialogGivesTheTileStoreTheNewAge)
{
    CMapApp& app = Start();
    std::wstring chosen;
    drive_ = [&](platform::HWND w) {
        auto& dialog = dynamic_cast<CSettingsDlg&>(*g_DialogWindows.at(w));
        // The index counts from zero, so 5 takes the last entry, 365; 90 stands at index 4.
        dialog.GetTileAge().Select(5); // 1, 3, 7, 30, 90, 365 days
        chosen = dialog.GetTileAge().GetSelectedText();
        platform::MenuBarPressButton(dialog.GetMenuBar(), CMADialog::kSoftKeyLeft);
    };
    app.OnCommand(cmdSettings);
    // Shows that the driver ran, and protects std::stoi further down, which throws on empty text.
    ASSERT_FALSE(chosen.empty());
    EXPECT_NE(chosen, L"90");
    EXPECT_EQ(app.GetRasterPainter().GetFileHolder().GetOldTileDays(), std::stoi(chosen));
}

// Follows one route through three states: not editing, editing, and not editing again. The same
// screen point is tapped in the last two, so the different outcome comes from the mode.
TEST_F(CommandWiringTest, EditRouteTogglesItsCheckMarkAndTapsAddRoutePoints)
{
    CMapApp& app = Start();
    // Takes the lock for one read and releases it on return, so it is not held while the next
    // command or tap is handled.
    auto routePoints = [&] {
        CGlobalLock lock;
        return app.GetTrackList().GetRoute().GetPointCount();
    };
    EXPECT_FALSE(Item(cmdEditRoute).checked);
    app.OnCommand(cmdEditRoute);
    EXPECT_TRUE(app.IsEditingRoute());
    EXPECT_TRUE(Item(cmdEditRoute).checked);

    // A tap on the map while editing puts a route point under it; Enter puts one at the cursor.
    const platform::gdi::Point tap{40, 50};
    // Converted before the tap, with the view as the tap will find it.
    const GeoPoint tapped = app.GetPainter().ScreenToGeo(tap);
    app.OnTap(tap);
    ASSERT_EQ(routePoints(), 1);
    app.OnCommand(cmdClick);
    ASSERT_EQ(routePoints(), 2);
    {
        CGlobalLock lock;
        const GeoPoint cursor = app.GetPainter().GetCursorGeo();
        const CTrack& route = app.GetTrackList().GetRoute();
        // The test does not fix the order of the two points. It finds which index holds the tapped
        // point and expects the cursor at the other: if the tap is point 1, then `tappedFirst` is
        // false and index 0 is compared with the cursor.
        const bool tappedFirst = route.GetPoint(0) == tapped;
        EXPECT_TRUE(tappedFirst || route.GetPoint(1) == tapped);
        EXPECT_EQ(route.GetPoint(tappedFirst ? 1 : 0), cursor);
    }

    app.OnCommand(cmdEditRoute);
    EXPECT_FALSE(app.IsEditingRoute());
    EXPECT_FALSE(Item(cmdEditRoute).checked);
    // Not editing, a tap on the map adds nothing to the route: it opens the map's own menu,
    // which is dismissed here.
    int menus = 0;
    // Returning 0 chooses no item. The lambda refers to the local `menus`, so the former chooser
    // is put back before that variable goes out of scope.
    const platform::PopupMenuChooser old = platform::SetPopupMenuChooser([&](platform::HMENU, platform::gdi::Point) -> unsigned {
        ++menus;
        return 0;
    });
    app.OnTap(tap);
    platform::SetPopupMenuChooser(old);
    EXPECT_EQ(routePoints(), 2);
    // One menu is allowed but not required; what has to hold is that the route keeps its two
    // points.
    EXPECT_LE(menus, 1);
}

// The download items need two things at once, an area and the raster downloading option. The test
// takes away one at a time: no area, area without the option, both, and the option without an
// area.
TEST_F(CommandWiringTest, DownloadItemsFollowTheAreaAndRasterDownloading)
{
    CMapApp& app = Start();
    CGMPainter& raster = app.GetRasterPainter();
    const int downloads[] = {cmdDownloadCurrentZoom, cmdDownloadAllZooms, cmdShowAvailableTiles};
    auto downloadsEnabled = [&](bool expected) {
        for (int id : downloads)
            EXPECT_EQ(!Item(id).grayed, expected) << id;
    };
    downloadsEnabled(false);

    app.OnCommand(cmdAreaUseView);
    EXPECT_TRUE(raster.IsAreaSet());
    downloadsEnabled(false); // raster downloading is off
    app.OnCommand(optDownloadGoogleMaps);
    ASSERT_TRUE(GetOptions().Get(optDownloadGoogleMaps));
    downloadsEnabled(true);
    app.OnCommand(cmdAreaClear);
    EXPECT_FALSE(raster.IsAreaSet());
    downloadsEnabled(false);

    // The corners come from the view centre: first the north-west, then the south-east.
    const GeoPoint center = app.GetPainter().GetCenter();
    // One corner is already enough for the download items to be enabled.
    app.OnCommand(cmdAreaFirstCorner);
    downloadsEnabled(true);
    // More longitude is east and less latitude is south, so the second corner lies south-east of
    // the first. The area must then run from center.lon to center.lon + 1000 and from center.lat -
    // 1000 to center.lat, with no rounding allowed.
    app.GetPainter().SetCenter(GeoPoint{center.lon + 1000, center.lat - 1000}, true);
    Paint();
    app.OnCommand(cmdAreaSecondCorner);
    const GeoRect area = raster.GetArea();
    EXPECT_EQ(area.minLon, center.lon);
    EXPECT_EQ(area.maxLat, center.lat);
    EXPECT_EQ(area.maxLon, center.lon + 1000);
    EXPECT_EQ(area.minLat, center.lat - 1000);

    GeoRect previous;
    // Relies on the zoom commands having consecutive ids. The area is cleared before each one, so
    // IsAreaSet() cannot be true because of the tile before.
    for (int id = cmdAreaZoom8; id <= cmdAreaZoom14; ++id) {
        app.OnCommand(cmdAreaClear);
        app.OnCommand(id);
        EXPECT_TRUE(raster.IsAreaSet()) << id;
        const GeoRect tile = raster.GetArea();
        EXPECT_LT(tile.minLon, tile.maxLon) << id;
        EXPECT_LT(tile.minLat, tile.maxLat) << id;
        // The first pass has no earlier tile to compare with. After that the tolerance is five
        // percent of the earlier width: with 2000 units before, the doubled width may be 1900 to
        // 2100, that is a tile 950 to 1050 units wide.
        if (id > cmdAreaZoom8) {
            // One zoom finer, a tile half as wide (the east edge lies just inside the tile).
            EXPECT_NEAR(2.0 * (tile.maxLon - tile.minLon), double(previous.maxLon - previous.minLon),
                        0.05 * (previous.maxLon - previous.minLon))
                << id;
        }
        previous = tile;
    }

    // The download and refresh commands ask first; No queues nothing.
    boxes_.clear();
    app.OnCommand(cmdDownloadCurrentZoom);
    app.OnCommand(cmdDownloadAllZooms);
    app.OnCommand(cmdRefreshAll);
    app.OnCommand(cmdRefreshInsideRegion);
    // One box per command, in the order the commands were sent, which is what the indexes below
    // depend on. `answer_` is still No here, so the queue must stay empty.
    ASSERT_EQ(boxes_.size(), 4u);
    EXPECT_NE(boxes_[0].find(L"new segments to download"), std::wstring::npos);
    EXPECT_NE(boxes_[1].find(L"new segments to download"), std::wstring::npos);
    EXPECT_NE(boxes_[2].find(L"segments to refresh"), std::wstring::npos);
    EXPECT_NE(boxes_[3].find(L"segments to refresh"), std::wstring::npos);
    EXPECT_EQ(raster.GetQueueSize(), 0);

    const int tracks = app.GetTrackList().GetTrackCount();
    app.OnCommand(cmdShowAvailableTiles);
    // The available tiles are shown as one additional track.
    EXPECT_EQ(app.GetTrackList().GetTrackCount(), tracks + 1);
}

// Goes from the user map to a built-in source and round the list again, reading the menu anew
// after each step because the check marks and the greyed item follow the source.
TEST_F(CommandWiringTest, UserMapIsListedCheckedAndItsDemoPointReached)
{
    UserMapFolder();
    CMapApp& app = Start();
    ASSERT_EQ(app.GetRasterPainter().GetSourceCount(), 9);
    const platform::MenuItemInfo user = Item(cmdMapTypeUserFirst);
    EXPECT_EQ(user.text, L"Berlin");
    EXPECT_TRUE(user.checked);
    EXPECT_FALSE(Item(cmdMapTypeFirst + 2).checked);
    EXPECT_FALSE(Item(cmdGoToDemoPoint).grayed);

    app.OnCommand(cmdGoToDemoPoint);
    Paint();
    const GeoPoint center = app.GetPainter().GetCenter();
    // The centre is held in whole map units, so the degrees are compared with a small tolerance.
    EXPECT_NEAR(UnitsToDegrees(center.lon), 13.4, 1e-4);
    EXPECT_NEAR(UnitsToDegrees(center.lat), 52.5, 1e-4);

    // The built-in sources name no demo point: the item greys and the command leaves the view.
    app.OnCommand(cmdMapTypeFirst + 1);
    EXPECT_TRUE(Item(cmdGoToDemoPoint).grayed);
    EXPECT_TRUE(Item(cmdMapTypeFirst + 1).checked);
    EXPECT_FALSE(Item(cmdMapTypeUserFirst).checked);
    // Sent directly to the dispatcher although the item is greyed, so the command itself has to
    // leave the view alone. The centre must still be exactly the one reached in Berlin.
    app.OnCommand(cmdGoToDemoPoint);
    Paint();
    EXPECT_EQ(app.GetPainter().GetCenter(), center);

    // Round the nine sources: next from 1 is 2, previous from 0 is the user map.
    app.OnCommand(cmdNextMapType);
    EXPECT_TRUE(Item(cmdMapTypeFirst + 2).checked);
    app.OnCommand(cmdMapTypeFirst + 2); // the type shown: off
    // Traced through: source 1 goes to 2, choosing 2 again turns the raster map off, and stepping
    // back from there wraps round to source 8, the user map.
    app.OnCommand(cmdPreviousMapType);
    EXPECT_TRUE(Item(cmdMapTypeUserFirst).checked);
}

// The expected texts are worked out from the zoom of the last paint, so a paint comes before
// UpdateMonitors().
TEST_F(CommandWiringTest, RasterMonitorsShowTheLastPaintAndTheQueue)
{
    UserMapFolder();
    CMapApp& app = Start();
    Paint();
    app.UpdateMonitors();
    const CGMPainter& raster = app.GetRasterPainter();
    const int zoom = raster.GetPaintedZoomOne();
    ASSERT_GE(zoom, 1);
    ASSERT_LE(zoom, 18);
    // With a painted zoom of 12 the three monitors read 11, 12 and 6.
    EXPECT_EQ(app.GetZoomMonitor(0).GetText(), std::to_wstring(zoom - 1));
    EXPECT_EQ(app.GetZoomMonitor(1).GetText(), std::to_wstring(zoom));
    EXPECT_EQ(app.GetZoomMonitor(2).GetText(), std::to_wstring(18 - zoom));
    int px = 0, py = 0;
    CGMPainter::LonLatToWorldPixel(app.GetPainter().GetCenter(), zoom, px, py);
    // Tiles are 256 pixels wide, so dividing a world pixel gives the tile number: pixel 70000 lies
    // in tile 273. A difference of one tile is accepted.
    EXPECT_NEAR(std::stoi(app.GetTileMonitor(0).GetText()), px / 256, 1);
    EXPECT_NEAR(std::stoi(app.GetTileMonitor(1).GetText()), py / 256, 1);
    EXPECT_EQ(app.GetDownloadQueueMonitor().GetText(), L"0");

    // Downloading the area's tiles queues the missing ones, and the monitor counts them.
    answer_ = platform::IDYES;
    // The option and the area must both be in place before the download command, and `answer_`
    // must be Yes, or nothing would be queued. The tile folder holds just the map's configuration
    // file, so the tiles of the area are missing and get counted.
    app.OnCommand(optDownloadGoogleMaps);
    app.OnCommand(cmdAreaUseView);
    app.OnCommand(cmdDownloadCurrentZoom);
    const int queued = app.GetRasterPainter().GetQueueSize();
    EXPECT_GT(queued, 0);
    // No events are processed by the test between reading the queue size and updating the monitor,
    // so both should give the same number.
    app.UpdateMonitors();
    EXPECT_EQ(app.GetDownloadQueueMonitor().GetText(), std::to_wstring(queued));

    // Without a raster map the zoom monitors show a dash and the tile monitors keep theirs.
    const std::wstring tileX = app.GetTileMonitor(0).GetText();
    // The user map is the source being shown, so choosing it again turns the raster map off.
    app.OnCommand(cmdMapTypeUserFirst);
    app.UpdateMonitors();
    EXPECT_EQ(app.GetZoomMonitor(1).GetText(), L"-");
    EXPECT_EQ(app.GetTileMonitor(0).GetText(), tileX);
}

TEST_F(CommandWiringTest, PreferredRasterZoomLevelsSnapTheViewScale)
{
    // Written before Start(), since the option is to be found in the settings when the program
    // comes up; the assertion after the start confirms that it was read.
    app_test::WriteOption(L"GoogleZoomLevels", true);
    CMapApp& app = Start();
    ASSERT_TRUE(GetOptions().Get(optGoogleZoomLevels));
    struct Case {
        double scale, snapped;
    };
    // The expected scales are powers of two, the nearest by ratio and not by difference. 3000 is
    // only 952 away from 2048 and 1096 from 4096, but 3000/2048 is about 1.46 and 4096/3000 about
    // 1.37, so it goes to 4096. In the same way 700 goes to 512, and 2048 stays where it is.
    for (const Case& c : {Case{3000, 4096}, Case{1000, 1024}, Case{5000, 4096}, Case{700, 512}, Case{2048, 2048}}) {
        app.GetPainter().SetScale(c.scale);
        Paint();
        // The scale is read after a paint and may be off by 0.4 percent, about 16 at 4096.
        EXPECT_NEAR(app.GetPainter().GetScale(), c.snapped, 0.004 * c.snapped) << c.scale;
    }
}
