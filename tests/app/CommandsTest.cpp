// The main menu and the command dispatcher inside the running application object: the menu's
// tree and registrations, keys and soft keys running commands, the settings behind commands
// and the menu's state after them, and the About box and the file types.
#include "app/CommandIds.h"
#include "app/FileTypes.h"
#include "app/MapApp.h"

#include "foundation/AppVersion.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/controls/KeyCodes.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/Menu.h"
#include "platform/menu/MenuBar.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScopedEnv.h"
#include "tracks/TrackSettings.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using app_test::PumpUntil;

namespace {

// Drives a live application by command id, key press or soft key, then reads the outcome back from
// the menu tree, the stored settings, captured message boxes or files on disk. The menu is the
// global g_MainMenu, so the lookup helpers need a Running object to exist first. The fixture
// prepares a temporary home and a starting view before the test body; settings that the start must
// see are written before Running is created. Running then owns the application and its window, and
// its end comes before the registry is shut down and the home goes away. Calls that change state
// behind the dispatcher are followed by UpdateMenu before item states are read.
struct MenuCounts {
    int submenus = 0;
    int items = 0;
    int separators = 0;
    std::vector<unsigned> order; // command ids, depth first
};

// Recurses into a popup right after counting it, so order lists command ids as a reader meets them
// from top to bottom. The result type is void because ASSERT_TRUE returns from the function; a
// failed read ends this level of the walk, while the callers go on with what was counted.
void Walk(platform::HMENU menu, MenuCounts& counts)
{
    const int n = platform::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        platform::MenuItemInfo info;
        ASSERT_TRUE(platform::GetMenuItem(menu, i, &info));
        switch (info.kind) {
        case platform::MenuItemInfo::Popup:
            ++counts.submenus;
            Walk(info.popup, counts);
            break;
        case platform::MenuItemInfo::Separator: ++counts.separators; break;
        case platform::MenuItemInfo::Command:
            ++counts.items;
            counts.order.push_back(info.id);
            break;
        }
    }
}

// The item with the id anywhere in the tree (first found), and the menu that holds it.
bool FindItem(platform::HMENU menu, unsigned id, platform::MenuItemInfo& found)
{
    // Searches depth first and copies the match into found. When nothing matches, found is left as
    // the caller passed it and the result is false.
    const int n = platform::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        platform::MenuItemInfo info;
        platform::GetMenuItem(menu, i, &info);
        if (info.kind == platform::MenuItemInfo::Command && info.id == id) {
            found = info;
            return true;
        }
        // Popups are searched but are not matched themselves, since the id test above accepts
        // Command entries alone.
        if (info.kind == platform::MenuItemInfo::Popup && FindItem(info.popup, id, found))
            return true;
    }
    return false;
}

// Looks the command up in the global main menu, so a Running must be alive. A missing id is
// recorded as a non-fatal failure naming the id, and the caller gets a default-constructed info.
platform::MenuItemInfo Item(unsigned id)
{
    platform::MenuItemInfo info;
    EXPECT_TRUE(FindItem(g_MainMenu.GetHandle(), id, info)) << id;
    return info;
}

// Needs a menu with at least one entry, because the index is the count minus one.
platform::MenuItemInfo LastItem(platform::HMENU menu)
{
    platform::MenuItemInfo info;
    platform::GetMenuItem(menu, platform::GetMenuItemCount(menu) - 1, &info);
    return info;
}

// Compares the full text and looks at direct children, not deeper levels; a nested menu is reached
// by calling it on its own result. Returns nullptr when no popup has the text.
platform::HMENU SubMenu(platform::HMENU menu, const std::wstring& text)
{
    for (int i = 0; i < platform::GetMenuItemCount(menu); ++i) {
        platform::MenuItemInfo info;
        platform::GetMenuItem(menu, i, &info);
        if (info.kind == platform::MenuItemInfo::Popup && info.text == text)
            return info.popup;
    }
    return nullptr;
}

// Reads the stored setting afresh through a temporary accessor. The default -12345 lies outside
// the values these tests expect from a stored setting, so getting it back tells that the setting
// was not written.
int ReadInt(platform::HKEY key, const wchar_t* name)
{
    CRegScalar<int, 3> value;
    value.Init(key, name, -12345);
    return value.Get();
}

// Answers every message box and remembers what it showed.
class MessageBoxes {
public:
    // The answer is fixed for the object's lifetime. To answer differently, a test ends one
    // object's scope and creates another.
    explicit MessageBoxes(int answer = platform::IDOK)
    {
        // The handler captures this and appends to shown, so the object has to stay where it is
        // for as long as the handler is installed. The previous handler is kept for the
        // destructor.
        old_ = platform::SetMessageBoxHandler([this, answer](const std::wstring& text, const std::wstring& caption,
                                                             unsigned type) {
            shown.push_back({text, caption, type});
            return answer;
        });
    }
    // Puts the earlier handler back, so that no later box calls into a destroyed object. Objects
    // in nested scopes unwind correctly because they end in reverse order.
    ~MessageBoxes() { platform::SetMessageBoxHandler(old_); }
    struct Box {
        std::wstring text, caption;
        unsigned type;
    };
    std::vector<Box> shown;

private:
    platform::MessageBoxHandler old_;
};

