#include "platform/window/PointerInput.h"

#include "platform/window/MainWindow.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace platform::window {

namespace {

gdi::Point ToPoint(const QPointF& p)
{
    const QPoint q = p.toPoint();
    return gdi::Point{q.x(), q.y()};
}

// One notch of an ordinary mouse wheel, in eighths of a degree.
constexpr int kWheelStep = 120;

} // namespace

CPointerInput::CPointerInput(QWidget& widget, IWindowHandler& handler, std::function<bool()> alive)
    : QObject(&widget), m_Handler(handler), m_Alive(std::move(alive)), m_Gestures(*this)
{
    widget.setAttribute(Qt::WA_AcceptTouchEvents);
    m_HoldTimer.setSingleShot(true);
    m_HoldTimer.setInterval(kHoldMs);
    QObject::connect(&m_HoldTimer, &QTimer::timeout, this, [this] { m_Gestures.HoldElapsed(); });
    widget.installEventFilter(this);
}

bool CPointerInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return OnMouse(static_cast<QMouseEvent&>(*event));
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return OnTouch(static_cast<QTouchEvent&>(*event));
    case QEvent::Wheel:
        OnWheel(static_cast<QWheelEvent&>(*event));
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu) {
            if (m_Alive())
                m_Handler.OnContextMenuKey();
            return true;
        }
        return false;
    case QEvent::ContextMenu: {
        // The right button is handled as a button (on its release), the menu key as a key; a
        // request from anywhere else (an accessibility tool, a keyboard shortcut of the
        // desktop) is a hold where it points, or the key's when it names no point.
        auto& menu = static_cast<QContextMenuEvent&>(*event);
        if (menu.reason() != QContextMenuEvent::Mouse && m_Alive()) {
            if (menu.reason() == QContextMenuEvent::Keyboard)
                m_Handler.OnContextMenuKey();
            else
                m_Handler.OnPointerHold(ToSurface(gdi::Point{menu.pos().x(), menu.pos().y()}));
        }
        return true;
    }
    case QEvent::Hide:
        // A hidden widget gets no release: the press it had is over.
        StopHoldTimer();
        m_Gestures.Cancel();
        m_bTouching = false;
        m_bRightPressed = false;
        m_TouchId = -1;
        return false;
    default:
        return false;
    }
}

bool CPointerInput::OnMouse(QMouseEvent& event)
{
    // A touch the system also turned into mouse events: the touch is the gesture.
    if (m_bTouching && event.source() != Qt::MouseEventNotSynthesized)
        return true;
    const gdi::Point at = ToPoint(event.position());
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (event.button() == Qt::LeftButton) {
            m_DragAt = gdi::Point{0, 0};
            m_Gestures.Press(at);
            StartHoldTimer();
        } else if (event.button() == Qt::RightButton) {
            // The right button is a hold of its own; a left press still down is forgotten.
            StopHoldTimer();
            m_Gestures.Cancel();
            m_bRightPressed = true;
        }
        return true;
    case QEvent::MouseMove:
        if (event.buttons() & Qt::LeftButton) {
            m_Gestures.Move(at);
            if (!m_Gestures.WaitsForHold())
                StopHoldTimer();
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (event.button() == Qt::LeftButton) {
            StopHoldTimer();
            if (m_Gestures.IsDown())
                m_Gestures.Release(at);
        } else if (event.button() == Qt::RightButton && m_bRightPressed) {
            // On the release, as a desktop opens its context menus: the pop-up that opens
            // does not receive the button's release as a choice.
            m_bRightPressed = false;
            OnGestureHold(at);
        }
        return true;
    default:
        return false;
    }
}

bool CPointerInput::OnTouch(QTouchEvent& event)
{
    event.accept();
    const QList<QEventPoint>& points = event.points();
    if (event.type() == QEvent::TouchCancel) {
        StopHoldTimer();
        m_Gestures.Cancel();
        m_bTouching = false;
        m_TouchId = -1;
        return true;
    }
    if (event.type() == QEvent::TouchBegin) {
        m_bTouching = true;
        m_TouchId = -1;
        if (points.size() != 1) {
            // Two fingers at once are no gesture of a map.
            m_Gestures.Cancel();
            return true;
        }
        m_TouchId = points.front().id();
        m_DragAt = gdi::Point{0, 0};
        m_Gestures.Press(ToPoint(points.front().position()));
        StartHoldTimer();
        return true;
    }
    const QEventPoint* ours = nullptr;
    bool others = false;
    for (const QEventPoint& p : points) {
        if (p.id() == m_TouchId)
            ours = &p;
        else if (p.state() == QEventPoint::Pressed)
            others = true;
    }
    if (others) {
        // A second finger came down: the gesture of the first one ends here.
        StopHoldTimer();
        m_Gestures.Cancel();
        m_TouchId = -1;
    }
    if (ours) {
        const gdi::Point at = ToPoint(ours->position());
        if (ours->state() == QEventPoint::Released || event.type() == QEvent::TouchEnd) {
            StopHoldTimer();
            if (m_Gestures.IsDown())
                m_Gestures.Release(at);
            m_TouchId = -1;
        } else {
            m_Gestures.Move(at);
            if (!m_Gestures.WaitsForHold())
                StopHoldTimer();
        }
    }
    if (event.type() == QEvent::TouchEnd) {
        m_bTouching = false;
        m_TouchId = -1;
    }
    return true;
}

void CPointerInput::OnWheel(QWheelEvent& event)
{
    // A vertical wheel (or a touchpad's two-finger swipe) zooms; sideways it does nothing.
    m_WheelRest += event.angleDelta().y();
    const int steps = m_WheelRest / kWheelStep;
    m_WheelRest -= steps * kWheelStep;
    if (steps != 0 && m_Alive())
        m_Handler.OnPointerWheel(ToSurface(ToPoint(event.position())), steps);
    event.accept();
}

void CPointerInput::StartHoldTimer()
{
    m_HoldTimer.start();
}

void CPointerInput::StopHoldTimer()
{
    m_HoldTimer.stop();
}

gdi::Point CPointerInput::ToSurface(gdi::Point point) const
{
    // The gestures are recognised in the widget's pixels (their thresholds are distances a
    // finger moves); the handler gets the surface's, which are the screen's device pixels.
    const double ratio = static_cast<const QWidget*>(parent())->devicePixelRatioF();
    if (!(ratio > 0) || ratio == 1.0)
        return point;
    return gdi::Point{static_cast<int>(std::lround(point.x * ratio)), static_cast<int>(std::lround(point.y * ratio))};
}

void CPointerInput::OnGestureTap(gdi::Point point)
{
    if (m_Alive())
        m_Handler.OnPointerTap(ToSurface(point));
}

void CPointerInput::OnGestureHold(gdi::Point point)
{
    if (m_Alive())
        m_Handler.OnPointerHold(ToSurface(point));
}

void CPointerInput::OnGestureDrag(gdi::Point origin, gdi::Point offset)
{
    if (!m_Alive())
        return;
    // Each offset in surface pixels is what the finger's way in them grew by, so that the
    // rounding of one step is made up by the next.
    const gdi::Point reached = ToSurface(gdi::Point{m_DragAt.x + offset.x, m_DragAt.y + offset.y});
    const gdi::Point before = ToSurface(m_DragAt);
    m_DragAt = gdi::Point{m_DragAt.x + offset.x, m_DragAt.y + offset.y};
    m_Handler.OnPointerDrag(ToSurface(origin), gdi::Point{reached.x - before.x, reached.y - before.y});
}

} // namespace platform::window
