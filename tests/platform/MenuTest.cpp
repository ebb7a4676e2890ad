// Pop-up menus built in code: items, submenus, check marks, greyed items, and a chooser
// standing in for the person.
#include "platform/menu/Menu.h"
#include "platform/menu/MenuBar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

// Tests menus in two ways. The fixture and menu bar tests install a chooser through ChooserGuard,
// and its answer stands for the pick when TrackPopupMenu is called. The QtPopupMenu tests install
// none, so a real QMenu opens and TrackPopupMenu blocks until it closes; a timer armed before the
// call inspects and closes it from within that wait. The chooser is shared by all tests, which is
// why it must not stay behind.
struct ChooserGuard {
    explicit ChooserGuard(PopupMenuChooser c) { SetPopupMenuChooser(std::move(c)); }
    // The choosers capture locals of their test by reference. The guard is declared after those
    // locals, so it goes first and removes the chooser while they still exist.
    ~ChooserGuard() { SetPopupMenuChooser(nullptr); }
};

// The tests address these items by position: 0 is Open, 1 Follow, 2 the separator, 3 Greyed and 4
// the submenu. A new item in between would shift them.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu = CreatePopupMenu();
        // A failed ASSERT in SetUp keeps the test body from running on a half-built menu.
        ASSERT_TRUE(AppendMenu(menu, MF_STRING, 10, L"Open"));
        ASSERT_TRUE(AppendMenu(menu, MF_STRING | MF_CHECKED, 11, L"Follow"));
        ASSERT_TRUE(AppendMenu(menu, MF_SEPARATOR, 0, L""));
        ASSERT_TRUE(AppendMenu(menu, MF_STRING | MF_GRAYED, 12, L"Greyed"));
        sub = CreatePopupMenu();
        ASSERT_TRUE(AppendMenu(sub, MF_STRING, 20, L"Inner"));
        // From here the submenu belongs to menu, so TearDown destroys only menu.
        ASSERT_TRUE(AppendPopup(menu, sub, L"More"));
    }
    void TearDown() override { EXPECT_TRUE(DestroyMenu(menu)); }

    HMENU menu = nullptr;
    HMENU sub = nullptr;
};

TEST_F(MenuTest, ItemsReadBackWithTheirStates)
{
    // The separator and the submenu count as one item each; Inner, inside the submenu, does not
    // count.
    ASSERT_EQ(GetMenuItemCount(menu), 5);
    MenuItemInfo info;
    ASSERT_TRUE(GetMenuItem(menu, 0, &info));
    EXPECT_EQ(info.kind, MenuItemInfo::Command);
    EXPECT_EQ(info.id, 10u);
    EXPECT_EQ(info.text, L"Open");
    EXPECT_FALSE(info.checked);
    EXPECT_FALSE(info.grayed);
    ASSERT_TRUE(GetMenuItem(menu, 1, &info));
    EXPECT_TRUE(info.checked);
    ASSERT_TRUE(GetMenuItem(menu, 2, &info));
    EXPECT_EQ(info.kind, MenuItemInfo::Separator);
    ASSERT_TRUE(GetMenuItem(menu, 3, &info));
    EXPECT_TRUE(info.grayed);
    ASSERT_TRUE(GetMenuItem(menu, 4, &info));
    EXPECT_EQ(info.kind, MenuItemInfo::Popup);
    EXPECT_EQ(info.text, L"More");
    EXPECT_EQ(info.popup, sub);
    // Position 5 is one past the last item. Both bad positions are refused.
    EXPECT_FALSE(GetMenuItem(menu, 5, &info));
    EXPECT_FALSE(GetMenuItem(menu, -1, &info));
}

