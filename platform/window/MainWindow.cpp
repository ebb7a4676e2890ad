#include "platform/window/MainWindow.h"

#include "platform/Paths.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/QtBridge.h"
#include "platform/gdi/Surface.h"
#include "platform/controls/KeyCodes.h"
#include "platform/controls/QtWindow.h"
#include "platform/menu/MenuBar.h"
#include "platform/window/PointerInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform::window {

namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 101);
const QEvent::Type kPostedCommand = static_cast<QEvent::Type>(QEvent::User + 102);

class CPostedEvent final : public QEvent {
public:
    CPostedEvent(QEvent::Type type, unsigned message, uintptr_t wParam, intptr_t lParam)
        : QEvent(type), message(message), wParam(wParam), lParam(lParam) {}
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};

std::atomic<bool> g_QuitPosted{false};
std::atomic<int> g_QuitCode{0};

// A signal handler may only write to a pipe; the user-interface thread reads it.
int g_SignalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    const int saved = errno;
    if (g_SignalPipe[1] >= 0)
        (void)!::write(g_SignalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

// The part of the window that shows the drawing surface and takes the keys.
class CMapWidget final : public QWidget {
public:
    explicit CMapWidget(CMainWindow::Impl& impl) : m_Impl(impl)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CMainWindow::Impl& m_Impl;
};

class CTopWidget final : public QWidget {
public:
    explicit CTopWidget(CMainWindow::Impl& impl) : m_Impl(impl) {}

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Watches the window's exposure (the window system's word for being in sight).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CMainWindow::Impl& m_Impl;
};

// Receives what is posted to the window from any thread; it lives as long as the
// CMainWindow, so a post never reaches a deleted object.
class CReceiver final : public QObject {
public:
    explicit CReceiver(CMainWindow::Impl& impl) : m_Impl(impl) {}
    bool event(QEvent* event) override;

private:
    CMainWindow::Impl& m_Impl;
};

struct CMainWindow::Impl {
    CMainWindow& owner;
    IWindowHandler& handler;
    std::unique_ptr<CReceiver> receiver;
    QPointer<CTopWidget> top;
    CMapWidget* map = nullptr;
    QVBoxLayout* layout = nullptr;
    platform::HWND menuBar = nullptr;
    std::unique_ptr<platform::gdi::Surface> surface;
    std::map<int, QTimer*> timers;
    bool created = false;
    bool destroyed = false;
    bool shown = false;    // Show was called
    bool fills = false;    // made as large as the screen's work area: shown maximised
    bool obscured = false; // out of sight when last looked at
    QRect normalMap;       // the map's place on the screen before full screen

    Impl(CMainWindow& o, IWindowHandler& h) : owner(o), handler(h) {}

    // Surface pixels per pixel of the widget: the screen's device pixel ratio, so that the
    // map is drawn at the panel's own resolution.
    double Ratio() const
    {
        const double r = map ? map->devicePixelRatioF() : 1.0;
        return r > 0 ? r : 1.0;
    }
    QSize DeviceSize(QSize logical) const
    {
        const double r = Ratio();
        return QSize(std::max(1, static_cast<int>(std::lround(logical.width() * r))),
                     std::max(1, static_cast<int>(std::lround(logical.height() * r))));
    }
    int SurfaceWidth() const { return surface ? surface->Width() : 0; }
    int SurfaceHeight() const { return surface ? surface->Height() : 0; }
    // Makes the surface as large as the map in device pixels; client points of the window
    // (its menus open at them) are surface pixels.
    void FollowMapSize()
    {
        if (!map)
            return;
        if (top && top->property(platform::kClientPixelRatioProperty).toDouble() != Ratio())
            top->setProperty(platform::kClientPixelRatioProperty, Ratio());
        const QSize size = DeviceSize(map->size());
        if (surface && (surface->Width() != size.width() || surface->Height() != size.height()))
            surface->Resize(size.width(), size.height());
    }
    // The widget's pixels that show the surface's rectangle.
    QRect WidgetRect(const platform::gdi::Rect& r) const
    {
        const double ratio = Ratio();
        const int left = static_cast<int>(std::floor(r.left / ratio));
        const int top = static_cast<int>(std::floor(r.top / ratio));
        const int right = static_cast<int>(std::ceil(r.right / ratio));
        const int bottom = static_cast<int>(std::ceil(r.bottom / ratio));
        return QRect(left, top, right - left, bottom - top);
    }

    bool Obscured() const
    {
        if (!shown || !top)
            return false;
        const QWindow* handle = top->windowHandle();
        return !top->isVisible() || top->isMinimized() || !handle || !handle->isExposed();
    }
    // Asks for a paint of everything when the window came back into sight: what was drawn
    // while it was out of sight was put off.
    void CheckObscured()
    {
        const bool now = Obscured();
        const bool back = obscured && !now;
        obscured = now;
        if (back && surface && created && !destroyed)
            surface->Invalidate();
    }
    // After the event in hand: the window's state follows it.
    void CheckObscuredLater()
    {
        if (receiver)
            QMetaObject::invokeMethod(receiver.get(), [this] { CheckObscured(); }, Qt::QueuedConnection);
    }
};

