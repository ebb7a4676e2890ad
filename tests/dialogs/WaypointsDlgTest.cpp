// The waypoints dialog over the application's waypoint list: the radius round the cursor
// (strictly closer than it), the radius menu with its check marks and the '5' key, the setting
// kept between openings, deleting with its question, a name changed in the properties, and
// centring, navigating and exporting the selected waypoint.
#include "dialogs/WaypointPropertiesDlg.h"
#include "dialogs/WaypointsDlg.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "platform/controls/ModalGuard.h"
#include "tests/dialogs/AppDialogTest.h"
#include "ui/FileDlg.h"

#include <atomic>
#include <cwctype>
#include <fstream>
#include <sstream>

using namespace dialogs_test;

namespace {

namespace fs = std::filesystem;

// Fixture for tests that open the real dialog and act on it from inside. Each test fills the
// application's waypoint list, then hands Run a driver that works the open dialog; what the driver
// notes in locals can be checked once Run returns.
class WaypointsDlgTest : public AppDialogTest {
protected:
    // Run returns only after the dialog has closed, so the driver has to close it, either with a
    // soft key or with a command that closes it.
    void Run(std::function<void(CWaypointsDlg&, HWND list)> driver)
    {
        // The driver is set up before the dialog opens, because the opening call below does not
        // come back until the dialog is done.
        Drive(L"Waypoints", [&](HWND w) {
            CWaypointsDlg& d = Dlg<CWaypointsDlg>(w);
            driver(d, d.GetList().GetWindow());
        });
        app_->ShowWaypointsDialog();
    }
    // A waypoint due north of the cursor, at the first latitude where the distance to the
    // cursor reaches the metres; returns its id and the distance it has.
    int AddNorthOfCursor(int metres, const std::wstring& name, int* distance = nullptr)
    {
        const GeoPoint cursor = app_->GetPainter().GetCursorGeo();
        // Binary search over latitude offsets, relying on the distance growing northwards. Offsets
        // below low are too close, while high is taken to reach the distance. For 10000 metres, a
        // mid at 9999 moves low past it and a mid at 10000 pulls high down to it, so the loop ends
        // on the smallest offset that reaches 10000.
        int low = 0, high = 1 << 26;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (GetFlatDistance(cursor, GeoPoint{cursor.lon, cursor.lat + mid}) < metres)
                low = mid + 1;
            else
                high = mid;
        }
        const GeoPoint p{cursor.lon, cursor.lat + low};
        // The real distance is handed back because one step of latitude may jump over the wanted
        // metre; a caller that needs an exact figure has to check it.
        if (distance)
            *distance = GetFlatDistance(cursor, p);
        return app_->GetWaypoints().AddPoint(p.lon, p.lat, -777, name, 0);
    }
    // Reads the setting straight from the test's registry key, not from the dialog, so it shows
    // what has been written so far. A failed query is reported, but the test goes on.
    int32_t StoredRadius()
    {
        int32_t value = 0;
        uint32_t size = sizeof value;
        uint32_t type = 0;
        EXPECT_EQ(platform::RegQueryValue(key_, L"WaypointsRadius", &type, &value, &size), platform::ERROR_SUCCESS);
        return value;
    }
    // Copies the names while holding the lock, so the caller can compare them after it is
    // released. They come in the order of the waypoint list, not in the sorted order of the rows.
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> names;
        CGlobalLock lock;
        for (const CWaypoints::CPoint& p : app_->GetWaypoints().GetPoints())
            names.push_back(p.m_Name);
        return names;
    }
};

} // namespace