// The order of teardown matters: locals of the test body, including Running, go first, then
// TearDown runs, and home_ is destroyed last with the fixture.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the test body, where Running creates a window that needs the GUI
        // application.
        platform::gdi::EnsureGuiApplication();
        // Written before the application object exists, so that the view is in the settings when
        // it starts.
        app_test::WriteView(48.1, 9.2, 1200);
    }
    // Closes the registry while the temporary home still exists; the next test then starts with
    // its own home instead of settings held from this one.
    void TearDown() override { platform::RegShutdown(); }

    // The application in its window, with the test playing the receiver.
    struct Running {
        // Declared before window, which takes a reference to it. Members are destroyed in reverse
        // order, so the window goes first and its reference stays valid.
        CMapApp app;
        platform::window::CMainWindow window{L"Tolmo", app};
        Running()
        {
            EXPECT_TRUE(window.Create());
            // Stops the port so that no data from a receiver mixes with what a test feeds in by
            // hand, such as the call to Altitude in the waypoint test.
            app.GetGPSPort().Stop();
        }
        // The destructor body runs before the members are destroyed, so Exit still finds the
        // window alive.
        ~Running() { app.Exit(); }
    };

    TempHome home_;
};

} // namespace

// Debug mode, read when the menu is built, adds the debug entries.
class MainMenuTest : public CommandsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MainMenuTest, HoldsTheWholeTreeAndRegistersEachCommandOnce)
{
    struct Case {
        int submenus, items, separators, bindings;
    };
    const bool debug = GetParam();
    // Debug mode adds one submenu, 13 items and one separator. Bindings are the items plus the two
    // key-only commands: 142 + 2 = 144, or 155 + 2 = 157. A new menu command therefore changes
    // both the items and the bindings figure.
    const Case c = debug ? Case{28, 155, 17, 157} : Case{27, 142, 16, 144};
    // Has to precede Running, whose start builds the menu from the stored option.
    app_test::WriteOption(L"DebugMode", debug);
    Running r;
    MenuCounts counts;
    Walk(g_MainMenu.GetHandle(), counts);
    EXPECT_EQ(counts.submenus, c.submenus);
    EXPECT_EQ(counts.items, c.items);
    EXPECT_EQ(counts.separators, c.separators);

    // The key map: every menu command once in menu order, then the two key-only ones.
    const std::vector<CKeymap::CBinding>& bindings = g_MainMenu.GetRootKeymap().GetBindings();
    // Fatal on a mismatch, because the loop below compares the two lists index by index.
    ASSERT_EQ(static_cast<int>(bindings.size()), c.bindings);
    std::vector<unsigned> expected = counts.order;
    expected.push_back(cmdContextMenu);
    expected.push_back(cmdClick);
    std::set<unsigned> seen;
    for (size_t i = 0; i < bindings.size(); ++i) {
        EXPECT_EQ(bindings[i].m_nCommand, expected[i]) << i;
        // insert reports false in second when the id is already in the set, which is how a command
        // bound twice is caught.
        EXPECT_TRUE(seen.insert(bindings[i].m_nCommand).second) << bindings[i].m_nCommand;
    }
    // The command list has the menu's commands only.
    EXPECT_EQ(static_cast<int>(g_MainMenu.GetRootCommandList().GetCommands().size()), c.items);

    const platform::HMENU root = g_MainMenu.GetHandle();
    const platform::HMENU traffic = SubMenu(SubMenu(root, L"Navigation"), L"Traffic online (beta)");
    ASSERT_NE(traffic, nullptr);
    // Debug mode extends the tree in two places: a Debug popup after the last root entry, and a
    // further item at the end of the traffic submenu. Without it the root ends with the exit
    // command.
    if (debug) {
        EXPECT_EQ(LastItem(root).kind, platform::MenuItemInfo::Popup);
        EXPECT_EQ(LastItem(root).text, L"Debug");
        EXPECT_EQ(LastItem(traffic).id, static_cast<unsigned>(optTrafficFlags));
    } else {
        EXPECT_EQ(LastItem(root).id, static_cast<unsigned>(cmdExit));
        EXPECT_EQ(LastItem(traffic).id, static_cast<unsigned>(optShowTrafficInformation));
    }
}

// Bool() supplies false and true, so the whole test runs once per mode.
INSTANTIATE_TEST_SUITE_P(DebugMode, MainMenuTest, ::testing::Bool());

