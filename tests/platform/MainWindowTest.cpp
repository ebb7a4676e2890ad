// The main window: creation and its refusal, the first paint shown on the screen beside the
// menu bar, messages and commands posted from other threads, the timer, keys, closing and
// destruction.
#include "platform/window/MainWindow.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "platform/controls/KeyCodes.h"
#include "platform/menu/MenuBar.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace platform::window;
using platform::gdi::Rect;

namespace {

// Runs a CMainWindow in Qt's event loop and checks what its handler recorded. Each test makes the
// application first, then the recorder, then the window, so the window is destroyed before the
// handler it calls. Paints, posted messages and timer ticks arrive only while events are
// processed, so the tests wait in PumpUntil, which pumps until a condition holds or the time is
// up. Keys and taps go through sendEvent instead and are handled before it returns.
template <typename F>
bool PumpUntil(F done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is asked before the first pump, so one that already holds returns without
    // running any event.
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more because the last slice may have fulfilled it just as the time ran out; the
    // condition must therefore bear being evaluated repeatedly.
    return done();
}

// Keeps one list or counter per kind of callback. Order is kept within a kind but lost between
// kinds, so a test cannot tell from it whether a command came before a message.
class CRecorder final : public IWindowHandler {
public:
    // The answer OnCreate gives, so it has to be set before Create is called.
    bool accept = true;
    int creates = 0, destroys = 0, closes = 0, paints = 0;
    std::vector<bool> activations;
    std::vector<int> keys, commands, timers;
    std::vector<unsigned> messages;
    // Runs parallel to messages: entry i tells whether message i was delivered on the UI thread.
    std::vector<bool> messagesOnUi;
    // Null until OnCreate, because the handler exists before the window does.
    CMainWindow* window = nullptr;

    bool OnCreate(CMainWindow& w) override
    {
        ++creates;
        window = &w;
        if (accept) {
            // With false as the last argument the second key sends its own id, 1085. With true, as
            // in the menu bar test, that key opens a menu instead.
            platform::HWND bar = platform::CreateMenuBar(w.GetHwnd(), 1083, 1085, false);
            // Presses on the bar land in the same list as the commands that come through
            // OnCommand. The lambda holds this, so the recorder must outlive the bar.
            platform::MenuBarSetCommandHandler(bar, [this](unsigned id) { commands.push_back(static_cast<int>(id)); });
            w.SetMenuBar(bar);
        }
        return accept;
    }
    void OnDestroy() override { ++destroys; }
    void OnClose() override { ++closes; }
    void OnActivate(bool active) override { activations.push_back(active); }
    void OnPaint() override
    {
        ++paints;
        Rect r;
        auto dc = window->GetSurface()->BeginPaint(&r);
        auto brush = platform::gdi::Brush::CreateSolid(platform::gdi::Rgb(255, 0, 0));
        // Covers x 10 to 59 and y 10 to 39. The first test reads (30, 20) inside it as red and
        // (100, 100) outside it as white.
        dc->FillRect(Rect{10, 10, 60, 40}, *brush);
    }
    void OnKeyDown(int vk) override { keys.push_back(vk); }
    void OnCommand(int id) override { commands.push_back(id); }
    void OnTimer(int id) override { timers.push_back(id); }
    void OnMessage(unsigned message, uintptr_t, intptr_t) override
    {
        messages.push_back(message);
        // Asked inside the callback, since only there does it tell which thread delivers the
        // message.
        messagesOnUi.push_back(platform::gdi::IsUiThread());
    }
};

// Finds a window by its title, so each test gives its window a title of its own. A hidden or
// destroyed window yields null.
QWidget* TopLevel(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

TEST(MainWindow, CreatesShowsAndPaintsItsSurface)
{
    platform::gdi::EnsureGuiApplication();
    CRecorder rec;
    CMainWindow window(L"Tolmo", rec);
    ASSERT_TRUE(window.Create(320, 400));
    EXPECT_EQ(rec.creates, 1);
    ASSERT_NE(window.GetSurface(), nullptr);
    window.Show();
    ASSERT_TRUE(PumpUntil([&] { return rec.paints > 0; }));
    EXPECT_TRUE(PumpUntil([&] { return window.IsActive(); }));
    EXPECT_FALSE(rec.activations.empty());
    QWidget* top = TopLevel("Tolmo");
    ASSERT_NE(top, nullptr);

    TempDir dir;
    const std::string png = (dir / "window.png").string();
    ASSERT_TRUE(window.GrabToPng(png));
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(30, 20), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(100, 100), QColor(255, 255, 255));
    // The menu bar sits below the map, which keeps clear of it.
    const int barHeight = platform::GetMenuBarHeight(window.GetMenuBar());
    EXPECT_GT(barHeight, 0);
    // The grab holds surface and bar together: with a bar 30 high, an image 400 high leaves the
    // surface 370.
    EXPECT_EQ(window.GetSurface()->Height() + barHeight, image.height());

    window.DestroyWindow();
    // A second call must do nothing, so OnDestroy is still counted once.
    window.DestroyWindow();
    EXPECT_EQ(rec.destroys, 1);
    EXPECT_FALSE(window.IsCreated());
}

TEST(MainWindow, RefusedCreationLeavesNoWindow)
{
    platform::gdi::EnsureGuiApplication();
    CRecorder rec;
    rec.accept = false;
    CMainWindow window(L"Refused", rec);
    EXPECT_FALSE(window.Create());
    EXPECT_FALSE(window.IsCreated());
    // OnDestroy pairs with a successful creation only: destroying a window that was refused
    // reaches no handler.
    window.DestroyWindow();
    EXPECT_EQ(rec.destroys, 0);
}

TEST(MainWindow, PostedMessagesArriveOnTheUiThreadInOrder)
{
    platform::gdi::EnsureGuiApplication();
    CRecorder rec;
    CMainWindow window(L"Posts", rec);
    ASSERT_TRUE(window.Create());
    std::thread worker([&] {
        window.PostMessage(kMsgHibernate);
        window.PostCommand(4206);
        window.PostMessage(kMsgPhoneStatus, 1, 2);
    });
    // After the join no other thread runs here and this one has not pumped yet, so the lists can
    // be read without a lock.
    worker.join();
    EXPECT_TRUE(rec.messages.empty()); // nothing runs on the worker
    // Both lists are awaited, as the command is recorded apart from the two messages.
    ASSERT_TRUE(PumpUntil([&] { return rec.messages.size() == 2 && rec.commands.size() == 1; }));
    EXPECT_EQ(rec.messages, (std::vector<unsigned>{kMsgHibernate, kMsgPhoneStatus}));
    EXPECT_EQ(rec.messagesOnUi, (std::vector<bool>{true, true}));
    EXPECT_EQ(rec.commands, (std::vector<int>{4206}));

    // After the window went, what is still queued is dropped.
    window.PostMessage(kMsgHibernate);
    // The post comes first, so the message is in the queue when the window goes. The count must
    // then stay at the 2 received before.
    window.DestroyWindow();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rec.messages.size(), 2u);
}