TEST_F(WaypointsDlgTest, TheRadiusListsWaypointsStrictlyCloserThanItAndIsKept)
{
    int edge = 0;
    AddNorthOfCursor(9900, L"near");
    AddNorthOfCursor(10000, L"at the edge", &edge);
    // Only a waypoint at exactly 10000 can tell "closer than" from "at most": at 10001 it would be
    // left out by either comparison.
    ASSERT_EQ(edge, 10000);
    AddNorthOfCursor(3000000, L"far away");
    Run([&](CWaypointsDlg& d, HWND list) {
        EXPECT_EQ(platform::GetWindowText(d.GetDialogWindow()), L"Waypoints");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyLeft), L"Done");
        EXPECT_EQ(platform::MenuBarGetButtonText(d.GetMenuBar(), CMADialog::kSoftKeyRight), L"Menu");
        EXPECT_EQ(Snapshot(d.GetMenu().GetHandle()),
                  (std::vector<MenuEntry>{{1000, L"Properties", false, {}},
                                          {1001, L"To map", false, {}},
                                          {1002, L"Delete", false, {}},
                                          {1003, L"Navigate", false, {}},
                                          {0,
                                           L"Radius",
                                           false,
                                           {{1004, L"10 km", false, {}},
                                            {1005, L"50 km", false, {}},
                                            {1006, L"100 km", false, {}},
                                            {1007, L"500 km", false, {}},
                                            {1008, L"Infinite", false, {}}}},
                                          {1009, L"Export waypoint", false, {}}}));
        // At first the radius is round the earth.
        EXPECT_EQ(CheckedItems(d.GetMenu().GetHandle()), (std::vector<unsigned>{1008}));
        // The rows are in name order; the waypoints were added as near, at the edge, far away.
        EXPECT_EQ(RowsOf(list), (Rows{L"at the edge", L"far away", L"near"}));
        EXPECT_TRUE(platform::HasFocus(list));
        Grab(d.GetDialogWindow(), "waypoints");

        ChooseFromMenu(d, CWaypointsDlg::kCmdRadius10);
        EXPECT_EQ(RowsOf(list), (Rows{L"near"}));
        EXPECT_EQ(CheckedItems(d.GetMenu().GetHandle()), (std::vector<unsigned>{1004}));
        // Read while the dialog is still open, so the command itself must have written the value,
        // not the closing.
        EXPECT_EQ(StoredRadius(), 10000) << "stored at once";
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    // The next opening keeps the radius; '5' on the list goes back to "Infinite".
    Run([&](CWaypointsDlg& d, HWND list) {
        EXPECT_EQ(RowsOf(list), (Rows{L"near"}));
        EXPECT_EQ(CheckedItems(d.GetMenu().GetHandle()), (std::vector<unsigned>{1004}));
        ChooseFromMenu(d, CWaypointsDlg::kCmdRadius500);
        // 9900 and 10000 metres are within 500000, 3000000 is not.
        EXPECT_EQ(RowsOf(list), (Rows{L"at the edge", L"near"}));
        Key(list, '5', L"5");
        EXPECT_EQ(RowsOf(list), (Rows{L"at the edge", L"far away", L"near"}));
        EXPECT_EQ(CheckedItems(d.GetMenu().GetHandle()), (std::vector<unsigned>{1008}));
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    // "Infinite" is stored as an ordinary number of metres, 40000 km. No two places on the globe
    // are more than about 20000 km apart, so the strict comparison still lets them all in.
    EXPECT_EQ(StoredRadius(), 40000000);
}

namespace {

// What the list asks of the lock while it fills: how often, and how often it was held then.
std::atomic<int> g_FillAsked{0};
// At namespace scope because the query is installed as a plain function pointer and cannot capture
// a test's locals.
std::atomic<int> g_FillAskedUnderLock{0};

// Stands in for the lock query: it counts the call, notes whether the calling thread holds the
// lock, and answers "not held" regardless, so that the asking code carries on and the test judges
// by the counters.
bool RecordLockQuery()
{
    ++g_FillAsked;
    if (g_GlobalLock.IsHeldByThisThread())
        ++g_FillAskedUnderLock;
    return false;
}

// Gives the true answer; the test installs it when the recorder has done its work.
bool GlobalLockQuery()
{
    return g_GlobalLock.IsHeldByThisThread();
}

} // namespace

TEST_F(WaypointsDlgTest, TheListFillsWithTheLockFreeAndSortedByName)
{
#ifdef NDEBUG
    // With no questions asked, the counter would stay at 0 and the check for at least two would
    // fail.
    GTEST_SKIP() << "the list asks about the lock in debug builds only";
#endif
    // Many waypoints, named out of order, some of them alike but for case.
    constexpr int kCount = 3000;
    {
        const GeoPoint cursor = app_->GetPainter().GetCursorGeo();
        CWaypoints& waypoints = app_->GetWaypoints();
        waypoints.BeginUpdate(); // written once, at the end
        // 7919 and 3000 share no factor, so each number from 0 to 2999 comes up once, in scattered
        // order: P0, p1919, P838 and so on. Odd numbers get the small p and even ones the capital,
        // so a sort that minds case would put P2 before p1 and be caught below.
        for (int i = 0; i < kCount; ++i)
            waypoints.InsertPoint(CWaypoints::CPoint(UnitsToDegrees(cursor.lon + i), UnitsToDegrees(cursor.lat), -777,
                                                     (i % 2 ? L"p" : L"P") + std::to_wstring((i * 7919) % kCount)));
        waypoints.EndUpdate();
    }
    // Lowers the case of its own copy, so that the order can be checked without regard to case.
    auto folded = [](std::wstring s) {
        for (wchar_t& c : s)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        return s;
    };
    Run([&](CWaypointsDlg& d, HWND list) {
        const Rows rows = RowsOf(list);
        ASSERT_EQ(rows.size(), static_cast<size_t>(kCount));
        for (size_t i = 1; i < rows.size(); ++i)
            ASSERT_LE(folded(rows[i - 1]), folded(rows[i])) << i;

        // The fill itself (as the radius commands run it) with a recorder in place of the
        // check: it asks, and never with the lock held.
        g_FillAsked = 0;
        // Both counters are cleared after the opening has filled the list, so only the two fills
        // below count: one called directly, one through the radius command.
        g_FillAskedUnderLock = 0;
        platform::SetModalLockQuery(&RecordLockQuery);
        d.FillList();
        ChooseFromMenu(d, CWaypointsDlg::kCmdRadius10);
        // Put back before the checks and before the dialog closes, so that later questions get the
        // true answer and do not add to the counters.
        platform::SetModalLockQuery(&GlobalLockQuery);
        EXPECT_GE(g_FillAsked.load(), 2);
        EXPECT_EQ(g_FillAskedUnderLock.load(), 0);
        EXPECT_EQ(RowsOf(list).size(), static_cast<size_t>(kCount)) << "all within 10 km";
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
}

// Puts a radius that the menu does not offer into the registry before the application starts.
class WaypointsDlgOddRadiusTest : public WaypointsDlgTest {
protected:
    void BeforeStart() override
    {
        // Stored as the four raw bytes of the integer, the same form that StoredRadius reads back.
        const int32_t radius = 12345;
        ASSERT_EQ(platform::RegSetValue(key_, L"WaypointsRadius", platform::REG_BINARY, &radius, sizeof radius),
                  platform::ERROR_SUCCESS);
    }
};

TEST_F(WaypointsDlgOddRadiusTest, ARadiusThatNoItemHasChecksNone)
{
    AddNorthOfCursor(12000, L"inside");
    // No exact distance is needed here: at 12345 or a little more, the waypoint is left out either
    // way.
    AddNorthOfCursor(12345, L"outside");
    Run([&](CWaypointsDlg& d, HWND list) {
        EXPECT_TRUE(CheckedItems(d.GetMenu().GetHandle()).empty());
        EXPECT_EQ(RowsOf(list), (Rows{L"inside"}));
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
}

TEST_F(WaypointsDlgTest, DeleteAsksFirstAndNeedsASelectedRow)
{
    AddNorthOfCursor(100, L"one");
    AddNorthOfCursor(200, L"two");
    Run([&](CWaypointsDlg& d, HWND list) {
        // Index -1 clears the selection, so the key has no waypoint to act on.
        platform::ListViewSelectItem(list, -1);
        Key(list, '3', L"3");
        EXPECT_TRUE(boxes_.empty()) << "no question without a selected waypoint";

        Select(list, L"one");
        // The answer has to be in place before the key, since the question is asked and answered
        // while the key is handled.
        answer_ = platform::IDNO;
        Key(list, '3', L"3");
        // Exactly one box also shows that the earlier key without a selection added none.
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], (Box{L"Are you sure", L"Delete waypoint", platform::MB_ICONWARNING | platform::MB_YESNO}));
        EXPECT_EQ(RowsOf(list), (Rows{L"one", L"two"}));
        // The rows and the waypoint list are checked separately, as a row could vanish while its
        // waypoint stays, or the reverse.
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"one", L"two"}));

        answer_ = platform::IDYES;
        Key(list, '3', L"3");
        EXPECT_EQ(RowsOf(list), (Rows{L"two"}));
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"two"}));
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
}