TEST_F(CommandsTest, GrayedItemsStayBoundAndAlikeTextsAreDistinctCommands)
{
    Running r;
    for (int id : std::initializer_list<int>{cmdDeleteFromCache, static_cast<int>(optCacheAutoDelete), cmdMenuPlaceholder})
        EXPECT_TRUE(Item(static_cast<unsigned>(id)).grayed) << id;
    // Two pairs of commands share a text, which is why the helpers find items by id; a search by
    // text could return the wrong one of a pair.
    EXPECT_EQ(Item(cmdTeamSettings).text, L"Settings");
    EXPECT_EQ(Item(cmdSettings).text, L"Settings");
    EXPECT_EQ(Item(cmdConnectAlways).text, L"Always");
    EXPECT_EQ(Item(cmdInternetAlways).text, L"Always");

    // A key bound to the greyed option still toggles it.
    const bool before = GetOptions().Get(optCacheAutoDelete);
    // Goes through the root keymap rather than the menu item, so the grayed state of the item does
    // not stop the key from reaching its command.
    g_MainMenu.GetRootKeymap().Assign(optCacheAutoDelete, '7');
    r.app.OnKeyDown('7');
    EXPECT_NE(GetOptions().Get(optCacheAutoDelete), before);
}

TEST_F(CommandsTest, ArrowKeysPanAndZoomCommandsZoomTheView)
{
    Running r;
    r.window.Show();
    CGDIPainter& painter = r.app.GetPainter();
    // A move is taken over by the next paint.
    auto paint = [&] {
        // The count is taken before Redraw, so the wait ends on a paint made after the request and
        // not on an earlier one. The ASSERT inside the lambda leaves the lambda, not the test.
        const int before = r.app.GetPaintCount();
        painter.Redraw();
        ASSERT_TRUE(PumpUntil([&] { return r.app.GetPaintCount() > before; }));
    };
    paint();
    struct Case {
        int key;
        int dLon, dLat; // sign of the move of the centre
    };
    // Left lowers the longitude and right raises it, up raises the latitude and down lowers it.
    // The 0 entries also demand that the other axis does not move at all.
    for (const Case& c : {Case{platform::VK_LEFT, -1, 0}, Case{platform::VK_RIGHT, 1, 0}, Case{platform::VK_UP, 0, 1},
                          Case{platform::VK_DOWN, 0, -1}}) {
        const GeoPoint before = painter.GetCenter();
        r.app.OnKeyDown(c.key);
        paint();
        const GeoPoint after = painter.GetCenter();
        // Yields -1, 0 or 1: for v = -35 it is 0 - 1 = -1. Comparing signs keeps the test
        // independent of how far one key press pans.
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(sign(after.lon - before.lon), c.dLon) << c.key;
        EXPECT_EQ(sign(after.lat - before.lat), c.dLat) << c.key;
    }
    // A smaller scale value means a closer view. Zooming in and then out must return to exactly
    // the starting value, so the two steps have to be inverses without rounding drift.
    const int scale = painter.GetScaleD();
    r.app.OnCommand(cmdZoomIn);
    EXPECT_LT(painter.GetScaleD(), scale);
    r.app.OnCommand(cmdZoomOut);
    EXPECT_EQ(painter.GetScaleD(), scale);
}

TEST_F(CommandsTest, LeftSoftKeyOpensTheContextMenuOfTheSelectedCellInMonitorsMode)
{
    Running r;
    r.window.Show();
    // An option id sent as a command toggles the option, so this relies on monitors mode being off
    // at the start; the next assertion confirms that it is now on.
    r.app.OnCommand(optMonitorsMode);
    ASSERT_TRUE(GetOptions().Get(optMonitorsMode));
    r.app.OnCommand(cmdRight); // selects the first cell
    EXPECT_EQ(r.app.GetMonitorBar().GetSelected(), 0);
    // Read after the selection, so the wait ends on a paint that follows it, before the soft key
    // is pressed.
    const int painted = r.app.GetPaintCount();
    ASSERT_TRUE(PumpUntil([&] { return r.app.GetPaintCount() > painted; }));

    int popups = 0;
    // Counts the popups in place of showing one, and returns 0 so that the test picks no command
    // from the menu.
    const platform::PopupMenuChooser old = platform::SetPopupMenuChooser([&](platform::HMENU, platform::gdi::Point) {
        ++popups;
        return 0u;
    });
    platform::MenuBarPressButton(r.window.GetMenuBar(), CMapApp::kSoftKeyContext);
    // The chooser refers to the local popups, so the old one goes back before that variable goes
    // out of scope.
    platform::SetPopupMenuChooser(old);
    EXPECT_EQ(popups, 1);
}

TEST_F(CommandsTest, RasterTypeChoiceSwitchesOffWhatIsShownAlready)
{
    Running r;
    const platform::HKEY key = r.app.GetRegistryKey();
    // The first start shows type 2.
    struct Step {
        int command;
        int type;
    };
    // Choosing the type already shown stores 0, and choosing another stores that one. Traced from
    // type 2: +2 matches and gives 0, +0 stays 0, +3 gives 3, +5 gives 5, and +5 again gives 0.
    // The second user type is stored as 9, so user types are numbered on from 8. The steps depend
    // on each other and must keep their order.
    const Step steps[] = {{cmdMapTypeFirst + 2, 0}, {cmdMapTypeFirst, 0}, {cmdMapTypeFirst + 3, 3},
                          {cmdMapTypeFirst + 5, 5}, {cmdMapTypeFirst + 5, 0}, {cmdMapTypeUserFirst + 1, 9}};
    for (const Step& s : steps) {
        r.app.OnCommand(s.command);
        EXPECT_EQ(ReadInt(key, L"GMapType"), s.type) << s.command;
    }
}