TEST(MainWindow, TimerSoftKeysKeysAndClose)
{
    platform::gdi::EnsureGuiApplication();
    CRecorder rec;
    CMainWindow window(L"Keys", rec);
    ASSERT_TRUE(window.Create());
    window.Show();
    window.SetTimer(1, 50);
    // Two ticks, not one, show that the timer repeats.
    ASSERT_TRUE(PumpUntil([&] { return rec.timers.size() >= 2; }));
    EXPECT_EQ(rec.timers[0], 1);
    window.KillTimer(1);
    const size_t ticks = rec.timers.size();
    // The condition never holds, so this pumps for the full 150 ms, three periods of the 50 ms
    // timer. A timer still alive would add ticks.
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(rec.timers.size(), ticks);

    // A new caption must leave the id alone: the press below still sends 1083.
    platform::MenuBarSetButtonText(window.GetMenuBar(), 1083, L"Context menu");
    platform::MenuBarPressButton(window.GetMenuBar(), 1083);
    EXPECT_EQ(rec.commands, (std::vector<int>{1083}));

    QWidget* top = TopLevel("Keys");
    ASSERT_NE(top, nullptr);
    QWidget* focus = top->focusWidget();
    ASSERT_NE(focus, nullptr);
    // The events can live on the stack because sendEvent handles them at once and takes no
    // ownership, unlike postEvent.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &left);
    QCoreApplication::sendEvent(focus, &a);
    EXPECT_EQ(rec.keys, (std::vector<int>{platform::VK_LEFT, 0x41}));
    // The hardware soft keys press the bar's keys and are no keys of the window.
    for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_Context1, Qt::Key_Context2}) {
        QKeyEvent soft(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &soft);
    }
    // The first 1083 is the press through MenuBarPressButton above. Then F1 and F2 give 1083 and
    // 1085, and Context1 and Context2 give the same pair again.
    EXPECT_EQ(rec.commands, (std::vector<int>{1083, 1083, 1085, 1083, 1085}));
    EXPECT_EQ(rec.keys, (std::vector<int>{platform::VK_LEFT, 0x41}));

    // The window manager's close goes to the owner; the window stays until it is destroyed.
    top->close();
    // No pumping is needed, as close() delivers its event before it returns.
    EXPECT_EQ(rec.closes, 1);
    EXPECT_TRUE(window.IsCreated());
    EXPECT_TRUE(top->isVisible());
    window.DestroyWindow();
    EXPECT_EQ(rec.destroys, 1);
}

