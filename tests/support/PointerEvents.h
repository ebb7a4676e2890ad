// Synthetic touch, mouse and wheel events for the map widget of a main window, as a finger,
// a stylus or a mouse would send them. Touch goes through Qt's window-system path (QtTest),
// mouse and wheel events straight to the widget.
#pragma once

#include "platform/controls/QtWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <vector>

namespace pointer_test {

inline void PumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The map widget of the main window behind the handle.
inline QWidget* MapWidget(platform::HWND mainWindow)
{
    QWidget* top = platform::WidgetOf(mainWindow);
    return top ? top->findChild<QWidget*>("map") : nullptr;
}

inline QPointingDevice* TouchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

inline void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void SendWheel(QWidget* widget, QPoint at, int angle)
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

inline void RightClick(QWidget* widget, QPoint at)
{
    SendMouse(widget, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, at);
    SendMouse(widget, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, at);
}

// One step of a scripted press: down at a point, on to a point, a pause of x milliseconds
// (events run meanwhile), or up where the pointer is.
struct Step {
    enum Kind { Down, To, Wait, Up } kind;
    int x = 0, y = 0;
};

enum class Pointer { Touch, Mouse };

inline const char* NameOf(Pointer pointer) { return pointer == Pointer::Touch ? "touch" : "mouse"; }

// Plays the steps with a finger or with the left mouse button.
inline void Play(QWidget* widget, Pointer pointer, const std::vector<Step>& steps)
{
    QPoint at;
    for (const Step& s : steps) {
        if (s.kind == Step::Down || s.kind == Step::To)
            at = QPoint(s.x, s.y);
        if (s.kind == Step::Wait) {
            PumpFor(s.x);
            continue;
        }
        if (pointer == Pointer::Touch) {
            auto touch = QTest::touchEvent(widget, TouchScreen());
            if (s.kind == Step::Down)
                touch.press(0, at, widget);
            else if (s.kind == Step::To)
                touch.move(0, at, widget);
            else
                touch.release(0, at, widget);
        } else if (s.kind == Step::Down) {
            SendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
        } else if (s.kind == Step::To) {
            SendMouse(widget, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at);
        } else {
            SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
        }
    }
}

} // namespace pointer_test
