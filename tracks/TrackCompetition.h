// The track competition: the receiver races the recorded tracks from a start point picked on
// the map. Passing within 50 m of it starts a timer; every track then shows where it was that
// many seconds after its own passes through the same zone (CTrack::Paint draws those markers).
#pragma once

#include "foundation/GeoPoint.h"

#include <memory>

class IPainter;

class CTrackCompetition {
public:
    static constexpr unsigned kTypeStart = 65538;
    static constexpr unsigned kTypeMarker = 65539;
    // The radius of the start zone in whole metres; a distance below it is inside.
    static constexpr int kZoneMetres = 50;

    CTrackCompetition();
    ~CTrackCompetition();
    CTrackCompetition(const CTrackCompetition&) = delete;
    CTrackCompetition& operator=(const CTrackCompetition&) = delete;

    // A new competition: the timer waits for the first entry into the zone.
    void Start(const GeoPoint& start);
    // The start marker goes; the timing stays, so the markers keep their last places.
    void Stop();
    bool IsActive() const;
    bool IsTiming() const;
    GeoPoint GetStartPoint() const;
    int GetElapsedSeconds() const;

    // Every fix, with the millisecond tick count (wrapping at 2^32). The timer restarts at
    // each entry into the zone and at every closer approach during one stay in it.
    void Update(const GeoPoint& fix, unsigned tick);
    // The start marker while a competition runs.
    void Paint(IPainter& painter);

private:
    struct CState {
        bool active = false;
        bool inside = false;
        bool timing = false;
        int closestDistance = 0;
        unsigned startTick = 0;
        int elapsedSeconds = 0;
        GeoPoint start{0, 0};
    };
    std::unique_ptr<CState> m_pState;
};
