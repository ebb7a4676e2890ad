// A termination signal (a kill, a logout) that arrives while a menu, a message box or a dialog
// of the main window is open: the program ends in order, the open window goes with the main
// window, and the settings reach the file.
#include "app/CommandIds.h"
#include "app/MapApp.h"

#include "foundation/Geodesy.h"
#include "foundation/RegBase.h"
#include "platform/Registry.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/MenuBar.h"
#include "platform/window/MainWindow.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

using app_test::PumpUntil;

namespace {

struct Opener {
    const char* what;
    std::function<void(CMapApp&, platform::window::CMainWindow&)> open;
};

// A dialog that asks a question in a box of its own as soon as it is open, then goes on with
// its window: the box's loop runs two levels below the program's.
constexpr unsigned kAskNow = 0x8001;
int g_AfterTheQuestion = -1;

bool AskingDialogProc(platform::HWND dialog, unsigned message, uintptr_t, intptr_t)
{
    if (message == platform::WM_INITDIALOG) {
        platform::PostMessage(dialog, kAskNow, 0, 0);
        return true;
    }
    if (message == kAskNow) {
        platform::MessageBox(dialog, L"Keep the changes?", L"Question", platform::MB_YESNO);
        // The dialog's window is still there to be asked.
        g_AfterTheQuestion = platform::GetScrollPos(dialog);
        platform::EndDialog(dialog, 1);
        return true;
    }
    return false;
}

} // namespace

TEST(Shutdown, ATerminationSignalWhileAPopupIsOpenEndsTheProgramInOrder)
{
    platform::gdi::EnsureGuiApplication();
    const Opener openers[] = {
        {"the map context menu",
         [](CMapApp& app, platform::window::CMainWindow& window) {
             const platform::gdi::Rect r = window.GetSurface()->ClientRect();
             app.ShowMapContextMenu(platform::gdi::Point{r.Width() / 2, r.Height() / 3});
         }},
        {"the main menu of the soft key",
         [](CMapApp&, platform::window::CMainWindow& window) {
             platform::MenuBarPressButton(window.GetMenuBar(), CMapApp::kSoftKeyMenu);
         }},
        {"the About box", [](CMapApp& app, platform::window::CMainWindow&) { app.OnCommand(cmdAbout); }},
        {"the settings dialog", [](CMapApp& app, platform::window::CMainWindow&) { app.OnCommand(cmdSettings); }},
        {"a question asked by a dialog",
         [](CMapApp&, platform::window::CMainWindow& window) {
             g_AfterTheQuestion = -1;
             platform::DialogBox(window.GetHwnd(), &AskingDialogProc, 0);
             EXPECT_EQ(g_AfterTheQuestion, 0);
         }},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.what);
        TempHome home;
        app_test::WriteView(48.1, 9.2, 1200);
        platform::RegShutdown();
        const GeoPoint moved{DegreesToUnits(9.25), DegreesToUnits(48.12)};
        {
            CMapApp app;
            platform::window::CMainWindow window(L"Tolmo", app);
            ASSERT_TRUE(window.Create());
            app.GetGPSPort().Stop(); // no receiver here
            platform::window::CloseOnTerminationSignals(window);
            window.Show();
            ASSERT_TRUE(PumpUntil([&] { return app.GetPaintCount() > 0; }));
            // The user moved the map: the place is to be kept for the next start.
            app.GetPainter().SetCenter(moved, true);
            app.GetPainter().Redraw();
            ASSERT_TRUE(PumpUntil([&] { return app.GetPainter().GetCenter() == moved; }));

            bool signalled = false;
            QTimer watch;
            watch.setInterval(20);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (!signalled && (QApplication::activePopupWidget() || QApplication::activeModalWidget())) {
                    signalled = true;
                    ::kill(::getpid(), SIGTERM);
                }
            });
            watch.start();
            QTimer::singleShot(0, [&] { opener.open(app, window); });
            // A program that does not end is stopped with another code.
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [] { platform::window::PostQuitMessage(3); });
            guard.start(20000);
            const int code = platform::window::RunMessageLoop();
            watch.stop();
            EXPECT_TRUE(signalled) << "nothing opened";
            EXPECT_EQ(code, 0);
            EXPECT_FALSE(window.IsCreated());
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            app.StopThreads();
        }
        // The settings file holds the moved view.
        platform::RegShutdown();
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegOpenKey(platform::HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key),
                  platform::ERROR_SUCCESS);
        CRegScalar<GeoPoint, 3> center;
        center.Init(key, L"Center", GeoPoint{0, 0});
        EXPECT_EQ(center.Get(), moved);
        platform::RegCloseKey(key);
        platform::RegShutdown();
        // Let what the closed windows left behind go before the next case.
        PumpUntil([] { return false; }, 100);
    }
}