// Uses plain TEST because StepMapTypeValue is static and needs neither an application nor a home
// folder.
TEST(MapTypeSteps, GoRoundTheListOfSources)
{
    struct Case {
        int current, step, count, expected;
    };
    // The result is current + step wrapped into 0 to count - 1, also when current starts outside
    // that range: 12 + 1 = 13 gives 5 with 8 sources, and -20 - 1 = -21 gives 3. A plain C++
    // remainder would give -5 for the latter. With a single source the result stays 0.
    const Case cases[] = {{7, 1, 8, 0}, {0, -1, 8, 7}, {3, 1, 8, 4}, {3, -1, 8, 2},
                          {9, 1, 10, 0}, {0, -1, 1, 0}, {12, 1, 8, 5}, {-20, -1, 8, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(CMapApp::StepMapTypeValue(c.current, c.step, c.count), c.expected)
            << c.current << " " << c.step << " " << c.count;
}

TEST_F(CommandsTest, DetailStaysWithinItsRangeAndIsChecked)
{
    Running r;
    const platform::HKEY key = r.app.GetRegistryKey();
    struct Step {
        int command;
        int detail;
    };
    // Detail runs from -2 to 2. Increasing at 2 and decreasing at -2 leave the value alone rather
    // than wrapping, and each step starts from the detail the previous one left.
    const Step steps[] = {{cmdSetHighestDetail, 2}, {cmdIncreaseDetail, 2}, {cmdDecreaseDetail, 1},
                          {cmdSetLowestDetail, -2}, {cmdDecreaseDetail, -2}, {cmdSetNormalDetail, 0}};
    for (const Step& s : steps) {
        r.app.OnCommand(s.command);
        EXPECT_EQ(ReadInt(key, L"Detail"), s.detail) << s.command;
        // Relies on five consecutive command ids from the lowest detail up, so that k - 2 is the
        // detail: for detail 1 the item at k = 3 is checked and the other four are not. Inserting
        // an id between them breaks this mapping.
        for (int k = 0; k <= 4; ++k)
            EXPECT_EQ(Item(static_cast<unsigned>(cmdSetLowestDetail + k)).checked, k - 2 == s.detail);
    }
}

TEST_F(CommandsTest, ChoiceGroupsStoreTheirSettingAndMoveTheCheckMark)
{
    Running r;
    const platform::HKEY key = r.app.GetRegistryKey();
    struct Case {
        int command;
        const wchar_t* setting;
        int value;
        std::vector<int> group;
        std::vector<int> checked;
    };
    const std::vector<int> period = {cmdConnectAlways, cmdConnect1Minute, cmdConnect2Minutes, cmdConnect4Minutes,
                                     cmdConnect9Minutes};
    const std::vector<int> internet = {cmdInternetNever, cmdInternetAlways, cmdInternetHomeOnly};
    const std::vector<int> format = {cmdTrackFormatPlt, cmdTrackFormatGpx};
    // The cases run against one application, so a later choice in a group has to clear the mark of
    // the earlier one. The stored value need not follow the menu position: the 4 minute period is
    // stored as 4, and Always as 0.
    const Case cases[] = {
        {cmdConnect4Minutes, L"ConnectPeriod", 4, period, {cmdConnect4Minutes}},
        {cmdConnectAlways, L"ConnectPeriod", 0, period, {cmdConnectAlways}},
        {cmdInternetHomeOnly, L"AllowInternet", 2, internet, {cmdInternetHomeOnly}},
        {cmdInternetAlways, L"AllowInternet", 1, internet, {cmdInternetAlways}},
        {cmdInternetNever, L"AllowInternet", 0, internet, {cmdInternetNever}},
        {cmdTrackFormatGpx, L"TrackFormat", 1, format, {cmdTrackFormatGpx}},
        {cmdTrackFormatPlt, L"TrackFormat", 0, format, {cmdTrackFormatPlt}},
    };
    for (const Case& c : cases) {
        r.app.OnCommand(c.command);
        EXPECT_EQ(ReadInt(key, c.setting), c.value) << c.command;
        // Checks the whole group, so a mark left behind on the former choice fails as well as a
        // missing new one. UpdateMenu is not called here, which means the command itself has to
        // refresh the marks.
        for (int id : c.group) {
            const bool want = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
            EXPECT_EQ(Item(static_cast<unsigned>(id)).checked, want) << c.command << " " << id;
        }
    }
}

TEST_F(CommandsTest, ChangingTheTrackFormatStartsTheNextFileInIt)
{
    // Declared before Running, so the folder outlives the application and any track file it still
    // writes while exiting.
    TempDir tracks;
    Running r;
    {
        // Guards the change of the shared track settings. The block ends before the command is
        // sent, so the dispatcher runs without the test holding the lock.
        CGlobalLock lock;
        GetTrackSettings().TrackFolder.Set(platform::FromUtf8(tracks.path().string()));
    }
    r.app.OnCommand(cmdTrackFormatGpx);
    // Held while the current track is read through a reference. It is released before Running
    // exits, since locals are destroyed in reverse order.
    CGlobalLock lock;
    CTrack& track = r.app.GetTrackList().GetCurrentTrack();
    EXPECT_EQ(track.GetFileFormat(), CTrack::kFormatGpx);
    const std::wstring name = track.GetFileName();
    EXPECT_EQ(name.substr(name.size() - 4), L".gpx");
}

TEST_F(CommandsTest, OptionsToggleByCommandWithTheirCheckMarkAndOthersDoNothing)
{
    Running r;
    const bool before = GetOptions().Get(optShowCenter);
    r.app.OnCommand(optShowCenter);
    EXPECT_NE(GetOptions().Get(optShowCenter), before);
    // Read without a call to UpdateMenu, so toggling the option must also move its check mark.
    EXPECT_EQ(Item(optShowCenter).checked, !before);
    r.app.OnCommand(optShowCenter);
    EXPECT_EQ(GetOptions().Get(optShowCenter), before);

    // Neither handled nor an option: nothing changes.
    std::map<int, bool> options;
    // Records the value of every option, since a stray id might toggle one that has nothing to do
    // with the command sent.
    for (int id : GetOptions().GetIds())
        options[id] = GetOptions().Get(id);
    for (int id : std::initializer_list<int>{cmdTeamUpdatePeriodically, cmdDeleteFromCache, cmdMenuPlaceholder, 1000, 2000, 0, -1, 0x3000})
        r.app.OnCommand(id);
    for (const auto& [id, value] : options)
        EXPECT_EQ(GetOptions().Get(id), value) << id;

    // Full screen follows its option at once.
    r.app.OnCommand(optFullScreen);
    EXPECT_TRUE(r.window.IsFullScreen());
    r.app.OnCommand(optFullScreen);
    EXPECT_FALSE(r.window.IsFullScreen());
}

TEST_F(CommandsTest, MonitorRowsGoRoundTheCells)
{
    Running r;
    r.window.Show();
    // The cell counts below are read after a first paint has taken place.
    ASSERT_TRUE(PumpUntil([&] { return r.app.GetPaintCount() > 0; }));
    CMonitorBar& bar = r.app.GetMonitorBar();
    const int cells = bar.GetCellCount();
    const int perRow = bar.GetCellsPerRow();
    ASSERT_GT(cells, 0);
    // Index of the last row, counting a partly filled one: 10 cells at 4 per row give 9 / 4 = 2,
    // so rows 0 to 2, while 8 cells give 7 / 4 = 1.
    const unsigned last = static_cast<unsigned>((cells - 1) / perRow);
    bar.SetCurRow(0);
    for (unsigned row = 1; row <= last; ++row) {
        r.app.OnCommand(cmdNextMonitorsRow);
        EXPECT_EQ(bar.GetCurRow(), row);
    }
    // One step past the last row returns to row 0, and one step back from there goes to the last
    // row. With a single row the loop above is skipped and both steps stay on row 0.
    r.app.OnCommand(cmdNextMonitorsRow);
    EXPECT_EQ(bar.GetCurRow(), 0u);
    r.app.OnCommand(cmdPreviousMonitorsRow);
    EXPECT_EQ(bar.GetCurRow(), last);
    EXPECT_EQ(ReadInt(r.app.GetRegistryKey(), L"MonitorCurRow"), static_cast<int>(last));
}

TEST_F(CommandsTest, DayAndNightSchemesAlternateAndASchemeFileIsLetGo)
{
    {
        // A scheme file of a previous run (gone by now).
        platform::HKEY key = nullptr;
        // Stored and closed before Running is created, so the application finds the scheme file's
        // name among its settings at the start.
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key),
                  platform::ERROR_SUCCESS);
        CRegString tools;
        tools.Init(key, L"ToolsFile");
        tools.Set(platform::FromUtf8((home_.path() / "own.qxc").string()));
        platform::RegCloseKey(key);
    }
    Running r;
    const platform::HKEY key = r.app.GetRegistryKey();
    // Opens the setting anew on every call, so the comparison sees what the application has stored
    // by then and not an older copy.
    auto toolsFile = [&] {
        CRegString tools;
        tools.Init(key, L"ToolsFile");
        return tools.Get();
    };
    EXPECT_FALSE(Item(cmdCloseColorScheme).grayed);
    r.app.OnCommand(cmdToggleDayNight); // lets the file go, stays by day
    EXPECT_EQ(toolsFile(), L"");
    // The default coming back shows that the first toggle dropped the file without writing a
    // scheme number. The next toggle stores 1 for night, and the one after it 0 for day.
    EXPECT_EQ(ReadInt(key, L"ToolsResource"), -12345);
    r.app.OnCommand(cmdToggleDayNight);
    EXPECT_EQ(ReadInt(key, L"ToolsResource"), 1);
    r.app.OnCommand(cmdToggleDayNight);
    EXPECT_EQ(ReadInt(key, L"ToolsResource"), 0);
    r.app.UpdateMenu();
    EXPECT_TRUE(Item(cmdCloseColorScheme).grayed);
    EXPECT_TRUE(Item(cmdCloseTranslation).grayed);
}

