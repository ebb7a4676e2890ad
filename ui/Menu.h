// Menus built in code. A CMenu wraps one menu handle and grows a tree of submenus; every
// command item appended anywhere in the tree is also registered, with its id and text, in
// the key map and the command list of the tree's root, so that any command the menu offers
// can be bound to a key or to a screen button. g_MainMenu is the application's main menu;
// context menus and the menus of dialogs are roots of their own.
#pragma once

#include "display/IListAcceptor.h"
#include "platform/controls/Window.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/menu/Menu.h"
#include "ui/CommandList.h"
#include "ui/Keymap.h"

#include <memory>
#include <vector>

using platform::HMENU;

class CMenu : public IListAcceptor {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    // Destroys the handle when the menu owns it, then the submenu objects.
    virtual ~CMenu();

    // Binds the menu to a handle made elsewhere (the "Menu" pop-up of a menu bar), which it
    // does not own. Any handle owned before is destroyed.
    void SetHandle(HMENU menu, bool owns = false);
    // Makes a new pop-up menu that this object owns (a context menu's root).
    void CreatePopup();
    HMENU GetHandle() const { return m_hMenu; }
    // Empties the menu: its items and submenus go, and so do the bindings and commands they
    // registered at this root. The handle and the settings keys stay (a menu built again).
    void Clear();

    // A negative id appends a greyed label (item id 0) that is registered nowhere; any other
    // id appends a command item and registers it with the root's key map and command list.
    void AppendItem(const wchar_t* text, int id);
    void AppendSeparator();
    // Appends a pop-up item and returns the menu object of the new pop-up; items appended to
    // it register at the same root.
    CMenu* AddSubMenu(const wchar_t* text);

    void CheckItem(int id, bool checked);
    void EnableItem(int id, bool enabled);
    // False when the first command item with the id (in the menu or its submenus) is greyed;
    // true for an id the menu does not hold.
    bool IsItemEnabled(int id) const;

    // Opens the menu at a point of the window's client area and returns the chosen command id,
    // or 0 when it was dismissed.
    int Popup(platform::HWND window, platform::gdi::Point clientPoint);

    CKeymap& GetRootKeymap();
    CCommandList& GetRootCommandList();
    CMenu* GetParent() const { return m_pParent; }
    const std::vector<std::unique_ptr<CMenu>>& GetSubMenus() const { return m_SubMenus; }

    // IListAcceptor: a list of items fills the menu.
    void AddItem(const wchar_t* text, int id) override { AppendItem(text, id); }
    void UpdateSelectedItem(const wchar_t*) override {}

private:
    CMenu* Root();

    HMENU m_hMenu = nullptr;
    bool m_bOwnsHandle = false;
    std::vector<std::unique_ptr<CMenu>> m_SubMenus;
    CKeymap m_Keymap;
    CCommandList m_CommandList;
    CMenu* m_pParent = nullptr;
};

// The application's main menu; it exists from process start, without a handle until the main
// window gives it one.
extern CMenu g_MainMenu;

// The key map that the main window's key presses are translated through: the main menu's.
CKeymap& GetCurrentKeymap();
