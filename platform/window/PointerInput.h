// The map widget's pointer: touch events and mouse events go through one gesture recogniser
// and reach the window's handler as taps, holds, drags and wheel steps at client points of the
// map surface (the screen's device pixels). The right mouse button and the context-menu key stand for a hold. Only the
// main window's code uses this header.
#pragma once

#include "platform/window/GestureRecognizer.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;
class QMouseEvent;
class QTouchEvent;
class QWheelEvent;

namespace platform::window {

class IWindowHandler;

class CPointerInput final : public QObject, private IGestureSink {
public:
    // Watches the widget's events (and dies with it); the gestures go to the handler while
    // alive() is true.
    CPointerInput(QWidget& widget, IWindowHandler& handler, std::function<bool()> alive);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnMouse(QMouseEvent& event);
    bool OnTouch(QTouchEvent& event);
    void OnWheel(QWheelEvent& event);
    void StartHoldTimer();
    void StopHoldTimer();

    gdi::Point ToSurface(gdi::Point point) const;
    void OnGestureTap(gdi::Point point) override;
    void OnGestureHold(gdi::Point point) override;
    void OnGestureDrag(gdi::Point origin, gdi::Point offset) override;

    IWindowHandler& m_Handler;
    std::function<bool()> m_Alive;
    CGestureRecognizer m_Gestures;
    QTimer m_HoldTimer;
    // The finger that the gesture follows; others end it.
    int m_TouchId = -1;
    bool m_bTouching = false;
    // The right button went down in the widget: its release is a hold.
    bool m_bRightPressed = false;
    // How far the drag under way has moved in the widget's pixels.
    gdi::Point m_DragAt{0, 0};
    // Wheel angle not yet a whole step (touchpads send small parts of one).
    int m_WheelRest = 0;
};

} // namespace platform::window
