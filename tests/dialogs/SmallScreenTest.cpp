// Dialogs on a small screen, driven as a finger or a keypad does: every row of Settings and of a
// waypoint with many tags can be brought into view and none lies under the soft-key bar, the
// dialog's scroll bar can be grabbed, the hardware soft keys and Back leave the list dialogs,
// and an open dialog follows its screen when that turns.
#include "dialogs/KeymapDlg.h"
#include "dialogs/MapsDlg.h"
#include "dialogs/NmeaCommandsDlg.h"
#include "dialogs/SettingsDlg.h"
#include "dialogs/TracksDlg.h"
#include "dialogs/UnknownPointTypesDlg.h"
#include "dialogs/WaypointPropertiesDlg.h"
#include "dialogs/WaypointsDlg.h"
#include "foundation/FormatSettings.h"
#include "platform/controls/KeyCodes.h"
#include "tests/dialogs/AppDialogTest.h"
#include "tests/dialogs/SettingsTestSupport.h"
#include "tracks/TrackSettings.h"
#include "tracks/Waypoints.h"
#include "ui/FileDlg.h"
#include "ui/Keymap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <cstdlib>
#include <fstream>
#include <memory>

using namespace dialogs_test;

namespace {

using platform::gdi::Rect;

struct ScreenSize {
    int width;
    int height;
};
// The first size is the one where the Settings rows must overflow. The second gives the same
// checks a screen where they may all fit.
constexpr ScreenSize kScreens[] = {{240, 320}, {480, 640}};

// What a tap at a point of the dialog's client area would hit: the dialog's own child under it
// (a control, the soft-key bar or the scroll bar), or null.
QWidget* TapTarget(HWND dialog, QPoint point)
{
    // Qt's childAt gives the innermost widget at the point, which may be a part inside a composite
    // control. The loop climbs from there to the ancestor whose parent is the dialog, so the
    // result can be compared with a control's own widget. With no child at the point, w starts out
    // null and null is returned.
    QWidget* d = platform::WidgetOf(dialog);
    QWidget* w = d->childAt(point);
    while (w && w->parentWidget() != d)
        w = w->parentWidget();
    return w;
}

// Halves are cut by integer division: a rectangle from (10, 20) to (31, 40) gives (20, 30).
QPoint Center(const Rect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// The left soft key's middle, in the dialog's coordinates.
QPoint LeftSoftKey(CMADialog& d)
{
    // A quarter of the bar's width falls in the middle of its left half: a bar from 0 to 240 gives
    // x = 60. The bar's rectangle is used in the dialog's coordinates as it is, so the point can
    // go straight to TapTarget.
    const Rect bar = platform::GetWindowRect(d.GetMenuBar());
    return QPoint(bar.left + (bar.right - bar.left) / 4, (bar.top + bar.bottom) / 2);
}

// A control with the focus lies wholly in the client area, above the bar, left of the scroll
// bar, and a tap on it reaches it.
void ExpectReachable(CMADialog& d, HWND control, const std::string& what)
{
    // This only measures. The caller must first bring the control into view, usually by giving it
    // the focus, and the rectangles are read afresh on each call because scrolling moves the
    // controls. The checks are EXPECTs, so one call can report more than one broken edge.
    const HWND dialog = d.GetDialogWindow();
    const Rect client = platform::GetClientRect(dialog);
    const Rect r = platform::GetWindowRect(control);
    const Rect bar = platform::GetWindowRect(d.GetMenuBar());
    EXPECT_GE(r.top, 0) << what;
    EXPECT_LE(r.bottom, client.bottom) << what;
    // Together with the check before it, this puts the control's bottom at or above the bar's top.
    // Both are needed, because a client area reaching under the bar would let a covered row pass.
    EXPECT_LE(client.bottom, bar.top) << what;
    EXPECT_LE(r.right, client.right) << what << ": the scroll bar covers it";
    // Fitting rectangles do not show which widget is on top. The tap at the centre also catches a
    // sibling stacked over the control.
    EXPECT_EQ(TapTarget(dialog, Center(r)), platform::WidgetOf(control)) << what;
}

// Runs dialogs inside an owner window of a chosen size. There is at most one owner at a time, held
// in owner_, which is replaced on each call of Owner and destroyed in TearDown.
class SmallScreenTest : public SettingsValuesTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first because InitSettings binds the values to the inherited key_.
        DialogTest::SetUp();
        InitSettings(L"/dev/ttyUSB0");
    }
    void TearDown() override
    {
        // The owner goes before the base fixture is torn down. It is still null here if the test
        // made no call to Owner.
        platform::DestroyWindow(owner_);
        DialogTest::TearDown();
    }

