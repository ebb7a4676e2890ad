/*
 * Measures the seconds since the receiver's closest pass of a start point. Start arms the state,
 * each Update moves it on with a new fix, and the getters and Paint read it. After Stop, Update
 * returns early and the last timing stays readable.
 */
#include "tracks/TrackCompetition.h"

#include "display/IPainter.h"
#include "foundation/Geodesy.h"

CTrackCompetition::CTrackCompetition() : m_pState(std::make_unique<CState>()) {}

CTrackCompetition::~CTrackCompetition() = default;

void CTrackCompetition::Start(const GeoPoint& start)
{
    m_pState->active = true;
    m_pState->inside = false;
    m_pState->timing = false;
    m_pState->start = start;
}

void CTrackCompetition::Stop()
{
    m_pState->active = false;
}

bool CTrackCompetition::IsActive() const
{
    return m_pState->active;
}

bool CTrackCompetition::IsTiming() const
{
    return m_pState->timing;
}

GeoPoint CTrackCompetition::GetStartPoint() const
{
    return m_pState->start;
}

int CTrackCompetition::GetElapsedSeconds() const
{
    return m_pState->elapsedSeconds;
}

void CTrackCompetition::Update(const GeoPoint& fix, unsigned tick)
{
    CState& s = *m_pState;
    if (!s.active)
        return;
    const int d = GetFlatDistance(fix, s.start);
    if (d < kZoneMetres) {
        if (!s.inside) {
            s.timing = true;
            s.closestDistance = d;
            s.startTick = tick;
            s.inside = true;
        } else if (d <= s.closestDistance) {
            // An equal distance counts too, so a receiver waiting at its closest spot keeps
            // restarting the timer.
            s.closestDistance = d;
            s.startTick = tick;
        }
    } else if (s.inside) {
        s.inside = false;
    }
    // The unsigned subtraction survives the wrap of the tick count, and the 500 rounds: 1499 ms
    // give 1, 1500 give 2.
    if (s.timing)
        s.elapsedSeconds = static_cast<int>((tick - s.startTick + 500u) / 1000u);
}

void CTrackCompetition::Paint(IPainter& painter)
{
    if (m_pState->active)
        painter.PaintPoint(kTypeStart, m_pState->start, nullptr);
}
