// The drawing side of CTrack: polylines with the highlighted cursor range and the markers of
// the track competition, and the competition's cache of pass times that places them.
#include "tracks/Track.h"

#include "display/IPainter.h"
#include "foundation/Geodesy.h"
#include "tracks/TrackCompetition.h"

unsigned CTrack::GetOutsideType(unsigned type)
{
    switch (type) {
    case 255: return 250; // current track
    case 252: return 251; // loaded track
    case 248: return 249; // route while it is edited
    case 249: return 247; // route: the part already passed
    default: return type;
    }
}

void CTrack::Paint(IPainter& painter, unsigned type)
{
    const unsigned outside = GetOutsideType(type);
    const int start = m_StartCursor;
    const int end = m_EndCursor;
    auto inside = [start, end](int i) { return i >= start && (end == -1 || i <= end); };

    auto pass = m_PassTimes.begin();
    const uint64_t elapsed = m_CompetitionSeconds > 0 ? static_cast<uint64_t>(m_CompetitionSeconds) : 0;
    int i = 0;
    bool prev = inside(0);
    for (const CSegment& segment : m_Segments) {
        if (segment.empty())
            continue;
        painter.StartPolyline(inside(i) ? type : outside, nullptr);
        for (const CPoint& point : segment) {
            const bool in = inside(i);
            if (in && !prev) {
                // The range begins here: this point ends the outside part and starts the inside.
                painter.AddPoint(point.pt);
                painter.FinishObject();
                painter.StartPolyline(type, nullptr);
            }
            painter.AddPoint(point.pt);
            if (pass != m_PassTimes.end() && point.time >= *pass + elapsed) {
                painter.PaintPoint(CTrackCompetition::kTypeMarker, point.pt, nullptr);
                ++pass;
            }
            ++i;
            if (in && !inside(i)) {
                // The range ends after this point, which also starts the outside part.
                painter.FinishObject();
                painter.StartPolyline(outside, nullptr);
                painter.AddPoint(point.pt);
            }
            prev = in;
        }
        painter.FinishObject();
    }
}

void CTrack::UpdateCompetitionMarks(const GeoPoint& start, unsigned elapsedSeconds)
{
    const int elapsed = elapsedSeconds > static_cast<unsigned>(INT32_MAX) ? INT32_MAX : static_cast<int>(elapsedSeconds);
    if (start == m_CompetitionStart && elapsed >= m_CompetitionSeconds) {
        m_CompetitionSeconds = elapsed;
        return;
    }
    m_PassTimes.clear();
    m_CompetitionStart = start;
    m_CompetitionSeconds = elapsed;

    // A pass is a run of points inside the start zone; its time is that of the point closest
    // to the start (the later one on ties). Only a pass that leaves the zone again counts.
    bool inPass = false;
    int closest = 0;
    uint32_t closestTime = 0;
    for (const CSegment& segment : m_Segments) {
        for (const CPoint& point : segment) {
            const int d = GetFlatDistance(point.pt, start);
            if (d < CTrackCompetition::kZoneMetres) {
                if (!inPass || d <= closest) {
                    closest = d;
                    closestTime = point.time;
                }
                inPass = true;
            } else if (inPass) {
                m_PassTimes.push_back(closestTime);
                inPass = false;
            }
        }
    }
}