TEST(MainWindow, StartsAtItsSizeWhereTheScreenHoldsItElseFillsTheWorkArea)
{
    platform::gdi::EnsureGuiApplication();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(area.width(), 10);
    const int w = area.width(), h = area.height();
    struct Case {
        int width, height, wantWidth, wantHeight;
    };
    // One side too large gives up both: on an 800x480 area, 400x481 becomes 800x480 and not
    // 400x480.
    const Case cases[] = {
        {w / 2, h / 2, w / 2, h / 2}, // a window on a desktop keeps its size
        {w, h, w, h},                 // exactly the screen
        {w / 2, h + 1, w, h},         // too tall, as 480x640 on an 800x480 screen
        {w + 1, h / 2, w, h},         // too wide
        {w * 2, h * 2, w, h},         // 480x640 on a 240x320 screen
    };
    for (const Case& c : cases) {
        // StartSize is static and is asked before any window exists; it needs only the
        // application, for its screen.
        const platform::gdi::Size size = CMainWindow::StartSize(c.width, c.height);
        EXPECT_EQ(size, (platform::gdi::Size{c.wantWidth, c.wantHeight})) << c.width << "x" << c.height;
    }

    // Filling the work area, the window lies within it whole.
    CRecorder rec;
    CMainWindow window(L"Fits", rec);
    const platform::gdi::Size size = CMainWindow::StartSize(w * 2, h * 2);
    ASSERT_TRUE(window.Create(size.cx, size.cy));
    window.Show();
    auto within = [&] {
        const Rect r = window.GetWindowRect();
        // Right and bottom are exclusive here, hence left plus width: QRect::right() would be one
        // less. The last condition, wider than three quarters of the area, rules out a small
        // window that merely lies inside it.
        return r.left >= area.left() && r.top >= area.top() && r.right <= area.left() + area.width() &&
               r.bottom <= area.top() + area.height() && r.right - r.left > w * 3 / 4;
    };
    EXPECT_TRUE(PumpUntil(within));
    // Full screen and back: it fills the work area again, not a window of the first size.
    window.SetFullScreen(true);
    PumpUntil([&] { return window.IsFullScreen(); });
    window.SetFullScreen(false);
    // Both are awaited together, as the state can change before the restored geometry has arrived.
    EXPECT_TRUE(PumpUntil([&] { return !window.IsFullScreen() && within(); }));
}

TEST(MainWindow, FullScreenGivesTheSoftKeysStripToTheMap)
{
    platform::gdi::EnsureGuiApplication();
    CRecorder rec;
    CMainWindow window(L"Full", rec);
    ASSERT_TRUE(window.Create(240, 320));
    window.Show();
    const platform::HWND bar = window.GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const int barHeight = platform::GetMenuBarHeight(bar);
    ASSERT_GT(barHeight, 0);
    ASSERT_TRUE(PumpUntil([&] { return window.GetSurface()->Height() == 320 - barHeight; }));

    window.SetFullScreen(true);
    ASSERT_TRUE(PumpUntil([&] { return window.IsFullScreen(); }));
    EXPECT_FALSE(platform::IsWindowVisible(bar));
    // The whole screen, not availableGeometry: a full-screen window also covers what the desktop
    // reserves for its panels.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    EXPECT_TRUE(PumpUntil([&] { return window.GetSurface()->Height() == screenHeight; }))
        << "the map is " << window.GetSurface()->Height() << " high";
    // The strip is gone, its keys are not: F1 and F2 press the soft keys still.
    rec.commands.clear();
    for (Qt::Key key : {Qt::Key_F1, Qt::Key_F2}) {
        QKeyEvent soft(QEvent::KeyPress, key, Qt::NoModifier);
        // The keys go to the window's focus widget, so they are still translated there while the
        // bar is hidden.
        QCoreApplication::sendEvent(TopLevel("Full")->focusWidget(), &soft);
    }
    EXPECT_EQ(rec.commands, (std::vector<int>{1083, 1085}));
    EXPECT_TRUE(rec.keys.empty());

    window.SetFullScreen(false);
    ASSERT_TRUE(PumpUntil([&] { return !window.IsFullScreen(); }));
    EXPECT_TRUE(platform::IsWindowVisible(bar));
    // The strip is taken from the map again, which returns to its exact height from before.
    EXPECT_TRUE(PumpUntil([&] { return window.GetSurface()->Height() == 320 - barHeight; }));
}

