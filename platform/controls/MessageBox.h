// Message boxes: a modal question or notice owned by a window. Tests and programs without a
// screen answer them through a handler instead of a modal loop.
#pragma once

#include "platform/controls/Window.h"

#include <atomic>
#include <functional>
#include <string>

namespace platform {

// Buttons (the low four bits) and icons.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

// Results: the button pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the text and waits for a button. Closing the box counts as Cancel, or as No when the
// box has no Cancel button, or as OK for a plain notice. Called from another thread, the box
// is shown by the user-interface thread while the caller waits (never call it so while that
// thread waits for the caller).
int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned type);

// The same for a worker thread that must stay stoppable: while the user-interface thread has
// not answered, the caller looks at its stop flag at least once a second, and once the flag
// is set it stops waiting and gets the answer of a closed box (a box already open stays until
// the user closes it). From the user-interface thread, or with no flag, it is MessageBox.
int MessageBoxStoppable(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned type,
                        const std::atomic<bool>* stop);

// For the start of the program, before anything can show a box: until the main window takes
// them over (CloseOnTerminationSignals), SIGTERM, SIGINT and SIGHUP end the start in order
// instead of killing the process. A box or dialog open then closes as if closed without a
// button, every later box gets that answer at once, and TerminationRequested tells the start
// to end as any other exit does. A Qt application object must exist.
void EndBoxesOnTerminationSignals();
bool TerminationRequested();

// While a handler is set, MessageBox calls it instead of showing a box and returns its answer.
// Returns the handler that was set before.
using MessageBoxHandler = std::function<int(const std::wstring& text, const std::wstring& caption, unsigned type)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace platform
