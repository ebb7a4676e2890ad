// Qt needs an application object before fonts can be used, windows made or events queued.
// This makes one (a QApplication, so that the main window's widgets work too) for the
// program, the tests and the tools, on the calling thread, which then is the
// user-interface thread.
#pragma once

namespace platform::gdi {

// Makes sure a Qt application object exists. With no display (QT_QPA_PLATFORM unset and
// no DISPLAY or WAYLAND_DISPLAY) the offscreen platform is used.
void EnsureGuiApplication();

// True on the thread of the Qt application object (false while there is none).
bool IsUiThread();

} // namespace platform::gdi
