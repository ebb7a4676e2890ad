// Pop-up menus: items with command ids, submenus, separators, check marks and greyed items,
// built in code and opened at a screen point. Opening one waits for the choice and returns the
// chosen command id, or 0 when the menu was dismissed. A menu can be read back item by item,
// and a chooser can stand in for the person (tests, scripted runs). For the user-interface
// thread; never open a menu while holding the global lock.
#pragma once

#include "platform/controls/Window.h"
#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <string>

namespace platform {

struct MenuData; // opaque
using HMENU = MenuData*;

// Flags of AppendMenu.
constexpr unsigned MF_STRING = 0x0;
constexpr unsigned MF_GRAYED = 0x1;    // shown, cannot be chosen
constexpr unsigned MF_CHECKED = 0x8;
constexpr unsigned MF_SEPARATOR = 0x800;

// An empty pop-up menu. Destroy it with DestroyMenu unless it becomes a submenu. Every call
// with a handle whose menu is gone fails (false, -1 or 0) without touching it.
HMENU CreatePopupMenu();
// Destroys the menu and its submenus. A null handle is ignored; false for a submenu, which
// lives as long as the menu that holds it.
bool DestroyMenu(HMENU menu);

// Appends a command item (MF_STRING, optionally MF_GRAYED and MF_CHECKED) or a separator
// (MF_SEPARATOR; id and text are not used).
bool AppendMenu(HMENU menu, unsigned flags, unsigned id, const std::wstring& text);
// Appends `popup` as a submenu under the text; the menu holds it from then on and destroys it
// with itself. False when popup already is a submenu, or is menu itself or one of its owners.
bool AppendPopup(HMENU menu, HMENU popup, const std::wstring& text);
// Removes the item at the position; a submenu there is destroyed.
bool DeleteMenu(HMENU menu, int position);

int GetMenuItemCount(HMENU menu);

struct MenuItemInfo {
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    unsigned id = 0;
    std::wstring text;
    bool checked = false;
    bool grayed = false;
    HMENU popup = nullptr; // the submenu of a Popup item
};
bool GetMenuItem(HMENU menu, int position, MenuItemInfo* info);

// Set the check mark or the greyed state of the first command item with the id, searched in
// the menu and its submenus. False when there is no such item.
bool CheckMenuItem(HMENU menu, unsigned id, bool checked);
bool EnableMenuItem(HMENU menu, unsigned id, bool enabled);

// Flags of TrackPopupMenu: where the point lies on the opened menu.
constexpr unsigned TPM_TOPALIGN = 0x0;    // the menu's top-left corner
constexpr unsigned TPM_BOTTOMALIGN = 0x20; // its bottom-left corner (a menu that opens upward)

// Opens the menu at the screen point and waits for the choice: the command id of the chosen
// item, or 0 when the menu was dismissed. A greyed item cannot be chosen.
unsigned TrackPopupMenu(HMENU menu, gdi::Point screen, HWND owner, unsigned flags = TPM_TOPALIGN);

// While a chooser is set, TrackPopupMenu asks it instead of opening the menu. What it returns
// counts only when it is the id of a command item that can be chosen (not greyed, not inside
// a greyed submenu); anything else counts as a dismissal (0). Returns the chooser set before.
using PopupMenuChooser = std::function<unsigned(HMENU menu, gdi::Point screen)>;
PopupMenuChooser SetPopupMenuChooser(PopupMenuChooser chooser);

} // namespace platform
