// Qt needs an application object before fonts can be used or events queued. The program
// makes its QApplication at start; this makes a QGuiApplication for programs that have
// none (tests, tools), on the calling thread, which then is the user-interface thread.
#pragma once

namespace platform::gdi {

// Makes sure a Qt application object exists. With no display (QT_QPA_PLATFORM unset and
// no DISPLAY or WAYLAND_DISPLAY) the offscreen platform is used.
void EnsureGuiApplication();

// True on the thread of the Qt application object (false while there is none).
bool IsUiThread();

} // namespace platform::gdi
