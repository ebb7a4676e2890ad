/*
 * Turns painter calls into client calls on the calling thread: a point becomes a fix, a finished
 * object a loss of it, both paced by sleeping, while the remaining callbacks have no effect.
 */
#include "gps/TrackPlayer.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

void Pause(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

TrackPlayer::TrackPlayer(IGPSClient* client, const std::atomic<bool>& stop, std::function<void()> requestTrafficRefresh)
    : m_pClient(client), m_Stop(stop), m_RequestTrafficRefresh(std::move(requestTrafficRefresh))
{
}

void TrackPlayer::StartPolygon(unsigned, const wchar_t*) {}

void TrackPlayer::StartPolyline(unsigned, const wchar_t*) {}

void TrackPlayer::FinishObject()
{
    if (m_pClient)
        m_pClient->NoFix();
    if (m_RequestTrafficRefresh)
        m_RequestTrafficRefresh();
    Pause(m_Timing.segmentPause);
}

void TrackPlayer::AddPoint(const GeoPoint& point)
{
    if (m_pClient)
        m_pClient->Fix(point, 0.0, 1.0);
    Pause(m_Timing.fixPause);
    // Tested after the sleep, so a stop set meanwhile ends the replay before the next point;
    // FinishObject does not test it.
    if (m_Stop.load())
        throw m_pClient;
}

bool TrackPlayer::IsRectVisible(const GeoRect&)
{
    // Claiming visibility keeps a caller that skips hidden parts from leaving out points.
    return true;
}

void TrackPlayer::SetCenter(const GeoPoint&, bool) {}

void TrackPlayer::PaintPoint(unsigned, const GeoPoint&, const wchar_t*) {}

void TrackPlayer::ForceLabel() {}

const GeoRect& TrackPlayer::GetViewRect(GeoRect& rect)
{
    return rect;
}
