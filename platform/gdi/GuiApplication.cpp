#include "platform/gdi/GuiApplication.h"

#include <QCoreApplication>
#include <QApplication>
#include <QThread>

#include <clocale>
#include <cstdlib>
#include <mutex>

namespace platform::gdi {

void EnsureGuiApplication()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (QCoreApplication::instance())
        return;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!platform || !*platform) && (!x11 || !*x11) && (!wayland || !*wayland))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt keeps argc and argv for the life of the application: both must stay.
    static int argc = 1;
    static char name[] = "tolmo";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it must outlive every font and image, including static ones. A widget
    // application, so that dialogs, controls and menus can be made on it as well.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    // Qt takes the locale of the environment; numbers keep the decimal point.
    std::setlocale(LC_NUMERIC, "C");
}

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace platform::gdi
