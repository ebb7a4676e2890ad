// Waypoints read from GPX files: position, name, elevation, the proximity radius and the
// OpenStreetMap tags of the program's extension elements.
#include "tracks/Waypoints.h"

#include "foundation/GlobalLock.h"
#include "tracks/GPXFile.h"
#include "tracks/GPXTrackReader.h"
#include "tracks/WaypointEditor.h"

#include <climits>
#include <cmath>

namespace {

// Truncated toward zero; beyond the range of int it stops at the limits.
int ElevationToAltitude(double elevation)
{
    // The negated comparison also catches NaN, which fails every ordered comparison and so returns
    // INT_MIN instead of reaching the cast, where it would be undefined. The margin of 1.0 lets
    // -2147483648.5 pass, as it truncates to INT_MIN.
    if (!(elevation > static_cast<double>(INT_MIN) - 1.0))
        return INT_MIN;
    if (!(elevation < static_cast<double>(INT_MAX) + 1.0))
        return INT_MAX;
    return static_cast<int>(std::trunc(elevation));
}

} // namespace

bool CWaypoints::ReadGpx(const std::wstring& path, std::list<CPoint>& points, bool& ownFile, std::wstring& reason)
{
    try {
        // Scanned, not held as a document: a file of a million waypoints costs the points.
        ownFile = ReadGpxWaypoints(path, [&points](const CGPXStreamWaypoint& wpt) {
            points.emplace_back(wpt.longitude, wpt.latitude, ElevationToAltitude(wpt.elevation), std::wstring());
            CPoint* point = &points.back();
            point->m_iRadius = wpt.radius;
            CPointEditor editor(point);
            if (wpt.named)
                point->SetName(wpt.name);
            for (const auto& [key, value] : wpt.tags) {
                CPointProp* tag = editor.AddTag();
                tag->SetName(key);
                tag->SetValue(value);
            }
        });
        return true;
    } catch (const CGPXFile::Error& error) {
        reason = error.m_Message;
    }
    points.clear();
    return false;
}

// Parses into a local list without the lock, which is held only to splice that list in or to clear
// the old one.
bool CWaypoints::LoadGpx(const std::wstring& path)
{
    std::list<CPoint> points;
    std::wstring reason;
    bool own = m_bOwnFile;
    const bool read = ReadGpx(path, points, own, reason);
    // Must be asked before the splice, which empties points. After a failed read it is false, so
    // MarkModified is not called.
    const bool added = !points.empty();
    {
        CGlobalLock lock;
        if (read) {
            m_Points.splice(m_Points.end(), points);
            m_bOwnFile = own;
        } else {
            m_Points.clear(); // the own-file flag stays as it was
        }
    }
    if (added)
        MarkModified();
    if (!read)
        ReportReadError(true, reason);
    return read;
}