    // The main window that dialogs fill, as on a handheld's screen.
    HWND Owner(ScreenSize size)
    {
        // The previous owner is destroyed first, so a handle from an earlier call must not be used
        // after this one. This lets a test loop over sizes without windows piling up.
        platform::DestroyWindow(owner_);
        owner_ = platform::CreateContainerWindow(nullptr, L"Tolmo", size.width, size.height);
        // Placing the window at the origin with an exact size gives the tests fixed numbers to
        // compare the dialog's rectangle with.
        platform::WidgetOf(owner_)->setGeometry(0, 0, size.width, size.height);
        platform::ShowWindow(owner_, true);
        return owner_;
    }

    // Opens Settings modally over an owner of the given size and calls the driver while it is
    // open. The driver has to close the dialog, since DoModal comes back only then. That blocking
    // is also why drivers may capture the caller's locals by reference.
    void RunSettings(ScreenSize size, std::function<void(CSettingsDlg&)> driver)
    {
        // The dialog object outlives the test, but its context points at members of the current
        // fixture. The context is therefore rebuilt and set before every run; one left from an
        // earlier test would hold dangling pointers.
        static CSettingsDlg dialog;
        CSettingsDlg::Context context = SettingsContext();
        // A fixed list keeps the test independent of the machine's real ports. It includes the
        // port that SetUp stored, so the stored choice is among those offered.
        context.listPorts = [] { return std::vector<std::wstring>{L"/dev/ttyUSB0", L"/dev/rfcomm0"}; };
        dialog.SetContext(std::move(context));
        // The driver has to be registered before DoModal, which blocks this function until the
        // dialog closes.
        Drive(L"Settings", [&](HWND) { driver(dialog); });
        dialog.DoModal(Owner(size));
    }

    HWND owner_ = nullptr;
};

} // namespace

TEST_F(SmallScreenTest, EveryRowOfSettingsComesIntoViewAboveTheBar)
{
    for (const ScreenSize size : kScreens) {
        const std::string screen = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(screen);
        RunSettings(size, [&](CSettingsDlg& d) {
            const HWND dialog = d.GetDialogWindow();
            const Rect window = platform::GetWindowRect(dialog);
            EXPECT_EQ(window.right - window.left, size.width);
            EXPECT_EQ(window.bottom - window.top, size.height);
            const int clientHeight = platform::GetClientRect(dialog).bottom;
            // Only the short screen is required to scroll. On the taller one the range is left
            // open, and the checks below hold with or without scrolling.
            if (size.height <= 320) {
                EXPECT_GT(platform::GetDialogScrollRange(dialog), 0) << "nine rows do not fit";
            }

            // Down through the rows with the focus, as Tab does, and back to the top.
            for (size_t row = 0; row < CSettingsDlg::kRows; ++row) {
                // Setting the focus is the only thing that scrolls here, so a row that stays
                // hidden shows that the dialog did not follow the focus.
                const HWND control = d.RowControl(row)->GetWindow();
                platform::SetFocus(control);
                ExpectReachable(d, control, "row " + std::to_string(row));
            }
            // The position must return to exactly 0, not just far enough to show the first field.
            // Otherwise that row's label, which takes no focus in this test, could stay cut off at
            // the top.
            platform::SetFocus(d.RowControl(0)->GetWindow());
            EXPECT_EQ(platform::GetScrollPos(dialog), 0) << "the first row scrolls back";
            ExpectReachable(d, d.GetLabel(0).GetWindow(), "the first label");

            // Scrolled to the end, the last row sits right above the bar and Ok is Ok.
            platform::ScrollDialogTo(dialog, platform::GetDialogScrollRange(dialog));
            // Read after scrolling to the end, since the rectangle changes with the scroll
            // position.
            const Rect last = platform::GetWindowRect(d.GetTileAge().GetWindow());
            EXPECT_LE(last.bottom, clientHeight);
            EXPECT_GE(last.top, 0);
            EXPECT_EQ(TapTarget(dialog, LeftSoftKey(d)), platform::WidgetOf(d.GetMenuBar()));
            Grab(dialog, "settings-" + screen + "-end");
            platform::ScrollDialogTo(dialog, 0);
            // The right soft key cancels, which ends DoModal and lets the loop go on to the next
            // size.
            PressSoftKey(d, CMADialog::kSoftKeyRight);
        });
    }
}

