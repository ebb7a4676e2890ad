// TrackPlayer replays a recorded track as if a receiver delivered it. It is a painter: the
// track is painted into it, every point of a line becomes a fix for the application and the
// end of every line a loss of the fix, so a track needs no replay code of its own.
//
// It runs on the GPS thread without g_GlobalLock (the client's operations take the lock
// themselves). A replay that must end because the GPS thread is asked to stop is abandoned by
// AddPoint throwing the client pointer (type IGPSClient*), which the GPS thread catches around
// the painting.
#pragma once

#include "display/IPainter.h"
#include "gps/IGPSClient.h"

#include <atomic>
#include <functional>

class TrackPlayer : public IPainter {
public:
    // The pauses fix the replay speed: 20 points a second and a pause at every segment end.
    struct Timing {
        int fixPause = 50;      // milliseconds after every fix
        int segmentPause = 100; // after every loss of the fix
    };

    // client: receives the fixes (not owned). stop: the GPS thread's stop flag.
    // requestTrafficRefresh: asks the road traffic for fresh data at the end of every
    // segment; may be empty.
    TrackPlayer(IGPSClient* client, const std::atomic<bool>& stop, std::function<void()> requestTrafficRefresh = {});
    void SetTiming(const Timing& timing) { m_Timing = timing; }

    void StartPolygon(unsigned type, const wchar_t* label) override;
    void StartPolyline(unsigned type, const wchar_t* label) override;
    // A line ends: the fix is lost, traffic is asked to refresh, and the replay pauses.
    void FinishObject() override;
    // A fix at the point with time 0.0 (the application stamps it with the current time) and
    // HDOP 1.0, then the pause; throws the client pointer when the stop flag is set then.
    void AddPoint(const GeoPoint& point) override;
    bool IsRectVisible(const GeoRect& rect) override;
    void SetCenter(const GeoPoint& point, bool manual) override;
    void PaintPoint(unsigned type, const GeoPoint& point, const wchar_t* label) override;
    void ForceLabel() override;
    const GeoRect& GetViewRect(GeoRect& rect) override;

private:
    IGPSClient* m_pClient;
    const std::atomic<bool>& m_Stop;
    std::function<void()> m_RequestTrafficRefresh;
    Timing m_Timing;
};