TEST_F(CommandsTest, UnloadingAllMapsAsksFirst)
{
    const std::filesystem::path img = std::filesystem::path(TOLMO_SOURCE_DIR) / "tests/data/img/town.img";
    Running r;
    ASSERT_TRUE(r.app.GetAtlas().AddMap(platform::FromUtf8(img.string()), r.app.GetPainter()));
    // The map was added directly to the atlas and not by a command, so the menu has to be told
    // before its items are read.
    r.app.UpdateMenu();
    EXPECT_FALSE(Item(cmdMapList).grayed);
    {
        // Scoped so that its handler is removed before the second object installs the one that
        // answers yes. The size is asserted before the first box is indexed.
        MessageBoxes boxes(platform::IDNO);
        r.app.OnCommand(cmdUnloadAllMaps);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, L"Unload all");
        EXPECT_EQ(boxes.shown[0].text, L"Are you sure");
        EXPECT_EQ(r.app.GetAtlas().GetEntries().size(), 1u);
    }
    {
        MessageBoxes boxes(platform::IDYES);
        r.app.OnCommand(cmdUnloadAllMaps);
        EXPECT_TRUE(r.app.GetAtlas().GetEntries().empty());
    }
    // Without maps the map commands and options are greyed.
    for (int id : std::initializer_list<int>{cmdMapList, cmdUnloadAllMaps, static_cast<int>(optShowGarminMaps), static_cast<int>(optShowPOIs)})
        EXPECT_TRUE(Item(static_cast<unsigned>(id)).grayed) << id;
}

