// Modal dialogs: a window that fills the owner's screen, holds controls that its code places
// itself, scrolls them vertically when they don't fit, and runs until EndDialog. Its messages
// go to one dialog procedure. A driver can stand in for the person (tests, scripted runs): it
// gets the open dialog instead of a modal loop. For the user-interface thread; never run a
// dialog while holding the global lock.
#pragma once

#include "platform/controls/Window.h"

#include <cstdint>
#include <functional>

namespace platform {

// Messages that reach a dialog procedure.
constexpr unsigned WM_CLOSE = 0x0010;            // the window's close button: end the dialog
constexpr unsigned WM_SETTINGCHANGE = 0x001A;    // the screen's size or fonts changed
constexpr unsigned WM_WINDOWPOSCHANGED = 0x0047; // the dialog was moved or resized
constexpr unsigned WM_NOTIFY = 0x004E;           // lParam: a NMHDR (or a structure that starts with one)
constexpr unsigned WM_INITDIALOG = 0x0110;       // lParam: the initial parameter of DialogBox
constexpr unsigned WM_COMMAND = 0x0111;          // wParam: the command in the low 16 bits
constexpr unsigned WM_VSCROLL = 0x0115;          // wParam: the scroll code in the low 16 bits
constexpr unsigned WM_HOTKEY = 0x0312;           // lParam: the virtual key in the high 16 bits
// In the low 16 bits of WM_HOTKEY's lParam: the press is an auto-repeat of a held key.
constexpr unsigned HOTKEY_AUTOREPEAT = 0x8000;

// Scroll codes of WM_VSCROLL.
constexpr unsigned SB_LINEUP = 0;
constexpr unsigned SB_LINEDOWN = 1;
constexpr unsigned SB_PAGEUP = 2;
constexpr unsigned SB_PAGEDOWN = 3;
constexpr unsigned SB_THUMBPOSITION = 4;

// The header of a notification from a control.
struct NMHDR {
    HWND hwndFrom = nullptr;
    unsigned code = 0;
};

// A list view's row changed its state.
constexpr unsigned LVN_ITEMCHANGED = 0xFFFFFF9Bu; // -101
constexpr unsigned LVIS_FOCUSED = 0x1;
constexpr unsigned LVIS_SELECTED = 0x2;
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    unsigned uNewState = 0;
    unsigned uOldState = 0;
};

// Returns true when it handled the message.
using DLGPROC = bool (*)(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam);

// Runs a modal dialog owned by `owner` (may be null) and returns the value given to EndDialog.
// The window is created with the caption "Dialog"; the procedure gets WM_INITDIALOG, then
// WM_WINDOWPOSCHANGED once the window has its size, then whatever the person does. The Esc
// key (the Back key of a keypad device) arrives as WM_HOTKEY (with HOTKEY_AUTOREPEAT while the
// key is held), Enter as command 1 and closing the window as WM_CLOSE; F1 and F2 (Context1 and
// Context2 of a phone keypad) press the left and right key of the dialog's soft-key bar when no
// control took them. A held Enter, F1 or F2 acts once: its auto-repeats never confirm a dialog
// (nor the one that opens next). A dialog whose
// procedure ignores WM_CLOSE still ends, with 0, so a dialog can never be left open without a
// way out. -1 when called from another thread than the user-interface thread.
intptr_t DialogBox(HWND owner, DLGPROC proc, intptr_t initParam);

// Ends the dialog with the result once the current message is handled. False for a window
// that is no open dialog.
bool EndDialog(HWND dialog, intptr_t result);
bool IsDialogOpen(HWND dialog);

// Sizes the dialog to fill its owner window (or the screen without one), delivering
// WM_WINDOWPOSCHANGED before it returns; from then on it follows the owner's and the screen's
// size (a rotation), with a WM_WINDOWPOSCHANGED for each change.
void SizeDialogFullScreen(HWND dialog);

// Calls the dialog's procedure now / queues the message for it. A queued message is delivered
// by the modal loop, or by PumpMessages; it is dropped when the dialog has gone by then.
bool SendMessage(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam);
void PostMessage(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam);
// Delivers the messages queued so far (drivers call it after a key press that posts one).
void PumpMessages();

// Sends a Back key press to the control that has the focus when it is an edit field holding
// text, so that it deletes the character before the caret (the dialog itself never sees it as
// a key); true then. False anywhere else, where a fresh Back press means leaving the dialog.
bool SendBackToFocusWindow(HWND dialog);

// Scrolls the dialog the least that shows the whole control (its top when it is taller than
// the client area). A control that gets the focus is scrolled into view by itself.
void EnsureControlVisible(HWND dialog, HWND control);

// The client area of a dialog is the window less its soft-key bar and, while it shows, its
// scroll bar. Children keep their place relative to the client area's top; scrolling moves them.
int GetScrollPos(HWND dialog);
// The scroll bar's range is reset to the children: it scrolls from 0 to the lowest child's
// bottom (at scroll position 0) less the client height. The position is clamped into the new
// range and the children are NOT moved: the caller moves them by the change (ScrollChildren).
void ResetDialogScroll(HWND dialog);
// Moves every child control (not the soft-key bar or the scroll bar) down by dy pixels.
void ScrollChildren(HWND dialog, int dy);
// Scrolls as the person does with the scroll bar: the position moves (clamped), the children
// follow, and the procedure gets WM_VSCROLL with SB_THUMBPOSITION.
void ScrollDialogTo(HWND dialog, int position);
int GetDialogScrollRange(HWND dialog);

// While a driver is set, DialogBox calls it with the open dialog (shown, its controls made)
// instead of running a modal loop; when it returns and the dialog is still open, the dialog
// gets WM_CLOSE. Returns the driver set before.
using DialogDriver = std::function<void(HWND dialog)>;
DialogDriver SetDialogDriver(DialogDriver driver);

} // namespace platform
