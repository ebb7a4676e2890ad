// Window handles as the program's code passes them around: a main window, a dialog or a child
// control. The handle is opaque outside the platform layer; inside it is a Qt widget
// (platform/controls/QtWindow.h converts). Everything here is for the user-interface thread.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <string>

namespace platform {

struct Wnd; // opaque
using HWND = Wnd*;

// Makes sure a Qt application object that can show widgets exists (see EnsureGuiApplication).
void EnsureWidgetApplication();

// A plain window to hold controls: a top-level window when parent is null, else a child of
// parent. Its client area is width by height. Destroy it with DestroyWindow.
HWND CreateContainerWindow(HWND parent, const std::wstring& title, int width, int height);

// Destroys the window and every child of it. A null handle is ignored.
void DestroyWindow(HWND window);

// Moves and sizes the window (client coordinates of its parent) without changing the order
// of windows or activating it. False for a null handle or a negative size.
bool MoveWindow(HWND window, int x, int y, int width, int height);

// The window's rectangle in its parent's client coordinates; its client rectangle starts at 0.
gdi::Rect GetWindowRect(HWND window);
gdi::Rect GetClientRect(HWND window);

// A point of the window's client area in screen coordinates (for opening pop-up menus).
gdi::Point ClientToScreen(HWND window, gdi::Point point);

// The window text: the caption of a window, the text of a static or edit control.
void SetWindowText(HWND window, const std::wstring& text);
std::wstring GetWindowText(HWND window);

// The cell height of the window's font, the height a one-line control of that font needs.
int GetTextHeight(HWND window);

void SetFocus(HWND window);
bool HasFocus(HWND window);
void ShowWindow(HWND window, bool show);
bool IsWindowVisible(HWND window);

// Sends a key press with a virtual-key code to the window, as the keyboard would (used to
// page a list with VK_PRIOR and VK_NEXT).
void SendKeyDown(HWND window, int virtualKey);
// The same with the text that the press types (a letter, a digit), as a keyboard sends it.
void SendKeyPress(HWND window, int virtualKey, const std::wstring& text);

} // namespace platform
