// Menus built in code: the tree, its registration at the root, labels, checks and greyed items,
// and the main menu's key map.
#include "tests/ui/UiTestSupport.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

namespace {

using namespace ui_test;
using platform::MenuItemInfo;

// Adds nothing to SettingsTest. The tests build their own menus, except the last, which borrows
// the global g_MainMenu and has to detach its handle again.
class MenuTest : public SettingsTest {};

TEST_F(MenuTest, ItemsAnywhereInTheTreeRegisterAtTheRoot)
{
    CMenu menu;
    menu.CreatePopup();
    menu.AppendItem(L"Zoom in", 4103);
    CMenu* view = menu.AddSubMenu(L"View");
    view->AppendItem(L"Full screen", 4121);
    CMenu* deeper = view->AddSubMenu(L"Maps");
    deeper->AppendItem(L"OpenStreetMap", 8192);
    // Separators and labels (id -1) take a place in the menu but register no command, so five
    // top-level items and two nested ones give only four bindings.
    menu.AppendSeparator();
    menu.AppendItem(L"Recent points", -1); // a label
    menu.AppendItem(L"Zoom in", 4103);     // twice: two bindings

    EXPECT_EQ(deeper->GetParent(), view);
    EXPECT_EQ(&deeper->GetRootKeymap(), &menu.GetRootKeymap());
    EXPECT_EQ(&view->GetRootCommandList(), &menu.GetRootCommandList());
    std::vector<int> ids;
    for (const CKeymap::CBinding& b : menu.GetRootKeymap().GetBindings())
        ids.push_back(b.m_nCommand);
    // The order is that of the calls, whatever the depth, and a repeated id is kept.
    EXPECT_EQ(ids, (std::vector<int>{4103, 4121, 8192, 4103}));
    ASSERT_EQ(menu.GetRootCommandList().GetCommands().size(), 4u);
    EXPECT_EQ(menu.GetRootCommandList().GetCommands()[2].m_Text, L"OpenStreetMap");

    const auto items = Snapshot(menu.GetHandle());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].kind, MenuItemInfo::Popup);
    EXPECT_EQ(items[1].text, L"View");
    ASSERT_EQ(items[1].children.size(), 2u);
    EXPECT_EQ(items[1].children[1].children[0].id, 8192u);
    EXPECT_EQ(items[2].kind, MenuItemInfo::Separator);
    EXPECT_EQ(items[3].text, L"Recent points");
    EXPECT_TRUE(items[3].grayed);
    // The label's -1 does not reach the platform menu: the item is greyed and carries id 0.
    EXPECT_EQ(items[3].id, 0u);
    EXPECT_FALSE(items[4].grayed);
}

TEST_F(MenuTest, ChecksAndGreyedItemsAndTheChoice)
{
    CMenu menu;
    menu.CreatePopup();
    menu.AppendItem(L"Follow", 4118);
    CMenu* sub = menu.AddSubMenu(L"Options");
    sub->AppendItem(L"Sound", 4123);
    sub->AppendItem(L"Rotate map", 4165);
    // Both calls go to the root although the items sit in the sub-menu, so the search has to go
    // down the tree.
    menu.CheckItem(4123, true);
    menu.EnableItem(4165, false);
    const auto items = Snapshot(menu.GetHandle());
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].children[0].checked);
    EXPECT_TRUE(items[1].children[1].grayed);

    platform::HWND window = platform::CreateContainerWindow(nullptr, L"Main", 100, 100);
    // The choice is set before Popup, which returns the chosen id. The position is given in client
    // coordinates and has to arrive in screen coordinates.
    Choose(4123);
    EXPECT_EQ(menu.Popup(window, platform::gdi::Point{10, 20}), 4123);
    EXPECT_EQ(seenPoint, platform::ClientToScreen(window, platform::gdi::Point{10, 20}));
    Choose(4165);
    EXPECT_EQ(menu.Popup(window, platform::gdi::Point{}), 0); // greyed: cannot be chosen
    // A choice of 0 stands for a dismissed menu; the caller gets the same 0 as for a greyed item.
    Choose(0);
    EXPECT_EQ(menu.Popup(window, platform::gdi::Point{}), 0);
    platform::DestroyWindow(window);
}

TEST_F(MenuTest, AMenuWithoutAHandleStillRegistersAndKeepsItsSubmenus)
{
    CMenu menu; // like the main menu before the window gives it the menu bar's pop-up
    CMenu* sub = menu.AddSubMenu(L"Tracks");
    sub->AppendItem(L"Open track", 4111);
    // The parent has no pop-up to attach to, yet the sub-menu makes its own at once and can take
    // items. The handle is asserted because the next line uses it.
    ASSERT_NE(sub->GetHandle(), nullptr);
    EXPECT_EQ(platform::GetMenuItemCount(sub->GetHandle()), 1);
    EXPECT_EQ(menu.GetRootKeymap().GetBindings().size(), 1u);
    // The sub-menu's own pop-up is freed with it (ASan reports a leak otherwise).
}

TEST_F(MenuTest, TheMainMenusKeymapTranslatesTheWindowsKeys)
{
    HMENU bar = platform::CreatePopupMenu();
    g_MainMenu.SetHandle(bar);
    g_MainMenu.GetRootKeymap().SetRegistryKey(key_);
    // Each AppendItem also registers its command in the root key map, and 4109 is registered
    // without an item. All five are known before Load(), so the arrows and Enter find their
    // commands.
    for (int id : {4105, 4106, 4107, 4108})
        g_MainMenu.AppendItem(L"Scroll", id);
    g_MainMenu.GetRootKeymap().AddCommand(4109, L"Click or else context menu");
    GetCurrentKeymap().Load();
    EXPECT_EQ(&GetCurrentKeymap(), &g_MainMenu.GetRootKeymap());
    EXPECT_EQ(GetCurrentKeymap().TranslateKey(40), 4108);
    EXPECT_EQ(GetCurrentKeymap().TranslateKey(13), 4109);
    EXPECT_EQ(platform::GetMenuItemCount(bar), 4); // the key-only command has no item
    // The global menu outlives this test, so it lets go of the handle before the pop-up is
    // destroyed.
    g_MainMenu.SetHandle(nullptr);
    platform::DestroyMenu(bar);
}

} // namespace