TEST_F(MenuTest, ChecksAndGreyingReachIntoSubmenus)
{
    // Id 20 is only in the submenu, yet it is found through the parent.
    EXPECT_TRUE(CheckMenuItem(menu, 20, true));
    // True means enabled, so this clears the grey state that SetUp gave item 12.
    EXPECT_TRUE(EnableMenuItem(menu, 12, true));
    EXPECT_TRUE(CheckMenuItem(menu, 11, false));
    // Id 99 is in neither menu, which the result has to report.
    EXPECT_FALSE(CheckMenuItem(menu, 99, true));
    MenuItemInfo info;
    ASSERT_TRUE(GetMenuItem(sub, 0, &info));
    EXPECT_TRUE(info.checked);
    ASSERT_TRUE(GetMenuItem(menu, 3, &info));
    EXPECT_FALSE(info.grayed);
    ASSERT_TRUE(GetMenuItem(menu, 1, &info));
    EXPECT_FALSE(info.checked);
}

TEST_F(MenuTest, TheChooserPicksOnlyWhatAPersonCould)
{
    gdi::Point where{};
    unsigned answer = 0;
    // Answer and where are captured by reference: the loop changes the answer for each case, and
    // the point is read after it.
    ChooserGuard guard([&](HMENU m, gdi::Point p) {
        EXPECT_EQ(m, menu);
        where = p;
        return answer;
    });
    struct Case {
        unsigned answer;
        unsigned result;
    };
    // 12 is greyed, 99 is no item, 0 is a dismissal.
    for (Case c : {Case{10, 10}, Case{20, 20}, Case{12, 0}, Case{99, 0}, Case{0, 0}}) {
        answer = c.answer;
        // 20 lies in the submenu and is accepted through its parent. 12 and 99 come back as 0,
        // just like a dismissal, so a caller never receives an id that could not be picked.
        EXPECT_EQ(TrackPopupMenu(menu, gdi::Point{30, 40}, nullptr), c.result) << c.answer;
    }
    EXPECT_EQ(where, (gdi::Point{30, 40}));

}

TEST_F(MenuTest, SubmenusBelongToTheirMenu)
{
    EXPECT_FALSE(DestroyMenu(sub));          // lives as long as its menu
    // The submenu already has a parent; a second entry would give it two owners.
    EXPECT_FALSE(AppendPopup(menu, sub, L"Again"));
    // A menu inside its own submenu would form a loop, with each owning the other.
    EXPECT_FALSE(AppendPopup(sub, menu, L"Loop"));
    EXPECT_FALSE(AppendPopup(menu, menu, L"Self"));
    // The 4 is a position, not an id. Four items remain at 0 to 3, so the same call fails below.
    EXPECT_TRUE(DeleteMenu(menu, 4));        // destroys the submenu (ASan sees a leak otherwise)
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_FALSE(DeleteMenu(menu, 4));
}

TEST(MenuBar, KeysSendTheirIdsAndTheMenuKeyTheChosenOne)
{
    HWND window = CreateContainerWindow(nullptr, L"Bar", 240, 320);
    ShowWindow(window, true);
    // True gives key 1085 a menu of its own, which the bar owns and the test only fills.
    HWND bar = CreateMenuBar(window, 1083, 1085, true);
    EXPECT_EQ(GetWindowRect(bar).bottom, 320);
    EXPECT_EQ(GetWindowRect(bar).Height(), GetMenuBarHeight(bar));
    MoveWindow(window, 0, 0, 480, 640);
    // The bar follows its window without being told: it keeps its height and takes the new width
    // and bottom edge.
    EXPECT_EQ(GetWindowRect(bar), (gdi::Rect{0, 640 - GetMenuBarHeight(bar), 480, 640}));

    EXPECT_TRUE(MenuBarSetButtonText(bar, 1083, L"Done"));
    EXPECT_FALSE(MenuBarSetButtonText(bar, 7, L"x"));
    EXPECT_EQ(MenuBarGetButtonText(bar, 1083), L"Done");
    EXPECT_EQ(MenuBarGetSubMenu(bar, 1083), nullptr);
    HMENU menu = MenuBarGetSubMenu(bar, 1085);
    ASSERT_NE(menu, nullptr);
    AppendMenu(menu, MF_STRING, 4100, L"Exit");

    std::vector<unsigned> commands;
    MenuBarSetCommandHandler(bar, [&](unsigned c) { commands.push_back(c); });
    unsigned answer = 4100;
    ChooserGuard guard([&](HMENU, gdi::Point) { return answer; });
    // This key sends its own id and needs no chooser. The next one opens its menu and sends the
    // chosen 4100, never 1085.
    MenuBarPressButton(bar, 1083);
    MenuBarPressButton(bar, 1085);
    answer = 0;
    MenuBarPressButton(bar, 1085); // dismissed: nothing
    EXPECT_EQ(commands, (std::vector<unsigned>{1083, 4100}));
    DestroyWindow(window);
    // The bar's menu went with the window: a handle kept of it is refused, not used.
    EXPECT_FALSE(AppendMenu(menu, MF_STRING, 1, L"late"));
    EXPECT_FALSE(CheckMenuItem(menu, 4100, true));
    // -1 tells a dead handle apart from a menu with no items.
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    answer = 4100;
    // The chooser is still installed and would answer 4100, so the 0 is due to the handle.
    EXPECT_EQ(TrackPopupMenu(menu, gdi::Point{}, nullptr), 0u);
    EXPECT_FALSE(DestroyMenu(menu));
}

} // namespace