TEST_F(SmallScreenTest, TheScrollBarLiesAboveTheControlsAndPagesOnATap)
{
    RunSettings({240, 320}, [&](CSettingsDlg& d) {
        const HWND dialog = d.GetDialogWindow();
        ASSERT_GT(platform::GetDialogScrollRange(dialog), 0);
        // The scroll bar is a Qt child of the dialog and is looked up by its object name, so
        // renaming that object breaks this test.
        auto* bar = platform::WidgetOf(dialog)->findChild<QScrollBar*>("DialogScrollBar");
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        // Anywhere along the bar, also beside a row, a tap reaches the bar.
        const QPoint lower(bar->geometry().center().x(), bar->geometry().bottom() - bar->width() - 4);
        for (size_t row = 0; row < CSettingsDlg::kRows; ++row) {
            const Rect r = platform::GetWindowRect(d.RowControl(row)->GetWindow());
            // Rows cut off or scrolled out of view are skipped, because the height of their centre
            // may lie beyond the bar's ends. A row with top = -10, for instance, is not tested.
            if (r.top >= 0 && r.bottom <= bar->geometry().bottom()) {
                EXPECT_EQ(TapTarget(dialog, QPoint(bar->geometry().center().x(), Center(r).y())), bar) << row;
            }
        }
        // The point called lower is in the dialog's coordinates, while a mouse event needs the
        // bar's local position and the global one, hence the two mappings. It sits one bar width
        // and 4 pixels above the bar's bottom edge: with a width of 16 and a bottom of 279, y is
        // 259. That keeps the tap away from the very end of the bar.
        QMouseEvent press(QEvent::MouseButtonPress, bar->mapFrom(platform::WidgetOf(dialog), lower),
                          bar->mapToGlobal(bar->mapFrom(platform::WidgetOf(dialog), lower)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The release reuses the position of the press, so the pair is a tap and not a drag. Its
        // list of buttons still held is empty.
        QMouseEvent release(QEvent::MouseButtonRelease, press.position(), press.globalPosition(), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
        QCoreApplication::sendEvent(bar, &release);
        EXPECT_GT(platform::GetScrollPos(dialog), 0) << "a tap below the handle scrolls down";
        // The first label lies at y = 0 when unscrolled, so its top equals the negated scroll
        // position: at position 100 it must be at -100.
        EXPECT_EQ(platform::GetWindowRect(d.GetLabel(0).GetWindow()).top, -platform::GetScrollPos(dialog))
            << "the rows moved with the bar";
        PressSoftKey(d, CMADialog::kSoftKeyRight);
    });
}

TEST_F(SmallScreenTest, AnOpenDialogFollowsItsScreenWhenItTurns)
{
    RunSettings({480, 640}, [&](CSettingsDlg& d) {
        const HWND dialog = d.GetDialogWindow();
        // Swapping width and height on the owner stands for the turn. The sizes are read right
        // after it without pumping messages, so the dialog must have laid itself out again within
        // this call.
        platform::WidgetOf(owner_)->setGeometry(0, 0, 640, 480);
        const Rect window = platform::GetWindowRect(dialog);
        EXPECT_EQ(window.right - window.left, 640);
        EXPECT_EQ(window.bottom - window.top, 480);
        const Rect client = platform::GetClientRect(dialog);
        // The field ends one pixel short of the client area's right edge: with client.right at 640
        // it must end at 639. A field that kept its old width would fail here.
        EXPECT_EQ(platform::GetWindowRect(d.GetProxy().GetWindow()).right, client.right - 1)
            << "the fields are placed again for the new width";
        // Stricter than ExpectReachable, which would allow a gap: the bar must start exactly where
        // the client area ends.
        EXPECT_EQ(platform::GetWindowRect(d.GetMenuBar()).top, client.bottom);
        for (size_t row = 0; row < CSettingsDlg::kRows; ++row) {
            platform::SetFocus(d.RowControl(row)->GetWindow());
            ExpectReachable(d, d.RowControl(row)->GetWindow(), "row " + std::to_string(row));
        }
        PressSoftKey(d, CMADialog::kSoftKeyRight);
    });
}

namespace {

// Supplies one waypoint with 14 tags, enough rows to overflow both screens' patience for a single
// page; the tags exist only in memory, not in the GPX file.
class ManyTagsTest : public SmallScreenTest {
protected:
    void SetUp() override
    {
        SmallScreenTest::SetUp();
        file_ = dir_ / "points.gpx";
        std::ofstream(file_) << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                                "xmlns=\"http://www.topografix.com/GPX/1/1\">"
                                "<wpt lat=\"48.1\" lon=\"9.2\"><name>Hut</name></wpt></gpx>\n";
        // A fatal failure in SetUp keeps the test body from running, so the body may rely on a
        // loaded point and a valid id_.
        ASSERT_TRUE(points_.Load(platform::FromUtf8(file_.string())));
        ASSERT_EQ(points_.GetPointCount(), 1);
        // The id is read back from the loaded point, not assumed, and is used from here on to find
        // the point again.
        id_ = points_.GetPoints().front().m_iId;
        CWaypoints::CPoint* p = points_.GetPointForEdit(id_);
        ASSERT_TRUE(p);
        for (int i = 0; i < 14; ++i)
            p->m_Tags.emplace_back(CWaypoints::CStringProp::kTag, L"key" + std::to_wstring(i),
                                   L"value" + std::to_wstring(i));
    }

    // Declared ahead of points_, so it is destroyed after the collection that was loaded from a
    // file in it.
    TempDir dir_;
    std::filesystem::path file_;
    CWaypoints points_;
    int id_ = 0;
};

} // namespace

TEST_F(ManyTagsTest, ANewTagsFieldScrollsIntoViewAndNeverCoversOk)
{
    for (const ScreenSize size : kScreens) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        static CWaypointPropertiesDlg dialog;
        dialog.SetWaypoints(&points_);
        dialog.SetWaypointId(id_);
        // Kept outside the driver and filled in once the dialog is open. It holds the number of
        // fields before the new tag is added.
        size_t rows = 0;
        // This driver serves the inner dialog, which opens while the outer driver below is
        // choosing New tag. It must be registered beforehand, as the outer driver is held up until
        // the inner dialog closes.
        Drive(L"Property", [&](HWND w) {
            CWaypointPropertyDlg& p = Dlg<CWaypointPropertyDlg>(w);
            p.GetNameEdit().SetText(L"note");
            p.GetValueEdit().SetText(L"last");
            PressSoftKey(p, CMADialog::kSoftKeyLeft);
        });
        Drive(L"Waypoint properties", [&](HWND w) {
            CWaypointPropertiesDlg& d = Dlg<CWaypointPropertiesDlg>(w);
            rows = d.GetEdits().size();
            ASSERT_GE(rows, 14u);
            EXPECT_EQ(d.GetLabels().back()->GetText(), L"osm:key13");
            ChooseFromMenu(d, CWaypointPropertiesDlg::kCmdNewTag);
            // Activation is handed back to the waypoint dialog after the inner one has closed,
            // because Qt ties keyboard focus to the active window and the checks below depend on
            // the focus.
            QApplication::setActiveWindow(platform::WidgetOf(w));
            ASSERT_EQ(d.GetEdits().size(), rows + 1);
            EXPECT_EQ(d.GetLabels().back()->GetText(), L"osm:note");
            const HWND added = d.GetEdits().back()->GetWindow();
            // Rows count from 0, so the old count is the index of the new field: with 15 fields
            // before, there are now 16 and the focus is on row 15.
            EXPECT_EQ(d.GetFocusedRow(), static_cast<int>(rows));
            ExpectReachable(d, added, "the new tag's field");
            EXPECT_EQ(TapTarget(w, LeftSoftKey(d)), platform::WidgetOf(d.GetMenuBar()))
                << "Ok is not covered by a field made after the bar";
            // Every field can still be reached, up to the first one.
            for (size_t row = d.GetEdits().size(); row-- > 0;) {
                // The loop tests the unsigned index before lowering it, so 16 fields are visited
                // as 15 down to 0 and the index is not used after it wraps. Going upwards makes
                // the dialog scroll the opposite way from the jump to the new field.
                platform::SetFocus(d.GetEdits()[row]->GetWindow());
                ExpectReachable(d, d.GetEdits()[row]->GetWindow(), "field " + std::to_string(row));
            }
            ChooseFromMenu(d, CWaypointPropertiesDlg::kCmdCancel);
        });
        EXPECT_EQ(dialog.DoModal(Owner(size)), 0);
    }
    // Both runs were cancelled, so the tag added in each dialog must not have reached the point:
    // still 14, not 15 or 16.
    EXPECT_EQ(points_.GetPoint(id_).m_Tags.size(), 14u);
}

namespace {

class ListDialogKeysTest : public AppDialogTest {};

// A key press as the keyboard sends it: to the control with the focus, on to the dialog when
// the control does not take it.
void PressKey(HWND dialog, Qt::Key key)
{
    // focusWidget is null when no child of the dialog has held the focus; the key then goes to the
    // dialog itself.
    QWidget* target = platform::WidgetOf(dialog)->focusWidget();
    if (!target)
        target = platform::WidgetOf(dialog);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    // Work the key has posted is carried out before returning, so callers can ask at once whether
    // the dialog is still open.
    platform::PumpMessages();
}

} // namespace

TEST_F(ListDialogKeysTest, TheLeftSoftKeyAndBackLeaveEveryListDialogAndTheRightOnePressesItsKey)
{
    struct Case {
        const wchar_t* caption;
        std::function<void()> open;
        bool rightKeyOpensMenu;
    };
    // Each caption must match the title of the dialog its function opens, because Drive finds the
    // dialog by it.
    const Case cases[] = {
        {L"Tracks", [&] { app_->ShowTracksDialog(); }, true},
        {L"Waypoints", [&] { app_->ShowWaypointsDialog(); }, true},
        {L"Maps", [&] { app_->ShowMapsDialog(); }, true},
        {L"Key map", [&] { app_->ShowKeymapDialog(); }, false},
        {L"NMEA commands", [&] { app_->ShowNmeaCommandsDialog(); }, false},
        {L"Unknown point types", [&] { app_->ShowUnknownPointTypesDialog(); }, false},
    };
    int menus = 0;
    // The chooser counts the menus and answers 0, so no command is picked and the dialog
    // underneath stays as it was.
    platform::SetPopupMenuChooser([&](platform::HMENU, platform::gdi::Point) {
        ++menus;
        return 0u;
    });
    // The NMEA dialog's right key saves: its chooser is cancelled.
    Drive(L"Select file/folder", [](HWND w) { PressSoftKey(Dlg(w), CMADialog::kSoftKeyRight); });
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.caption));
        for (Qt::Key key : {Qt::Key_F1, Qt::Key_Context1, Qt::Key_Escape, Qt::Key_Back}) {
            // Starts as true so that the check after c.open() also fails if the driver did not run
            // at all.
            bool open = true;
            Drive(c.caption, [&](HWND w) {
                PressKey(w, key);
                // A dialog that ignored the key is closed by message, so the run ends with a
                // failed check instead of waiting forever.
                open = platform::IsDialogOpen(w);
                if (open)
                    platform::SendMessage(w, platform::WM_CLOSE, 0, 0);
            });
            c.open();
            EXPECT_FALSE(open) << "key " << key;
        }
        // The counter runs on across all cases, so only the difference from here on belongs to
        // this dialog.
        const int menusBefore = menus;
        bool open = false;
        Drive(c.caption, [&](HWND w) {
            // Both right keys go to the same open dialog, which shows that the first did not close
            // it. Where the key opens a menu, that makes two menus.
            for (Qt::Key key : {Qt::Key_F2, Qt::Key_Context2})
                PressKey(w, key);
            open = platform::IsDialogOpen(w);
        });
        c.open();
        EXPECT_TRUE(open) << "the right key does not leave";
        EXPECT_EQ(menus - menusBefore, c.rightKeyOpensMenu ? 2 : 0);
    }
    // The right key of the key map sets a key: the next press is bound, not taken as a command.
    Drive(L"Key map", [&](HWND w) {
        CKeymapDlg& d = Dlg<CKeymapDlg>(w);
        // The selected row is the one F2 starts binding for, so the selection has to come first.
        // The first F1 is then consumed as the new binding, and the second, with binding over,
        // closes the dialog as usual.
        platform::ListViewSelectItem(d.GetList().GetWindow(), 0);
        PressKey(w, Qt::Key_F2);
        PressKey(w, Qt::Key_F1);
        EXPECT_TRUE(platform::IsDialogOpen(w)) << "F1 was bound to the first command";
        EXPECT_EQ(platform::ListViewGetItemText(d.GetList().GetWindow(), 0, 0), KeyName(platform::VK_F1));
        PressKey(w, Qt::Key_F1);
        EXPECT_FALSE(platform::IsDialogOpen(w));
    });
    app_->ShowKeymapDialog();
}