void CMapWidget::paintEvent(QPaintEvent* event)
{
    // A window moved to a screen of another pixel ratio keeps its size in widget pixels: the
    // surface follows the new ratio here, which asks for a paint of everything.
    m_Impl.FollowMapSize();
    QPainter painter(this);
    if (m_Impl.surface)
        platform::gdi::PresentSurface(*m_Impl.surface, painter, event->rect(), m_Impl.Ratio());
    else
        painter.fillRect(event->rect(), Qt::white);
}

void CMapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_Impl.FollowMapSize();
}

void CMapWidget::keyPressEvent(QKeyEvent* event)
{
    const int vk = platform::VirtualKeyFromQtKey(event->key());
    if (vk == 0 || !m_Impl.created || m_Impl.destroyed) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The hardware soft keys press the bar's keys, as the shell's menu bar takes them before
    // the window sees them; a key map never gets them.
    const int softKey = vk == platform::VK_F1 ? 0 : vk == platform::VK_F2 ? 1 : -1;
    // Full screen hides the bar, not the keys.
    const bool barKeys = m_Impl.menuBar && (platform::IsWindowVisible(m_Impl.menuBar) || m_Impl.owner.IsFullScreen());
    if (softKey >= 0 && barKeys) {
        if (const unsigned id = platform::MenuBarGetButtonId(m_Impl.menuBar, softKey)) {
            platform::MenuBarPressButton(m_Impl.menuBar, id);
            return;
        }
    }
    m_Impl.handler.OnKeyDown(vk);
}

void CTopWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_Impl.CheckObscuredLater();
    if (event->type() == QEvent::ActivationChange && m_Impl.created && !m_Impl.destroyed)
        m_Impl.handler.OnActivate(isActiveWindow());
}

void CTopWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this); // once per object: installing again moves it first
    m_Impl.CheckObscuredLater();
}

void CTopWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_Impl.CheckObscuredLater();
}

bool CTopWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle())
        m_Impl.CheckObscuredLater();
    return QWidget::eventFilter(watched, event);
}

void CTopWidget::closeEvent(QCloseEvent* event)
{
    // The owner decides how the program ends; the window goes through DestroyWindow.
    event->ignore();
    if (m_Impl.created && !m_Impl.destroyed)
        m_Impl.handler.OnClose();
}

bool CReceiver::event(QEvent* event)
{
    if (event->type() == kPostedMessage || event->type() == kPostedCommand) {
        auto* posted = static_cast<CPostedEvent*>(event);
        if (m_Impl.created && !m_Impl.destroyed) {
            if (event->type() == kPostedCommand)
                m_Impl.handler.OnCommand(static_cast<int>(posted->message));
            else
                m_Impl.handler.OnMessage(posted->message, posted->wParam, posted->lParam);
        }
        return true;
    }
    return QObject::event(event);
}

CMainWindow::CMainWindow(std::wstring title, IWindowHandler& handler)
    : m_Title(std::move(title)), m_Handler(handler), m_Impl(std::make_unique<Impl>(*this, handler))
{
}

CMainWindow::~CMainWindow()
{
    m_Impl->destroyed = true;
    for (auto& [id, timer] : m_Impl->timers)
        delete timer;
    m_Impl->timers.clear();
    if (m_Impl->surface) {
        m_Impl->surface->SetInvalidateHandler(nullptr);
        m_Impl->surface->SetPresentHandler(nullptr);
    }
    delete m_Impl->top.data();
    m_Impl->receiver.reset();
}