// The real pop-up: a Qt menu made from the items, driven by a timer while it waits.
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

TEST(QtPopupMenu, ShowsTheItemsAndReturnsTheTriggeredId)
{
    EnsureWidgetApplication();
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING | MF_CHECKED, 11, L"Follow");
    AppendMenu(menu, MF_STRING | MF_GRAYED, 12, L"Greyed");
    AppendMenu(menu, MF_SEPARATOR, 0, L"");
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 20, L"Inner");
    AppendPopup(menu, sub, L"More");

    struct Seen {
        QStringList texts;
        bool checked = false, greyedDisabled = false, hasSubmenu = false;
    } seen;
    // Arms the timer before TrackPopupMenu blocks; the event loop running inside that call fires
    // it. choose is captured by value because drive has returned by then, while seen outlives both
    // runs.
    auto drive = [&](bool choose) {
        QTimer::singleShot(50, [&seen, choose] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            const QList<QAction*> actions = popup->actions();
            ASSERT_EQ(actions.size(), 4);
            // Each run appends to texts, so they are compared before the second run.
            for (QAction* a : actions)
                seen.texts << a->text();
            seen.checked = actions[0]->isChecked();
            seen.greyedDisabled = !actions[1]->isEnabled();
            seen.hasSubmenu = actions[3]->menu() != nullptr;
            // Triggers Inner in the submenu without opening it. The id must survive the close that
            // follows.
            if (choose)
                actions[3]->menu()->actions()[0]->trigger();
            // Closing ends the wait in TrackPopupMenu; with nothing triggered it returns 0.
            popup->close();
        });
    };
    drive(true);
    EXPECT_EQ(TrackPopupMenu(menu, gdi::Point{20, 20}, nullptr), 20u);
    // The separator is an action too and reads as an empty text.
    EXPECT_EQ(seen.texts, (QStringList{"Follow", "Greyed", "", "More"}));
    EXPECT_TRUE(seen.checked);
    EXPECT_TRUE(seen.greyedDisabled);
    EXPECT_TRUE(seen.hasSubmenu);
    drive(false);
    EXPECT_EQ(TrackPopupMenu(menu, gdi::Point{20, 20}, nullptr, TPM_BOTTOMALIGN), 0u); // dismissed
    DestroyMenu(menu);
}

