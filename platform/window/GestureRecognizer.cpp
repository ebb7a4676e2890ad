/*
 * A small state machine: a press is followed until it turns into one gesture, which goes to the
 * sink. Leaving the pressed state rules out the tap and the hold, so one press never gives both.
 */
#include "platform/window/GestureRecognizer.h"

#include <cstdlib>

namespace platform::window {

void CGestureRecognizer::Press(gdi::Point point)
{
    m_State = State::Pressed;
    m_Press = point;
    m_Last = point;
}

void CGestureRecognizer::Move(gdi::Point point)
{
    switch (m_State) {
    case State::Pressed:
        // The comparison is strict: from x = 100, a move to 108 changes nothing, while 109 starts
        // a drag whose first offset is 9.
        if (std::abs(point.x - m_Press.x) > kDragThreshold || std::abs(point.y - m_Press.y) > kDragThreshold) {
            m_State = State::Dragging;
            // The map follows the whole way from the press, not just beyond the threshold.
            ReportDragTo(point);
        }
        break;
    case State::Dragging:
        ReportDragTo(point);
        break;
    case State::Idle:
    case State::Held:
        break;
    }
}

void CGestureRecognizer::Release(gdi::Point point)
{
    const State state = m_State;
    // Reset before the sink is called, so that it already finds the pointer up.
    m_State = State::Idle;
    if (state == State::Pressed) {
        m_Sink.OnGestureTap(m_Press);
    } else if (state == State::Dragging) {
        ReportDragTo(point); // the last step, up to where the pointer was let go
    }
}

void CGestureRecognizer::HoldElapsed()
{
    // A timer that fires late, after a drag, release or cancel, does nothing.
    if (m_State != State::Pressed)
        return;
    m_State = State::Held;
    m_Sink.OnGestureHold(m_Press);
}

void CGestureRecognizer::Cancel()
{
    m_State = State::Idle;
}

void CGestureRecognizer::ReportDragTo(gdi::Point point)
{
    const gdi::Point offset{point.x - m_Last.x, point.y - m_Last.y};
    m_Last = point;
    if (offset.x != 0 || offset.y != 0)
        m_Sink.OnGestureDrag(m_Press, offset);
}

} // namespace platform::window