TEST_F(CommandsTest, InformationBoxes)
{
    Running r;
    MessageBoxes boxes;
    r.app.OnCommand(cmdAbout);
    r.app.OnCommand(cmdAboutMaps);
    r.app.OnCommand(cmdAboutTraffic);
    r.app.OnCommand(cmdSearchResults); // no search was made
    ASSERT_EQ(boxes.shown.size(), 4u);
    // The build date comes from GetBuildDate at run time, so the expected text follows the build.
    // Only this opening part and one later sentence are compared, which leaves room for other text
    // in the box.
    const std::wstring version = L"Tolmo version 0.4.24\nBuilt on " + platform::FromUtf8(GetBuildDate()) + L"\n";
    EXPECT_EQ(boxes.shown[0].caption, L"About");
    EXPECT_EQ(boxes.shown[0].text.substr(0, version.size()), version);
    EXPECT_NE(boxes.shown[0].text.find(L"GPS navigation software for PCs, handhelds and smartphones.\n"),
              std::wstring::npos);
    EXPECT_EQ(boxes.shown[1].caption, L"About maps");
    EXPECT_EQ(boxes.shown[2].caption, L"About traffic");
    EXPECT_EQ(boxes.shown[3].caption, L"Search results");
    EXPECT_EQ(boxes.shown[3].text, L"Nothing found");
    for (const auto& box : boxes.shown)
        EXPECT_EQ(box.type, platform::MB_ICONINFORMATION | platform::MB_OK);
}

TEST_F(CommandsTest, WaypointsAddedAtTheCursorTakeTheKnownAltitude)
{
    Running r;
    const GeoPoint cursor = r.app.GetPainter().GetCursorGeo();
    // Added before an altitude is reported, so it carries -777, the mark for an unknown altitude.
    const int without = r.app.AddWaypointAtCursor(L"first");
    // Plays the receiver. The waypoint added next stores 512 for 512.7: the fraction is cut off,
    // as rounding would give 513.
    r.app.Altitude(512.7, 47.0);
    const int with = r.app.AddWaypointAtCursor(L"second");
    // A waypoint placed by screen position keeps -777 even though an altitude is known by now; the
    // known one goes to waypoints added at the cursor command's position.
    const int atPoint = r.app.AddWaypointAtScreenPoint(r.app.GetPainter().GetCursorScreenPos(), L"third");
    CGlobalLock lock;
    const CWaypoints& wpts = r.app.GetWaypoints();
    EXPECT_EQ(wpts.GetPointPosition(without), cursor);
    EXPECT_EQ(wpts.GetPoint(without).m_iAltitude, -777);
    EXPECT_EQ(wpts.GetPoint(with).m_iAltitude, 512);
    EXPECT_EQ(wpts.GetPoint(atPoint).m_iAltitude, -777);
    EXPECT_EQ(wpts.GetPoint(with).m_iRadius, 0);
    EXPECT_EQ(wpts.GetPointName(with), L"second");
    EXPECT_EQ(wpts.GetPointPosition(atPoint), cursor);

    const std::wstring name = CMapApp::MakeWaypointName();
    // Fatal, because the characters at 4, 10 and 13 are indexed next. The length and separators
    // fit a pattern such as YYYY.MM.DD hh:mm:ss.
    ASSERT_EQ(name.size(), 19u);
    EXPECT_EQ(name[4], L'.');
    EXPECT_EQ(name[10], L' ');
    EXPECT_EQ(name[13], L':');
}