bool CMainWindow::Create(int width, int height)
{
    if (m_Impl->top)
        return false;
    platform::gdi::EnsureGuiApplication();
    Impl& impl = *m_Impl;
    impl.receiver = std::make_unique<CReceiver>(impl);
    impl.top = new CTopWidget(impl);
    impl.top->setWindowTitle(QString::fromStdWString(m_Title));
    auto* layout = new QVBoxLayout(impl.top);
    impl.layout = layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    impl.map = new CMapWidget(impl);
    impl.map->setObjectName(QStringLiteral("map"));
    layout->addWidget(impl.map, 1);
    // Touch and the mouse on the map, as gestures; the filter goes with the widget.
    new CPointerInput(*impl.map, m_Handler, [&impl] { return impl.created && !impl.destroyed; });

    impl.top->resize(width, height);
    // A window as large as the work area is shown maximised, so that its frame, where the
    // window system draws one, stays on the screen too.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        impl.fills = area.width() == width && area.height() == height;
    }
    // Lay out now so that the map's size is known before the first paint.
    layout->activate();
    const QSize mapSize = impl.DeviceSize(impl.map->size().isValid() ? impl.map->size() : QSize(width, height));
    impl.surface = std::make_unique<platform::gdi::Surface>(mapSize.width(), mapSize.height());
    impl.top->setProperty(platform::kClientPixelRatioProperty, impl.Ratio());
    impl.surface->SetInvalidateHandler([&impl](const platform::gdi::Rect&) {
        if (impl.created && !impl.destroyed)
            impl.handler.OnPaint();
    });
    impl.surface->SetPresentHandler([&impl](const platform::gdi::Rect& r) {
        if (impl.map && !impl.destroyed)
            impl.map->update(impl.WidgetRect(r));
    });
    impl.map->setFocus();

    impl.created = true;
    if (!m_Handler.OnCreate(*this)) {
        impl.created = false;
        impl.surface->SetInvalidateHandler(nullptr);
        impl.surface->SetPresentHandler(nullptr);
        delete impl.top.data();
        impl.map = nullptr;
        impl.layout = nullptr;
        impl.menuBar = nullptr;
        return false;
    }
    return true;
}

platform::gdi::Size CMainWindow::StartSize(int width, int height)
{
    platform::gdi::EnsureGuiApplication();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {width, height};
    const QRect area = screen->availableGeometry();
    if (area.isEmpty() || (width <= area.width() && height <= area.height()))
        return {width, height};
    return {area.width(), area.height()};
}

void CMainWindow::Show()
{
    if (!m_Impl->top || m_Impl->destroyed)
        return;
    m_Impl->shown = true;
    if (m_Impl->fills)
        m_Impl->top->showMaximized();
    else
        m_Impl->top->show();
    m_Impl->top->raise();
    m_Impl->top->activateWindow();
}

bool CMainWindow::IsCreated() const
{
    return m_Impl->created && !m_Impl->destroyed;
}

void CMainWindow::DestroyWindow()
{
    Impl& impl = *m_Impl;
    if (!impl.created || impl.destroyed)
        return;
    impl.destroyed = true;
    for (auto& [id, timer] : impl.timers) {
        timer->stop();
        timer->deleteLater();
    }
    impl.timers.clear();
    impl.surface->SetInvalidateHandler(nullptr);
    impl.surface->SetPresentHandler(nullptr);
    m_Handler.OnDestroy();
    if (impl.top) {
        impl.top->hide();
        // Later: this may run inside a soft key's click. While a menu, box or dialog of the
        // window runs its own loop (the program ends on a signal that came meanwhile), the
        // window stays until this object goes: deleted now it would take those with it while
        // code that uses them is still on the stack.
        if (QThread::currentThread()->loopLevel() <= 1)
            impl.top->deleteLater();
    }
    impl.map = nullptr;
    impl.layout = nullptr;
    impl.menuBar = nullptr;
}

platform::gdi::Surface* CMainWindow::GetSurface()
{
    // The surface stays while the object lives, so that painters keeping it never dangle.
    return m_Impl->surface.get();
}