namespace {

// Lets its tests run only on a screen of 240x320 logical pixels at a device pixel ratio of 2;
// elsewhere they are skipped, or fail if the environment says the panel was expected.
class HighDensityPanel : public SmallScreenTest {
protected:
    void SetUp() override
    {
        SmallScreenTest::SetUp();
        // The application object must exist before Qt can be asked for its primary screen.
        platform::EnsureWidgetApplication();
        QScreen* screen = QGuiApplication::primaryScreen();
        const bool panel =
            screen && screen->devicePixelRatio() == 2.0 && screen->availableGeometry().size() == QSize(240, 320);
        // The run made for the panel must not pass by skipping.
        const char* expected = std::getenv("TOLMO_HIGH_DENSITY_PANEL");
        // An unset and an empty variable both count as not expecting the panel. FAIL returns from
        // SetUp, so the skip below is not reached in that case.
        if (!panel && expected && *expected)
            FAIL() << "the panel's screen was not set up: " << (screen ? screen->devicePixelRatio() : 0) << " "
                   << (screen ? screen->availableGeometry().width() : 0) << "x"
                   << (screen ? screen->availableGeometry().height() : 0);
        if (!panel)
            GTEST_SKIP() << "runs on the 240x320 panel of twice the density (the DialogsOnAHighDensityPanel test)";
    }
};

} // namespace