TEST(QtPopupMenu, ALongMenuScrollsInOneColumnOnTheScreen)
{
    // Far more entries than the screen is high, as the list of every command that a screen
    // button can take: one column that scrolls, every entry within the screen's width.
    EnsureWidgetApplication();
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    for (unsigned id = 1; id <= 300; ++id) {
        // Ids 1 to 300 here and 1001 to 1300 in the submenu, so none occurs twice.
        AppendMenu(menu, MF_STRING, id, L"Set the highest detail " + std::to_wstring(id));
        AppendMenu(sub, MF_STRING, 1000 + id, L"Inner entry " + std::to_wstring(id));
    }
    AppendPopup(menu, sub, L"More");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Seen {
        int width = 0, height = 0, subWidth = 0;
        bool scrolls = false;
    } seen;
    QTimer::singleShot(50, [&seen] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        seen.width = popup->width();
        seen.height = popup->height();
        // Asked of the popup's own style and with the popup as the widget, since the answer may
        // differ from one widget to another.
        seen.scrolls = popup->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, popup) != 0;
        QMenu* inner = popup->actions().back()->menu();
        ASSERT_NE(inner, nullptr);
        // The submenu was never shown and has no laid-out width yet, so its size hint stands in.
        seen.subWidth = inner->sizeHint().width();
        popup->close();
    });
    EXPECT_EQ(TrackPopupMenu(menu, gdi::Point{0, 0}, nullptr), 0u);
    EXPECT_TRUE(seen.scrolls);
    EXPECT_LE(seen.height, screen.height());
    // A QMenu that does not scroll breaks into further columns when it is too high, and that shows
    // as width.
    EXPECT_LT(seen.width, screen.width() / 2) << "the menu spreads into columns";
    EXPECT_LT(seen.subWidth, screen.width() / 2) << "the submenu spreads into columns";
    DestroyMenu(menu);
}

TEST(QtPopupMenu, AMenuOfLongItemsStaysOnTheScreenWithItsItemsCut)
{
    // Items longer than the screen is wide, on the menu and in its submenu: both stay within
    // the screen, the submenu's arrow with them, and the items end in an ellipsis.
    EnsureWidgetApplication();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::wstring longText = L"Show the way to the nearest";
    // Measured in the menu's own font, so the text is too long on any screen: 800 pixels wide
    // means at least 1600 of text.
    while (QFontMetrics(QApplication::font("QMenu")).horizontalAdvance(QString::fromStdWString(longText)) <
           2 * screen.width())
        longText += L" waypoint of the route";
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 1, L"Zoom in");
    AppendMenu(menu, MF_STRING | MF_CHECKED, 2, longText);
    AppendMenu(sub, MF_STRING, 3, longText + L" inside");
    AppendPopup(menu, sub, longText + L" (more)");
    struct Seen {
        QRect geometry;
        int subWidth = 0;
        QString shortItem, cutItem, cutTip;
    } seen;
    QTimer::singleShot(50, [&seen] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        seen.geometry = popup->geometry();
        seen.shortItem = popup->actions()[0]->text();
        seen.cutItem = popup->actions()[1]->text();
        seen.cutTip = popup->actions()[1]->toolTip();
        QMenu* inner = popup->actions().back()->menu();
        ASSERT_NE(inner, nullptr);
        seen.subWidth = inner->sizeHint().width();
        popup->close();
    });
    // Opens at the middle of the screen, so a menu wider than half of it has to be moved left to
    // fit.
    EXPECT_EQ(TrackPopupMenu(menu, gdi::Point{screen.width() / 2, 10}, nullptr), 0u);
    EXPECT_TRUE(screen.contains(seen.geometry)) << seen.geometry.x() << "," << seen.geometry.y() << " "
                                                << seen.geometry.width() << "x" << seen.geometry.height();
    EXPECT_LE(seen.subWidth, screen.width());
    // Cutting is per item: the short one keeps its whole text beside the long ones.
    EXPECT_EQ(seen.shortItem, QStringLiteral("Zoom in"));
    EXPECT_TRUE(seen.cutItem.endsWith(QChar(0x2026))) << seen.cutItem.toStdString();
    // The tool tip keeps the full text that the cut item no longer shows.
    EXPECT_EQ(seen.cutTip, QString::fromStdWString(longText));
    DestroyMenu(menu);
}

} // namespace
