/*
 * Window functions that work on Qt widgets: a handle is the widget's address, so it goes stale
 * when the widget or an ancestor is deleted, and only null is recognised as no window. Queries on
 * null give an empty or neutral answer, and changes to null do nothing. Key presses sent by code
 * are translated from virtual-key codes to Qt keys and delivered straight to the given widget.
 */
#include "platform/controls/Window.h"

#include "platform/Paths.h"
#include "platform/controls/KeyCodes.h"
#include "platform/controls/QtWindow.h"
#include "platform/gdi/GuiApplication.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QString>

namespace platform {

namespace {

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

// The Qt key that sends a virtual-key code; the inverse of VirtualKeyFromQtKey for the keys
// the program sends itself.
int QtKeyFromVirtualKey(int vk)
{
    if (vk >= 0x30 && vk <= 0x39)
        return Qt::Key_0 + (vk - 0x30);
    if (vk >= 0x41 && vk <= 0x5A)
        return Qt::Key_A + (vk - 0x41);
    // Must come before the function-key range below: 0x77 and 0x78 lie inside it, and would
    // otherwise turn into F8 and F9 instead of star and pound.
    switch (vk) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_STAR: return Qt::Key_Asterisk;
    case VK_POUND: return Qt::Key_NumberSign;
    default: break;
    }
    // F1 to F24 are consecutive in both numberings: 0x72 gives Qt::Key_F1 + 2, which is F3.
    if (vk >= VK_F1 && vk <= VK_F1 + 23)
        return Qt::Key_F1 + (vk - VK_F1);
    // SendKeyPress takes 0 as no such key and sends nothing.
    return 0;
}

} // namespace

void EnsureWidgetApplication() { gdi::EnsureGuiApplication(); }

HWND CreateContainerWindow(HWND parent, const std::wstring& title, int width, int height)
{
    EnsureWidgetApplication();
    // Created hidden. With a parent, Qt deletes it along with that parent; without one it is a
    // top-level window that lives until DestroyWindow.
    auto* widget = new QWidget(WidgetOf(parent));
    widget->setWindowTitle(ToQString(title));
    widget->resize(width, height);
    return HandleOf(widget);
}

// Deletes at once, children included, so their handles go stale too.
void DestroyWindow(HWND window) { delete WidgetOf(window); }

bool MoveWindow(HWND window, int x, int y, int width, int height)
{
    QWidget* w = WidgetOf(window);
    if (!w || width < 0 || height < 0)
        return false;
    w->setGeometry(x, y, width, height);
    return true;
}

gdi::Rect GetWindowRect(HWND window)
{
    QWidget* w = WidgetOf(window);
    if (!w)
        return {};
    const QRect r = w->geometry();
    // Right and bottom are exclusive: x 10 and width 100 give right 110, where QRect::right()
    // would say 109.
    return gdi::Rect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

gdi::Rect GetClientRect(HWND window)
{
    QWidget* w = WidgetOf(window);
    if (!w)
        return {};
    if (const auto* owner = dynamic_cast<const ClientAreaOwner*>(w)) {
        const QRect r = owner->ClientArea();
        // Only the size is kept, since client coordinates start at 0,0.
        return gdi::Rect{0, 0, r.width(), r.height()};
    }
    return gdi::Rect{0, 0, w->width(), w->height()};
}

gdi::Point ClientToScreen(HWND window, gdi::Point point)
{
    QWidget* w = WidgetOf(window);
    if (!w)
        return point;
    // A widget without the property yields 0, and its points count as widget pixels. With ratio 2,
    // the point 300,100 becomes 150,50 before the mapping.
    const double ratio = w->property(kClientPixelRatioProperty).toDouble();
    const QPointF local = ratio > 0 ? QPointF(point.x / ratio, point.y / ratio) : QPointF(point.x, point.y);
    const QPoint p = w->mapToGlobal(local).toPoint();
    return gdi::Point{p.x(), p.y()};
}

void SetWindowText(HWND window, const std::wstring& text)
{
    QWidget* w = WidgetOf(window);
    if (!w)
        return;
    const QString s = ToQString(text);
    // Controls show their text; other windows their caption.
    if (w->metaObject()->indexOfProperty("text") >= 0)
        w->setProperty("text", s);
    else
        w->setWindowTitle(s);
}

std::wstring GetWindowText(HWND window)
{
    QWidget* w = WidgetOf(window);
    if (!w)
        return {};
    // The same test as in SetWindowText, so that text is read from where it was written.
    if (w->metaObject()->indexOfProperty("text") >= 0)
        return w->property("text").toString().toStdWString();
    return w->windowTitle().toStdWString();
}

int GetTextHeight(HWND window)
{
    QWidget* w = WidgetOf(window);
    EnsureWidgetApplication();
    const QFontMetrics metrics(w ? w->font() : QApplication::font());
    return metrics.height();
}

void SetFocus(HWND window)
{
    if (QWidget* w = WidgetOf(window))
        w->setFocus(Qt::OtherFocusReason);
}

bool HasFocus(HWND window)
{
    QWidget* w = WidgetOf(window);
    return w && w->hasFocus();
}

void ShowWindow(HWND window, bool show)
{
    if (QWidget* w = WidgetOf(window))
        w->setVisible(show);
}

bool IsWindowVisible(HWND window)
{
    QWidget* w = WidgetOf(window);
    // False also while an ancestor is hidden, even after ShowWindow(window, true).
    return w && w->isVisible();
}

void SendKeyDown(HWND window, int virtualKey) { SendKeyPress(window, virtualKey, std::wstring()); }

void SendKeyPress(HWND window, int virtualKey, const std::wstring& text)
{
    QWidget* w = WidgetOf(window);
    const int key = QtKeyFromVirtualKey(virtualKey);
    if (!w || !key)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ToQString(text));
    // Synchronous: the widget has handled the press on return, which is why the event can live on
    // the stack. No release follows.
    QCoreApplication::sendEvent(w, &press);
}

} // namespace platform
