// Process start: one instance per user, the main window titled "Tolmo", the message loop.
#include "app/MapApp.h"

#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/instance/SingleInstance.h"
#include "platform/window/MainWindow.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Hands every message to the application object. With TOLMO_SCREENSHOT set, the window is
// also saved as a PNG to that path after each paint (replaced whole, so that a reader never
// sees half a file): how the tests look at the running program.
class CMainWndProc final : public platform::window::IWindowHandler {
public:
    explicit CMainWndProc(CMapApp& app) : m_App(app)
    {
        if (const char* path = std::getenv("TOLMO_SCREENSHOT"); path && *path)
            m_Screenshot = path;
    }
    bool OnCreate(platform::window::CMainWindow& window) override
    {
        m_pWindow = &window;
        return m_App.OnCreate(window);
    }
    void OnDestroy() override { m_App.OnDestroy(); m_pWindow = nullptr; }
    void OnClose() override { m_App.OnClose(); }
    void OnActivate(bool active) override { m_App.OnActivate(active); }
    void OnPaint() override
    {
        m_App.OnPaint();
        // A paint put off while the window is out of sight drew nothing worth a picture.
        if (!m_Screenshot.empty() && m_pWindow && !m_pWindow->IsObscured()) {
            const std::string tmp = m_Screenshot + ".part.png";
            if (m_pWindow->GrabToPng(tmp))
                std::rename(tmp.c_str(), m_Screenshot.c_str());
        }
    }
    void OnKeyDown(int virtualKey) override { m_App.OnKeyDown(virtualKey); }
    void OnCommand(int id) override { m_App.OnCommand(id); }
    void OnTimer(int id) override { m_App.OnTimer(id); }
    void OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        m_App.OnMessage(message, wParam, lParam);
    }
    void OnPointerTap(platform::gdi::Point point) override { m_App.OnPointerTap(point); }
    void OnPointerHold(platform::gdi::Point point) override { m_App.OnPointerHold(point); }
    void OnPointerDrag(platform::gdi::Point origin, platform::gdi::Point offset) override
    {
        m_App.OnPointerDrag(origin, offset);
    }
    void OnPointerWheel(platform::gdi::Point point, int steps) override { m_App.OnPointerWheel(point, steps); }
    void OnContextMenuKey() override { m_App.OnContextMenuKey(); }

private:
    CMapApp& m_App;
    platform::window::CMainWindow* m_pWindow = nullptr;
    std::string m_Screenshot;
};

} // namespace

int main(int argc, char** argv)
{
    platform::gdi::EnsureGuiApplication();
    // A termination signal while a box of the start is open ends the start in order, as any
    // other exit: the workers stop, the settings and the track are written.
    platform::EndBoxesOnTerminationSignals();
    std::vector<std::wstring> paths;
    for (int i = 1; i < argc; ++i) {
        // Paths are kept (the atlas stores them) and may be handed to an instance that runs
        // in another folder: relative ones are made absolute here.
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(argv[i], ec);
        paths.push_back(platform::FromUtf8(ec ? std::string(argv[i]) : p.string()));
    }

    // A later start hands its paths to the running instance and ends.
    platform::instance::CSingleInstance instance(L"RovazIvo");
    switch (instance.ActivatePreviousInstance(paths)) {
    case platform::instance::Result::First:
        break;
    case platform::instance::Result::Activated:
        return 0;
    case platform::instance::Result::Failed:
        // Without the channel a second window could open over the same settings and track.
        std::fprintf(stderr, "tolmo: cannot make sure that only one instance runs: %s\n",
                     instance.GetError().c_str());
        return 1;
    }

    CMapApp& app = GetMapApp();
    std::string exe = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("tolmo");
    app.SetModulePath(platform::ProgramFolder() + L"/" + platform::FromUtf8(exe));
    app.SetCommandLine(paths);

    CMainWndProc proc(app);
    platform::window::CMainWindow window(L"Tolmo", proc);
    instance.SetReceiver([&](const std::vector<std::wstring>& handed) {
        if (!window.IsCreated())
            return;
        window.BringToFront();
        app.OpenFiles(handed);
    });
    const platform::gdi::Size size = platform::window::CMainWindow::StartSize(480, 640);
    if (!window.Create(size.cx, size.cy)) {
        // The start failed after the initialisation may have started the workers.
        app.StopThreads();
        return 0;
    }
    platform::window::CloseOnTerminationSignals(window);
    if (platform::TerminationRequested())
        app.OnClose(); // told to end while starting: closed as the window's close would
    else
        window.Show();
    const int code = platform::window::RunMessageLoop();
    // Whatever ended the loop, the workers stop before the objects they use go.
    app.StopThreads();
    return code;
}