// The picture a person checks: Settings filling the panel, scrolled to the end, its last row
// right above the soft keys.
TEST_F(HighDensityPanel, SettingsScrolledToTheEndShowsItsLastRowAboveTheBar)
{
    // RunSettings is not used here because it creates an owner, and this test needs a dialog
    // without one.
    static CSettingsDlg dialog;
    CSettingsDlg::Context context = SettingsContext();
    context.listPorts = [] { return std::vector<std::wstring>{L"/dev/ttyUSB0"}; };
    dialog.SetContext(std::move(context));
    Drive(L"Settings", [&](HWND dialogWindow) {
        QWidget* w = platform::WidgetOf(dialogWindow);
        EXPECT_EQ(w->size(), QSize(240, 320)) << "a dialog without an owner fills the screen";
        const int range = platform::GetDialogScrollRange(dialogWindow);
        ASSERT_GT(range, 0);
        platform::ScrollDialogTo(dialogWindow, range);
        const Rect last = platform::GetWindowRect(dialog.GetTileAge().GetWindow());
        // The label of the last row is checked as well as its field, so the row must be visible as
        // a whole.
        const Rect label = platform::GetWindowRect(dialog.GetLabel(CSettingsDlg::kRows - 1).GetWindow());
        const Rect bar = platform::GetWindowRect(dialog.GetMenuBar());
        EXPECT_GE(label.top, 0);
        EXPECT_LE(last.bottom, bar.top);
        EXPECT_EQ(TapTarget(dialogWindow, Center(last)), platform::WidgetOf(dialog.GetTileAge().GetWindow()));
        const QImage picture = w->grab().toImage();
        // Qt grabs in device pixels: 240x320 at a ratio of 2 gives 480x640. A picture of 240x320
        // would mean it was drawn small and then enlarged.
        EXPECT_EQ(picture.size(), QSize(480, 640)) << "drawn at the panel's own pixels";
        Grab(dialogWindow, "settings-panel-end");
        PressSoftKey(dialog, CMADialog::kSoftKeyRight);
    });
    dialog.DoModal(nullptr);
}

