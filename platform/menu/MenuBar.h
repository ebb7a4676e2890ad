// The bar of two soft keys along the bottom of a window, as the keys under the screen of a
// keypad device: each key shows a caption; a plain key sends its command id, a key with a
// menu opens that menu above itself and sends the id chosen from it. For the user-interface
// thread.
#pragma once

#include "platform/controls/Window.h"
#include "platform/menu/Menu.h"

#include <functional>
#include <string>

namespace platform {

// A bar along the bottom of parent (it keeps there when parent is resized) with a left key
// of id leftId and a right key of id rightId. With rightMenu set, the right key opens a menu
// of its own (MenuBarGetSubMenu); the bar holds that menu and destroys it with itself.
HWND CreateMenuBar(HWND parent, unsigned leftId, unsigned rightId, bool rightMenu);

// The height the bar takes off its parent's client area.
int GetMenuBarHeight(HWND bar);

// Sets the caption of the key with that id; false when the bar has no such key.
bool MenuBarSetButtonText(HWND bar, unsigned keyId, const std::wstring& text);
std::wstring MenuBarGetButtonText(HWND bar, unsigned keyId);

// The menu that the key opens, or null for a plain key.
HMENU MenuBarGetSubMenu(HWND bar, unsigned keyId);

// Receives the command of a key: its own id for a plain key, the chosen id for a key with a
// menu (nothing when that menu is dismissed).
void MenuBarSetCommandHandler(HWND bar, std::function<void(unsigned command)> handler);

// Presses the key with that id, as a tap on it or its hardware key does (F1 is the left soft
// key, F2 the right one).
void MenuBarPressButton(HWND bar, unsigned keyId);

// The id of the left (position 0) or right (position 1) key; 0 for another position.
unsigned MenuBarGetButtonId(HWND bar, int position);

// Shows a third, plain key between the two soft keys that sends `command`: the done button
// of a full-screen dialog, for a stylus or a finger where a keypad has its action key.
void MenuBarShowDoneButton(HWND bar, unsigned command, const std::wstring& caption);

} // namespace platform