TEST_F(CommandsTest, NavigationModeAndDumpAreChecked)
{
    Running r;
    struct Case {
        CMapApp::enumNavigateMode mode;
        int checked;
    };
    for (const Case& c :
         {Case{CMapApp::navPoint, cmdNavigatePoint}, Case{CMapApp::navRoute, cmdNavigateRoute},
          Case{CMapApp::navNone, cmdNavigateOff}}) {
        // SetNavigation is called directly and not through a command, so UpdateMenu follows before
        // the three items are compared. Exactly one of them may be checked for each mode.
        r.app.SetNavigation(c.mode, GeoPoint{1, 2});
        r.app.UpdateMenu();
        for (int id : std::initializer_list<int>{cmdNavigateOff, cmdNavigatePoint, cmdNavigateRoute})
            EXPECT_EQ(Item(static_cast<unsigned>(id)).checked, id == c.checked);
    }
    TempDir dir;
    r.app.GetGPSData().SetDumpFile(platform::FromUtf8((dir / "dump.nmea").string()));
    r.app.UpdateMenu();
    EXPECT_TRUE(Item(cmdDumpToFile).checked);
    r.app.GetGPSData().SetDumpFile(L"");
    r.app.UpdateMenu();
    EXPECT_FALSE(Item(cmdDumpToFile).checked);
}

TEST_F(CommandsTest, RegisteringFileTypesTwiceLeavesTheSameFiles)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copies the value because setenv may invalidate the pointer from getenv. Afterwards old
    // serves just to tell whether the variable was set, so that the end of the test either
    // restores or removes it.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", (home_.path() / "share").c_str(), 1);
    {
        Running r;
        // The folder has a space in its name, so the entry's Exec line must quote the program
        // path.
        r.app.SetModulePath(L"/opt/Tolmo Maps/tolmo");
        r.app.OnCommand(cmdRegisterFileTypes);
        // Maps each file path to its full contents. Comparing two such maps finds added, missing
        // and altered files alike, for instance an association line appended a second time.
        auto snapshot = [&] {
            std::map<std::string, std::string> files;
            // The settings are saved in the background (through a temporary file), so their
            // folder is left out: only the files of the registration are compared.
            const std::filesystem::path settings = home_.path() / ".config" / "Tolmo";
            for (auto it = std::filesystem::recursive_directory_iterator(home_.path());
                 it != std::filesystem::recursive_directory_iterator(); ++it) {
                if (it->path() == settings) {
                    // Without this the iterator would still descend into the skipped folder on its
                    // next increment.
                    it.disable_recursion_pending();
                    continue;
                }
                const auto& e = *it;
                if (!e.is_regular_file())
                    continue;
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                files[e.path().string()] = s.str();
            }
            return files;
        };
        const auto first = snapshot();
        r.app.OnCommand(cmdRegisterFileTypes);
        EXPECT_EQ(snapshot(), first);

        // at throws when the file is missing, which fails the test instead of comparing an empty
        // text.
        const std::string desktop = first.at((home_.path() / "share/applications/tolmo.desktop").string());
        EXPECT_NE(desktop.find("Exec=\"/opt/Tolmo Maps/tolmo\" %f\n"), std::string::npos);
        EXPECT_NE(desktop.find("MimeType=application/x-tolmomap;application/x-tolmotrack;"
                               "application/x-tolmowaypoints;application/x-tolmocolors;\n"),
                  std::string::npos);
        // The package name serves twice: with .xml it is the file under mime/packages, and after
        // application/ it is the MIME type in the desktop entry.
        struct Row {
            const char* package;
            const char* glob;
            const char* comment;
        };
        for (const Row& row : {Row{"x-tolmomap", "*.img", "Tolmo map file"}, Row{"x-tolmotrack", "*.plt", "Tolmo track file"},
                               Row{"x-tolmowaypoints", "*.wpt", "Tolmo waypoints file"},
                               Row{"x-tolmocolors", "*.qxc", "Tolmo colors file"}}) {
            const std::string xml =
                first.at((home_.path() / "share/mime/packages" / (std::string(row.package) + ".xml")).string());
            EXPECT_NE(xml.find(std::string("<glob pattern=\"") + row.glob + "\"/>"), std::string::npos);
            EXPECT_NE(xml.find(std::string("<comment>") + row.comment + "</comment>"), std::string::npos);
        }
        const std::string defaults = first.at((home_.path() / ".config/mimeapps.list").string());
        EXPECT_EQ(defaults, "[Default Applications]\n"
                            "application/x-tolmomap=tolmo.desktop;\n"
                            "application/x-tolmotrack=tolmo.desktop;\n"
                            "application/x-tolmowaypoints=tolmo.desktop;\n"
                            "application/x-tolmocolors=tolmo.desktop;\n");
    }
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