// The chooser's three keys (Open, the done button, Cancel) share the bar at 240 pixels, each
// caption whole.
TEST_F(SmallScreenTest, TheFileChoosersKeysFitANarrowScreen)
{
    TempDir folder;
    std::filesystem::create_directories(folder / "sub");
    Drive(L"Select file/folder", [&](HWND w) {
        CMADialog& d = Dlg(w);
        QWidget* bar = platform::WidgetOf(d.GetMenuBar());
        const auto buttons = bar->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 3);
        for (QPushButton* b : buttons) {
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
            // The caption's width in the button's own font is the lower limit, so a translated or
            // longer caption can make this fail.
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
            EXPECT_GE(b->geometry().left(), 0);
            // Qt's right() is the last pixel inside the button, hence the -1: in a bar 240 wide,
            // the highest value allowed is 239.
            EXPECT_LE(b->geometry().right(), bar->width() - 1);
        }
        Grab(w, "file-chooser-240x320");
        PressSoftKey(d, CMADialog::kSoftKeyRight);
    });
    CRegString current;
    current.Init(key_, L"");
    current.Set(platform::FromUtf8(folder.path().string()));
    // The folder is written under key_ before the chooser is given that key and opened. The key is
    // taken back after the call, so the chooser's setting does not outlast this test's key.
    SetFileDlgRegistryKey(key_);
    EXPECT_EQ(ChooseFile(Owner({240, 320}), FileChoice::Folder, L"", L""), L"") << "cancelled";
    SetFileDlgRegistryKey(nullptr);
}

