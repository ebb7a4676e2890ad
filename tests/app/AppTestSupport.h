// Helpers of the application tests: a private runtime folder for the single-instance
// channel, settings written before the program starts, and waiting on the event loop.
#pragma once

#include "foundation/Geodesy.h"
#include "platform/Registry.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace app_test {

// Points XDG_RUNTIME_DIR at a private folder while it lives.
class RuntimeDir {
public:
    RuntimeDir()
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) { had_ = true; old_ = old; }
        ::chmod(dir_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    ~RuntimeDir()
    {
        if (had_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    TempDir dir_;
    bool had_ = false;
    std::string old_;
};

template <typename F>
bool PumpUntil(F done, int ms = 10000)
{
    // True once the condition held: a condition that looks at a changing state (a repaint, a
    // count of tiles) may not hold again when asked a second time.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Has the application's view drawn again and waits until its window has painted the picture.
template <typename App>
bool Repaint(App& app, int ms = 10000)
{
    const int before = app.GetPaintCount();
    app.GetPainter().Redraw();
    return PumpUntil([&] { return app.GetPaintCount() > before; }, ms);
}

// Ends an application that a fixture holds as a member: the fixture's dialog driver and
// message-box handler are taken away first, then the program exits and the settings store
// is closed.
template <typename App>
void CloseApp(App& app)
{
    platform::SetDialogDriver(nullptr);
    platform::SetMessageBoxHandler(nullptr);
    app.Exit();
    platform::RegShutdown();
}

// Ends an application that a fixture made on the heap: the program exits, its window and
// the application go, then the fixture's dialog driver and message-box handler are taken
// away and the settings store is closed.
template <typename App, typename Window>
void CloseApp(std::unique_ptr<App>& app, std::unique_ptr<Window>& window)
{
    if (app)
        app->Exit();
    window.reset();
    app.reset();
    platform::SetDialogDriver(nullptr);
    platform::SetMessageBoxHandler(nullptr);
    platform::RegShutdown();
}

// Writes the view's centre and scale into the settings, as a previous run leaves them.
inline void WriteView(double lat, double lon, int scaleD)
{
    using namespace platform;
    HKEY key = nullptr;
    if (RegCreateKey(HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key) != ERROR_SUCCESS)
        return;
    const int32_t x = DegreesToUnits(lon), y = DegreesToUnits(lat);
    uint8_t center[8];
    for (int i = 0; i < 4; ++i) {
        center[i] = static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i));
        center[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(y) >> (8 * i));
    }
    RegSetValue(key, L"Center", REG_BINARY, center, 8);
    const uint32_t s = static_cast<uint32_t>(scaleD);
    uint8_t scale[4] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s >> 16),
                        static_cast<uint8_t>(s >> 24)};
    RegSetValue(key, L"ScaleD", REG_DWORD, scale, 4);
    RegCloseKey(key);
    RegFlush();
}

// Writes a boolean option's byte into the settings.
inline void WriteOption(const wchar_t* name, bool on)
{
    using namespace platform;
    HKEY key = nullptr;
    if (RegCreateKey(HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key) != ERROR_SUCCESS)
        return;
    const uint8_t byte = on ? 1 : 0;
    RegSetValue(key, name, REG_BINARY, &byte, 1);
    RegCloseKey(key);
    RegFlush();
}

// The demo town, built once into the fixture folder (mkgmap); empty where it cannot be built.
inline std::filesystem::path DemoMap()
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(TOLMO_FIXTURE_DIR) / "demo";
    const fs::path img = dir / "demo-town.img";
    if (!fs::exists(img)) {
        fs::create_directories(dir);
        const std::string cmd = "'" TOLMO_SOURCE_DIR "/resources/demo/build-demo-map.sh' '" + dir.string() +
                                "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return {};
    }
    return img;
}

// The path a program's screenshot `name` goes to in the build folder, an older one removed.
inline std::filesystem::path FreshScreenshot(const char* name)
{
    const std::filesystem::path shots = std::filesystem::path(TOLMO_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    const std::filesystem::path shot = shots / name;
    std::filesystem::remove(shot);
    return shot;
}

// The environment of a program started offscreen that saves each paint of its window to `shot`.
inline QProcessEnvironment ScreenshotEnvironment(const std::filesystem::path& shot)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TOLMO_SCREENSHOT", QString::fromStdString(shot.string()));
    return env;
}

// Starts the built program on the map, its errors on the test's own, and waits for the
// screenshot of its first paint; false when it did not start or did not paint in time.
inline bool StartAndAwaitPaint(QProcess& program, const QProcessEnvironment& env, const std::filesystem::path& map,
                               const std::filesystem::path& shot)
{
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromStdString(TOLMO_BUILD_DIR "/app/tolmo"), {QString::fromStdString(map.string())});
    return program.waitForStarted(10000) && PumpUntil([&] { return std::filesystem::exists(shot); }, 30000);
}

} // namespace app_test