TEST_F(WaypointsDlgTest, TheSelectedRowShowsTheNameThePropertiesLeft)
{
    const int id = AddNorthOfCursor(100, L"Bench");
    Run([&](CWaypointsDlg& d, HWND list) {
        Select(list, L"Bench");
        Drive(L"Waypoint properties", [&](HWND w) {
            CWaypointPropertiesDlg& p = Dlg<CWaypointPropertiesDlg>(w);
            // The properties must belong to the waypoints dialog, not to the main window.
            EXPECT_EQ(platform::HandleOf(platform::WidgetOf(w)->parentWidget()), d.GetDialogWindow());
            p.GetEdits().at(0)->SetText(L"Old bench");
            PressSoftKey(p, CMADialog::kSoftKeyLeft);
        });
        // The properties open and close within this key press, so their driver is set up first and
        // the row can be checked right after.
        Key(list, '1', L"1");
        EXPECT_EQ(RowsOf(list), (Rows{L"Old bench"}));

        // Cancelled: the name stays, and so does the row.
        Drive(L"Waypoint properties", [&](HWND w) {
            CWaypointPropertiesDlg& p = Dlg<CWaypointPropertiesDlg>(w);
            p.GetEdits().at(0)->SetText(L"Not kept");
            PressSoftKey(p, CMADialog::kSoftKeyRight);
        });
        Key(list, '1', L"1");
        EXPECT_EQ(RowsOf(list), (Rows{L"Old bench"}));
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    // The lock is taken only after Run, so the dialogs did not run with this thread holding it.
    CGlobalLock lock;
    EXPECT_EQ(app_->GetWaypoints().GetPointName(id), L"Old bench");
}

TEST_F(WaypointsDlgTest, ToMapAndNavigateCloseTheDialogOnTheWaypoint)
{
    const int id = AddNorthOfCursor(5000, L"Hut");
    GeoPoint hut;
    {
        CGlobalLock lock;
        // The stored position is copied out under the lock, so the navigation target and the map
        // centre can be compared with it exactly.
        hut = app_->GetWaypoints().GetPointPosition(id);
    }
    bool closed = false;
    Run([&](CWaypointsDlg& d, HWND list) {
        Select(list, L"Hut");
        Key(list, '4', L"4");
        // Noted inside the driver, straight after the key: no soft key is pressed here, as the
        // command itself has to close the dialog.
        closed = !platform::IsDialogOpen(d.GetDialogWindow());
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(app_->GetNavigateMode(), CMapApp::navPoint);
    EXPECT_EQ(app_->GetNavigatePoint(), hut);
    {
        CGlobalLock lock;
        // Stops the test if the list is empty, since front() on an empty list is undefined.
        ASSERT_FALSE(app_->GetRecentPoints().GetEntries().empty());
        EXPECT_EQ(app_->GetRecentPoints().GetEntries().front().name, L"Hut");
    }

    // Still true from the first run; without the reset the second check could pass even if its
    // driver never ran.
    closed = false;
    Run([&](CWaypointsDlg& d, HWND list) {
        Select(list, L"Hut");
        Key(list, '2', L"2");
        closed = !platform::IsDialogOpen(d.GetDialogWindow());
    });
    EXPECT_TRUE(closed);
    app_->OnActivate(true);
    app_->GetPainter().Redraw();
    // The centre may take a while to arrive. The wait ends as soon as it matches, and after the
    // limit the check below reports where the map really is.
    app_test::PumpUntil([&] { return app_->GetPainter().GetCenter() == hut; }, 3000);
    EXPECT_EQ(app_->GetPainter().GetCenter(), hut);
}

TEST_F(WaypointsDlgTest, ExportAppendsTheSelectedWaypointToTheChosenFile)
{
    // This setting outlives the dialog, so it is cleared again after Run.
    SetFileDlgRegistryKey(key_);
    AddNorthOfCursor(100, L"Spring");
    const fs::path file = home_.path() / "one.wpt";
    HWND chooserOwner = nullptr;
    HWND dialogWindow = nullptr;
    Run([&](CWaypointsDlg& d, HWND list) {
        dialogWindow = d.GetDialogWindow();
        // Set up before the first key on purpose: if the chooser opened with nothing selected,
        // this driver would fill in chooserOwner and the null check would fail.
        Drive(L"Select file/folder", [&](HWND w) {
            auto& chooser = Dlg<CFileDlg>(w);
            chooserOwner = platform::HandleOf(platform::WidgetOf(w)->parentWidget());
            chooser.GetNameField().SetText(platform::FromUtf8(file.string()));
            PressSoftKey(chooser, CMADialog::kSoftKeyLeft);
        });
        // Nothing selected: no chooser.
        platform::ListViewSelectItem(list, -1);
        Key(list, '6', L"6");
        EXPECT_EQ(chooserOwner, nullptr);
        Select(list, L"Spring");
        Key(list, '6', L"6");
        // Unlike navigating and showing on the map, exporting leaves the dialog open, so the
        // driver closes it.
        EXPECT_TRUE(platform::IsDialogOpen(d.GetDialogWindow()));
        PressSoftKey(d, CMADialog::kSoftKeyLeft);
    });
    SetFileDlgRegistryKey(nullptr);
    EXPECT_EQ(chooserOwner, dialogWindow) << "the chooser opens over the waypoints dialog";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // A file that was never written reads as empty text, so this check covers that case too.
    EXPECT_NE(text.str().find("Spring"), std::string::npos) << text.str();
}

TEST_F(WaypointsDlgTest, TheWaypointsCommandAndTheRecentPointsFullListOpenTheDialog)
{
    AddNorthOfCursor(100, L"Cairn");
    int openings = 0;
    // One driver serves both openings, and the counter tells them apart: 1 after the waypoints
    // command, 2 after the way through the recent points.
    Drive(L"Waypoints", [&](HWND w) {
        ++openings;
        EXPECT_EQ(RowsOf(Dlg<CWaypointsDlg>(w).GetList().GetWindow()), (Rows{L"Cairn"}));
        PressSoftKey(Dlg(w), CMADialog::kSoftKeyLeft);
    });
    app_->OnCommand(4114);
    EXPECT_EQ(openings, 1);

    // With no recent points the recent-points menu holds only "Full list ...".
    platform::SetPopupMenuChooser([](platform::HMENU menu, platform::gdi::Point) {
        platform::MenuItemInfo info;
        const int count = platform::GetMenuItemCount(menu);
        // Takes the last item, and returning its id stands for the user picking it.
        platform::GetMenuItem(menu, count - 1, &info);
        EXPECT_EQ(info.text, L"Full list ...");
        return info.id;
    });
    app_->OnCommand(4115);
    EXPECT_EQ(openings, 2);
}
