// Turns the presses, moves and releases of one pointer (a finger, a stylus, the left mouse
// button) into the gestures of a map: a tap, a hold and a drag. It knows nothing of where the
// events come from; the map widget feeds it touch and mouse events alike and runs the hold
// timer, so that a finger and a mouse behave the same.
#pragma once

#include "platform/gdi/GdiTypes.h"

namespace platform::window {

// A press may wander this many pixels (either way, on either axis) and still be a tap or a
// hold; a finger is never perfectly still.
constexpr int kDragThreshold = 8;
// A press held still this long is a hold (the stylus's right click).
constexpr int kHoldMs = 500;

class IGestureSink {
public:
    // Pressed and let go without moving: at the press point.
    virtual void OnGestureTap(gdi::Point point) = 0;
    // Pressed and held still for kHoldMs: at the press point. Nothing else follows the press.
    virtual void OnGestureHold(gdi::Point point) = 0;
    // The pointer moved by offset since the last report (the first report counts from the
    // press point). origin is where the press began.
    virtual void OnGestureDrag(gdi::Point origin, gdi::Point offset) = 0;

protected:
    ~IGestureSink() = default;
};

class CGestureRecognizer {
public:
    explicit CGestureRecognizer(IGestureSink& sink) : m_Sink(sink) {}

    // A new press; any gesture still running is forgotten. The caller starts the hold timer.
    void Press(gdi::Point point);
    void Move(gdi::Point point);
    // The end of the press: a tap when it never moved and was not held, the last step of a
    // drag when it was one.
    void Release(gdi::Point point);
    // The hold timer fired: a press still down and still in place becomes a hold.
    void HoldElapsed();
    // The pointer went away without a release (touch cancelled, a second finger): nothing
    // more comes of the press.
    void Cancel();

    bool IsDown() const { return m_State != State::Idle; }
    // Pressed, not yet moved and not yet held: the hold timer is wanted.
    bool WaitsForHold() const { return m_State == State::Pressed; }

private:
    enum class State { Idle, Pressed, Dragging, Held };
    void ReportDragTo(gdi::Point point);

    IGestureSink& m_Sink;
    State m_State = State::Idle;
    gdi::Point m_Press{};
    gdi::Point m_Last{};
};

} // namespace platform::window