platform::gdi::Rect CMainWindow::GetWindowRect() const
{
    if (!m_Impl->top)
        return {};
    const QRect g = m_Impl->top->frameGeometry();
    return platform::gdi::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

bool CMainWindow::IsActive() const
{
    return m_Impl->top && m_Impl->top->isActiveWindow();
}

bool CMainWindow::IsVisible() const
{
    return m_Impl->top && !m_Impl->destroyed && m_Impl->top->isVisible();
}

bool CMainWindow::IsObscured() const
{
    // Remembered, so that a paint put off now is asked for again when the window comes into
    // sight, even where that happens before the state is next looked at.
    const bool obscured = m_Impl->Obscured();
    if (obscured)
        m_Impl->obscured = true;
    return obscured;
}

double CMainWindow::GetPixelDensity() const
{
    const QScreen* screen = m_Impl->top ? m_Impl->top->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96.0;
    // The surface has the panel's own pixels: their density is the logical one times the
    // device pixel ratio.
    return screen->logicalDotsPerInch() * m_Impl->Ratio();
}

void CMainWindow::BringToFront()
{
    if (!IsCreated())
        return;
    QWidget* top = m_Impl->top;
    m_Impl->shown = true;
    if (top->isMinimized() && m_Impl->fills)
        top->showMaximized();
    else if (top->isMinimized())
        top->showNormal();
    top->show();
    top->raise();
    top->activateWindow();
}

void CMainWindow::SetFullScreen(bool fullScreen)
{
    if (!IsCreated() || fullScreen == IsFullScreen())
        return;
    // Full screen gives the map the soft keys' strip too, as the shell takes the menu bar
    // away; the keys come back with the window's own place.
    if (fullScreen && m_Impl->map)
        m_Impl->normalMap = QRect(m_Impl->map->mapToGlobal(QPoint(0, 0)), m_Impl->map->size());
    if (m_Impl->menuBar) {
        platform::ShowWindow(m_Impl->menuBar, !fullScreen);
        m_Impl->layout->setContentsMargins(0, 0, 0, fullScreen ? 0 : platform::GetMenuBarHeight(m_Impl->menuBar));
        m_Impl->layout->activate();
    }
    if (fullScreen)
        m_Impl->top->showFullScreen();
    else if (m_Impl->fills)
        m_Impl->top->showMaximized();
    else
        m_Impl->top->showNormal();
}

bool CMainWindow::IsFullScreen() const
{
    return m_Impl->top && m_Impl->top->isFullScreen();
}

platform::gdi::Point CMainWindow::GetFullScreenGain() const
{
    const Impl& impl = *m_Impl;
    if (!IsFullScreen() || !impl.map || impl.normalMap.isEmpty())
        return {};
    const QPoint origin = impl.map->mapToGlobal(QPoint(0, 0));
    const int right = origin.x() + impl.map->width() - (impl.normalMap.x() + impl.normalMap.width());
    const int bottom = origin.y() + impl.map->height() - (impl.normalMap.y() + impl.normalMap.height());
    const double ratio = impl.Ratio();
    // Never more than the surface itself: a window that was partly off the screen.
    return platform::gdi::Point{std::clamp(static_cast<int>(std::lround(right * ratio)), 0, impl.SurfaceWidth() / 2),
                                std::clamp(static_cast<int>(std::lround(bottom * ratio)), 0, impl.SurfaceHeight() / 2)};
}

void CMainWindow::SetTimer(int id, int ms)
{
    if (!IsCreated())
        return;
    QTimer*& timer = m_Impl->timers[id];
    if (!timer) {
        timer = new QTimer(m_Impl->receiver.get());
        Impl* impl = m_Impl.get();
        QObject::connect(timer, &QTimer::timeout, [impl, id] {
            if (impl->created && !impl->destroyed)
                impl->handler.OnTimer(id);
        });
    }
    timer->start(ms);
}

void CMainWindow::KillTimer(int id)
{
    auto it = m_Impl->timers.find(id);
    if (it == m_Impl->timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    m_Impl->timers.erase(it);
}

void CMainWindow::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (m_Impl->receiver)
        QCoreApplication::postEvent(m_Impl->receiver.get(), new CPostedEvent(kPostedMessage, message, wParam, lParam));
}

void CMainWindow::PostCommand(int id)
{
    if (m_Impl->receiver)
        QCoreApplication::postEvent(m_Impl->receiver.get(),
                                    new CPostedEvent(kPostedCommand, static_cast<unsigned>(id), 0, 0));
}

platform::HWND CMainWindow::GetHwnd() const
{
    return m_Impl->top && !m_Impl->destroyed ? platform::HandleOf(m_Impl->top.data()) : nullptr;
}

void CMainWindow::SetMenuBar(platform::HWND bar)
{
    m_Impl->menuBar = bar;
    if (m_Impl->layout)
    {
        m_Impl->layout->setContentsMargins(0, 0, 0, bar ? platform::GetMenuBarHeight(bar) : 0);
        m_Impl->layout->activate();
    }
}

platform::HWND CMainWindow::GetMenuBar() const
{
    return m_Impl->menuBar;
}

bool CMainWindow::GrabToPng(const std::string& path) const
{
    if (!m_Impl->top)
        return false;
    return m_Impl->top->grab().save(QString::fromStdString(path), "PNG");
}

int RunMessageLoop()
{
    platform::gdi::EnsureGuiApplication();
    if (g_QuitPosted.exchange(false))
        return g_QuitCode.load();
    return QCoreApplication::exec();
}

void PostQuitMessage(int code)
{
    g_QuitCode = code;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        g_QuitPosted = true;
        return;
    }
    // Queued: the loop may not have started yet, and the caller may be any thread.
    g_QuitPosted = true;
    QMetaObject::invokeMethod(app, [code] {
        g_QuitPosted = false;
        QCoreApplication::exit(code);
    }, Qt::QueuedConnection);
}

void CloseOnTerminationSignals(CMainWindow& window)
{
    if (g_SignalPipe[0] < 0 && ::pipe2(g_SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    CMainWindow::Impl* impl = window.m_Impl.get();
    auto* notifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, impl->receiver.get());
    QObject::connect(notifier, &QSocketNotifier::activated, [impl] {
        char buffer[16];
        while (::read(g_SignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (impl->created && !impl->destroyed)
            impl->handler.OnClose();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

void InvokeOnUiThread(const std::function<void()>& fn)
{
    if (platform::gdi::IsUiThread() || !QCoreApplication::instance()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

} // namespace platform::window