TEST_F(SmallScreenTest, TheHardwareSoftKeysWorkWithTheFocusInAnyRowOfSettings)
{
    // F1 and Context1 are Ok (the step the user spun to is kept), F2 and Context2 Cancel,
    // whichever row holds the focus.
    struct Case {
        Qt::Key key;
        int stored;
    };
    // The step starts at 1 and is changed to 3 in the dialog, so a stored 3 shows that the key
    // meant Ok and a stored 1 that it meant Cancel.
    const Case cases[] = {{Qt::Key_F1, 3}, {Qt::Key_Context1, 3}, {Qt::Key_F2, 1}, {Qt::Key_Context2, 1}};
    for (const Case& c : cases) {
        for (size_t row = 0; row < CSettingsDlg::kRows; ++row) {
            SCOPED_TRACE("key " + std::to_string(c.key) + ", row " + std::to_string(row));
            // Reset before each run, since an Ok run leaves 3 behind and a later Cancel case would
            // then read 3 instead of 1.
            GetTrackSettings().TrackStep.Set(1);
            bool open = true;
            RunSettings({240, 320}, [&](CSettingsDlg& d) {
                const HWND dialog = d.GetDialogWindow();
                d.GetTrackStep().Select(1); // 3
                platform::SetFocus(d.RowControl(row)->GetWindow());
                // The key goes to the widget that really holds the focus, which may be a part
                // inside the row's control, so the key has to get past that control's own
                // handling.
                QWidget* target = platform::WidgetOf(dialog)->focusWidget();
                ASSERT_NE(target, nullptr);
                QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &press);
                platform::PumpMessages();
                open = platform::IsDialogOpen(dialog);
                // If the key did nothing, the dialog is cancelled here so that DoModal returns and
                // the check below reports the failure.
                if (open)
                    PressSoftKey(d, CMADialog::kSoftKeyRight);
            });
            EXPECT_FALSE(open);
            EXPECT_EQ(GetTrackSettings().TrackStep.Get(), c.stored);
        }
    }
}