namespace {

// Runs only on the screen of twice the density that the MainWindowOnAHighDensityPanel test
// sets up (480x640 device pixels shown as 240x320); elsewhere it skips.
bool OnTheHighDensityPanel()
{
    // The application must exist before the primary screen can be asked for.
    platform::gdi::EnsureGuiApplication();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool panel = screen && screen->devicePixelRatio() == 2.0;
    // With the variable set, a skip would hide a broken setup, so it is recorded as a failure.
    // ADD_FAILURE does not return; the result is still false and the caller skips.
    if (!panel && std::getenv("TOLMO_HIGH_DENSITY_PANEL"))
        ADD_FAILURE() << "the panel's screen was not set up";
    return panel;
}

// Draws a pattern of single device pixels: what a surface at the widget's size would show
// doubled.
class CFinePainter final : public IWindowHandler {
public:
    CMainWindow* window = nullptr;
    int paints = 0;
    std::vector<platform::gdi::Point> taps;
    bool OnCreate(CMainWindow& w) override
    {
        window = &w;
        return true;
    }
    void OnDestroy() override {}
    void OnClose() override {}
    void OnActivate(bool) override {}
    void OnPaint() override
    {
        ++paints;
        Rect r;
        auto dc = window->GetSurface()->BeginPaint(&r);
        auto white = platform::gdi::Brush::CreateSolid(platform::gdi::Rgb(255, 255, 255));
        auto black = platform::gdi::Brush::CreateSolid(platform::gdi::Rgb(0, 0, 0));
        dc->FillRect(window->GetSurface()->ClientRect(), *white);
        // Black on the even columns 0 to 38, each one pixel wide, with the white fill showing on
        // the odd ones.
        for (int x = 0; x < 40; x += 2)
            dc->FillRect(Rect{x, 0, x + 1, 40}, *black);
    }
    void OnKeyDown(int) override {}
    void OnCommand(int) override {}
    void OnTimer(int) override {}
    void OnMessage(unsigned, uintptr_t, intptr_t) override {}
    // Taps are kept in the coordinates they arrive in, which the test expects to be surface
    // pixels.
    void OnPointerTap(platform::gdi::Point p) override { taps.push_back(p); }
};

} // namespace

TEST(HighDensityMainWindow, TheSurfaceHasThePanelsPixels)
{
    if (!OnTheHighDensityPanel())
        GTEST_SKIP() << "runs on a panel of device pixel ratio 2 (the MainWindowOnAHighDensityPanel test)";
    CFinePainter rec;
    CMainWindow window(L"Fine", rec);
    ASSERT_TRUE(window.Create(200, 150));
    window.Show();
    ASSERT_TRUE(PumpUntil([&] { return rec.paints > 0; }));
    // The surface is shown in the child widget with the object name "map", whose size is in Qt's
    // units: 200 of them make 400 surface pixels.
    QWidget* map = TopLevel("Fine")->findChild<QWidget*>("map");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(window.GetSurface()->Width(), 2 * map->width());
    EXPECT_EQ(window.GetSurface()->Height(), 2 * map->height());
    // The physical density: Large fonts follow it.
    EXPECT_DOUBLE_EQ(window.GetPixelDensity(), 2 * QGuiApplication::primaryScreen()->logicalDotsPerInch());

    // The picture on the screen is the surface pixel for pixel, not doubled.
    TempDir dir;
    const std::string png = (dir / "fine.png").string();
    ASSERT_TRUE(window.GrabToPng(png));
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.width(), 400);
    // In a picture scaled up by two, columns 0 and 1 would both be black, so x = 1 would already
    // fail.
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(image.pixelColor(x, 20), x % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0)) << x;

    // A tap comes in surface pixels; a menu at a surface point opens at its place on the screen.
    const QPoint at(30, 25);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(map->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // It takes both events to make a tap. The release names the left button as its cause but none
    // as still held, as Qt reports it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(map->mapToGlobal(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(map, &press);
    QCoreApplication::sendEvent(map, &release);
    ASSERT_EQ(rec.taps.size(), 1u);
    // (30, 25) in the widget's units, times 2.
    EXPECT_EQ(rec.taps[0], (platform::gdi::Point{60, 50}));
    const QPoint global = map->mapToGlobal(at);
    // The reverse way: the surface point is halved to (30, 25) and then moved by the map's place
    // on the screen.
    EXPECT_EQ(platform::ClientToScreen(window.GetHwnd(), platform::gdi::Point{60, 50}),
              (platform::gdi::Point{global.x(), global.y()}));
    window.DestroyWindow();
}