namespace {

// Whether a desktop tool here answers from the user's MIME database: gio, or xdg-mime where
// it asks mimetype (off a desktop xdg-mime asks mimetype, else only file(1), which knows no
// user types).
bool CanAskTheDesktop()
{
    return ToolExists("gio") || (ToolExists("xdg-mime") && ToolExists("mimetype"));
}

// The MIME type the desktop gives the file, as gio (or xdg-mime) answers; empty when neither
// answers.
std::string DesktopFileType(const std::filesystem::path& file)
{
    if (ToolExists("gio")) {
        const auto lines = RunTool("gio info -a standard::content-type '" + file.string() + "' 2>/dev/null", "");
        const std::string key = "standard::content-type: ";
        // A tool that gave no result is treated as having printed no lines. When gio yields no
        // matching line, control falls through to xdg-mime.
        for (const std::string& line : lines ? *lines : std::vector<std::string>{})
            if (const size_t at = line.find(key); at != std::string::npos)
                return line.substr(at + key.size());
    }
    if (ToolExists("xdg-mime")) {
        const auto lines = RunTool("xdg-mime query filetype '" + file.string() + "' 2>/dev/null", "");
        if (lines && !lines->empty())
            return lines->front();
    }
    return {};
}

} // namespace

TEST_F(CommandsTest, RegisteredFileTypesTakeEffectOnTheDesktop)
{
    if (!ToolExists("update-mime-database") || !CanAskTheDesktop())
        GTEST_SKIP() << "needs update-mime-database (shared-mime-info) and gio (libglib2.0-bin) or xdg-mime "
                        "with mimetype (xdg-utils, libfile-mimeinfo-perl)";
    // Declared before Running and kept to the end, so the registration and the later desktop
    // queries use the same data folder.
    ScopedEnv data("XDG_DATA_HOME", (home_.path() / "share").string());
    const std::filesystem::path track = home_.path() / "ride.plt";
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // the type is asked.
    std::ofstream(track) << "OziExplorer Track Point File Version 2.1\nWGS 84\n";
    // Establishes that the type is not known beforehand; otherwise the match after the
    // registration would prove nothing.
    ASSERT_NE(DesktopFileType(track), "application/x-tolmotrack");
    {
        Running r;
        r.app.SetModulePath(L"/opt/tolmo/tolmo");
        r.app.OnCommand(cmdRegisterFileTypes);
        EXPECT_EQ(r.app.GetPendingMessage(), L"");
    }
    EXPECT_EQ(DesktopFileType(track), "application/x-tolmotrack");
    // Where the desktop keeps a cache of its entries, it lists ours for the type.
    if (ToolExists("update-desktop-database")) {
        std::ifstream cache(home_.path() / "share/applications/mimeinfo.cache");
        std::stringstream cached;
        cached << cache.rdbuf();
        EXPECT_NE(cached.str().find("application/x-tolmotrack=tolmo.desktop;"), std::string::npos) << cached.str();
    }

    // The entry names the icon, which is in the user's icon theme.
    std::ifstream entry(home_.path() / "share/applications/tolmo.desktop");
    std::stringstream text;
    text << entry.rdbuf();
    // The line breaks on both sides make the whole line match, so a longer icon name or another
    // key ending in Icon does not pass.
    EXPECT_NE(text.str().find("\nIcon=tolmo\n"), std::string::npos) << text.str();
    std::ifstream icon(home_.path() / "share/icons/hicolor/64x64/apps/tolmo.png", std::ios::binary);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the comparison
    // from index 1. If the icon cannot be read, the zeros remain and the comparison fails.
    char magic[4] = {};
    icon.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(CommandsTest, AMissingMimeToolIsSaidOnceAndIsNoFailure)
{
    TempDir emptyPath;
    ScopedEnv data("XDG_DATA_HOME", (home_.path() / "share").string());
    // An empty folder as the whole search path means no external tool can be found by name during
    // the registration.
    ScopedEnv path("PATH", emptyPath.path().string());
    Running r;
    r.app.SetModulePath(L"/opt/tolmo/tolmo");
    r.app.OnCommand(cmdRegisterFileTypes);
    r.app.OnCommand(cmdRegisterFileTypes);
    const std::wstring said = r.app.GetPendingMessage();
    EXPECT_NE(said.find(L"update-mime-database"), std::wstring::npos) << platform::ToUtf8(said);
    // Equal first and last positions mean a single occurrence, even after two registrations. Both
    // would also be equal if the text were absent, so the check above is needed too.
    EXPECT_EQ(said.find(L"update-mime-database"), said.rfind(L"update-mime-database")) << "said more than once";
    // What can be written still is.
    EXPECT_TRUE(std::filesystem::exists(home_.path() / "share/mime/packages/x-tolmotrack.xml"));
    EXPECT_TRUE(std::filesystem::exists(home_.path() / "share/applications/tolmo.desktop"));
}
