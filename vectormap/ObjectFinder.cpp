#include "vectormap/ObjectFinder.h"

#include "foundation/Geodesy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

double PointToSegmentDistance(const GeoPoint& t, const GeoPoint& a, const GeoPoint& b)
{
    // Everything in one flat measure, that of GetFlatDistance (its cosine, here at the middle
    // latitude of the segment) but without its whole metres: which part of the segment is
    // nearest follows from where the target projects onto it, and the distance to an end is
    // measured in the same units as the height over the segment. Decided from three rounded
    // sides, a target beyond the end of a short segment far off would be measured to the
    // infinite line through it, and a thin triangle along a long straight road would have no
    // height at all.
    constexpr double kMetresPerUnit = 39062.0 / (1 << 20);
    const double cosine = CosPercent(static_cast<int>((static_cast<int64_t>(a.lat) + b.lat) / 2)) / 100.0;
    const double bx = (static_cast<double>(b.lon) - a.lon) * cosine, by = static_cast<double>(b.lat) - a.lat;
    const double tx = (static_cast<double>(t.lon) - a.lon) * cosine, ty = static_cast<double>(t.lat) - a.lat;
    const double squared = bx * bx + by * by;
    const double along = tx * bx + ty * by; // the projection parameter times squared
    if (squared == 0 || along <= 0)
        return std::hypot(tx, ty) * kMetresPerUnit;
    if (along >= squared)
        return std::hypot(tx - bx, ty - by) * kMetresPerUnit;
    return std::abs(bx * ty - by * tx) / std::sqrt(squared) * kMetresPerUnit;
}

CObjectFinder::CObjectFinder(IPainter* real, const GeoPoint& target, double maxDistance)
    : m_pReal(real), m_Target(target), m_MaxDistance(maxDistance), m_BestDistance(maxDistance)
{
}

CObjectFinder::CObjectFinder(const GeoRect& area, const GeoPoint& target, double maxDistance)
    : m_pReal(nullptr), m_bHasArea(true), m_Area(area), m_Target(target), m_MaxDistance(maxDistance),
      m_BestDistance(maxDistance)
{
}

void CObjectFinder::NarrowToTarget()
{
    m_Area = SearchAreaAround(m_Target, m_MaxDistance);
    m_bHasArea = true;
}

GeoRect CObjectFinder::SearchAreaAround(const GeoPoint& target, double metres)
{
    // Twice the distance: the flat measure truncates the cosine and every step of its square
    // root, so it may find a point somewhat nearer than a plain conversion of the distance
    // would put it. And 50 m more to spare. (The walk through the maps prunes a search by
    // bounds that hold the objects as decoded, not by the stored bounds that real maps'
    // objects overreach.)
    constexpr double kUnitsPerMetre = static_cast<double>(1 << 20) / 39062.0;
    const double half = (std::max(metres, 0.0) * 2 + 50) * kUnitsPerMetre;
    // The measure takes the cosine at the middle latitude of its two points: the smallest one
    // is at the area's edge nearer the pole. Where the table's cosine is 0 there, longitude
    // does not count at all, and every longitude is near.
    const double poleward = std::abs(static_cast<double>(target.lat)) + half;
    const int cosine = poleward >= 0x10000000 ? 0 : CosPercent(static_cast<int>(poleward));
    const double halfLon = cosine > 0 ? half * 100 / cosine : 1e12;
    auto clamp = [](double v) {
        return static_cast<int32_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                               static_cast<double>(std::numeric_limits<int32_t>::max())));
    };
    return GeoRect(clamp(target.lon - halfLon), clamp(target.lat - half), clamp(target.lon + halfLon),
                   clamp(target.lat + half));
}

void CObjectFinder::StartPolygon(unsigned type, const wchar_t* label)
{
    m_bPolyline = false;
    m_bPolygon = false;
    // Background areas cover whole maps: they never name what is under a point.
    if (type == 0x4B || type == 0x4A)
        return;
    m_Type = static_cast<int>(type);
    m_Label = label ? label : L"";
    m_bPolygon = true;
    m_bFirstSeen = false;
    m_bParity = false;
    m_bOnEdge = false;
    m_LastSide = 0;
    m_bPendingLeave = false;
}

void CObjectFinder::StartPolyline(unsigned type, const wchar_t* label)
{
    m_bPolygon = false;
    m_Type = static_cast<int>(type);
    m_Label = label ? label : L"";
    m_CurrentDistance = 40000000.0;
    m_bPolyline = true;
    m_bFirstSeen = false;
}

void CObjectFinder::AddPoint(const GeoPoint& q)
{
    if (m_bPolyline) {
        if (m_bFirstSeen) {
            const double d = PointToSegmentDistance(m_Target, m_Previous, q);
            if (d < m_CurrentDistance)
                m_CurrentDistance = d;
        }
        m_Previous = q;
        m_bFirstSeen = true;
    } else if (m_bPolygon) {
        AddPolygonPoint(q);
    }
}

void CObjectFinder::AddPolygonPoint(const GeoPoint& q)
{
    if (!m_bFirstSeen) {
        m_First = q;
        m_Previous = q;
        m_bFirstSeen = true;
        return;
    }
    const GeoPoint& p = m_Previous;
    const std::int64_t dy1 = static_cast<std::int64_t>(p.lat) - m_Target.lat;
    const std::int64_t dy2 = static_cast<std::int64_t>(q.lat) - m_Target.lat;
    const std::int64_t dx1 = static_cast<std::int64_t>(p.lon) - m_Target.lon;
    const std::int64_t dx2 = static_cast<std::int64_t>(q.lon) - m_Target.lon;
    const int s2 = dy2 < 0 ? -1 : 1;
    if (dy1 == 0 && dy2 == 0) {
        // The edge lies on the target's latitude: on it unless both ends are on one side.
        const bool sameSide = dx1 != 0 && dx2 != 0 && ((dx1 < 0) == (dx2 < 0));
        if (!sameSide)
            m_bOnEdge = true;
    } else if (dy1 == 0) {
        // The ring leaves the target's latitude at P. Crossings are counted to the west of
        // the target (as the cross product below counts them), so a vertex to the east
        // does not count, and one on the target is on the outline.
        if (dx1 == 0) {
            m_bOnEdge = true;
        } else if (dx1 < 0 && m_LastSide == 0) {
            m_bPendingLeave = true;
            m_PendingSide = s2;
        } else if (dx1 < 0 && s2 * m_LastSide < 0) {
            m_bParity = !m_bParity;
        }
    } else if (dy2 == 0) {
        m_LastSide = dy1 < 0 ? -1 : 1;
        if (dx2 == 0)
            m_bOnEdge = true;
    } else if (s2 * (dy1 < 0 ? -1 : 1) < 0) {
        // The edge crosses the target's latitude; the sign of the cross product says on which
        // side of the target. Each difference takes up to 33 bits, so the products are made
        // in 128 bits: reduced coordinates would put a vertex within some metres of the
        // latitude on the edge, and a target far from it inside.
        const __int128 cross = static_cast<__int128>(dy1) * dx2 - static_cast<__int128>(dy2) * dx1;
        const __int128 t = dy2 < 0 ? -cross : cross;
        if (t == 0)
            m_bOnEdge = true;
        else if (t > 0)
            m_bParity = !m_bParity;
    }
    m_Previous = q;
}

void CObjectFinder::FinishObject()
{
    if (m_bPolyline) {
        if (m_CurrentDistance < m_BestDistance) {
            m_Result.label = m_Label;
            m_Result.type = m_Type;
            m_BestDistance = m_CurrentDistance;
            m_Result.found = true;
        }
        m_bPolyline = false;
    } else if (m_bPolygon) {
        if (m_bFirstSeen)
            AddPolygonPoint(m_First); // closes the ring
        if (m_bPendingLeave && m_PendingSide * m_LastSide < 0)
            m_bParity = !m_bParity;
        if (m_bParity || m_bOnEdge) {
            m_Result.label = m_Label;
            m_Result.type = m_Type;
            m_Result.found = true;
        }
        m_bPolygon = false;
    }
}

bool CObjectFinder::IsRectVisible(const GeoRect& rect)
{
    if (m_bHasArea && !m_Area.Intersects(rect))
        return false;
    return m_pReal ? m_pReal->IsRectVisible(rect) : true;
}

void CObjectFinder::SetCenter(const GeoPoint&, bool) {}

void CObjectFinder::PaintPoint(unsigned type, const GeoPoint& point, const wchar_t* label)
{
    const double d = GetFlatDistance(point, m_Target);
    if (d < m_BestDistance) {
        m_Result.label = label ? label : L"";
        m_Result.point = point;
        m_Result.type = static_cast<int>(type);
        m_Result.found = true;
        m_BestDistance = d;
    }
}

void CObjectFinder::ForceLabel() {}

const GeoRect& CObjectFinder::GetViewRect(GeoRect& rect)
{
    if (m_pReal)
        return m_pReal->GetViewRect(rect);
    if (m_bHasArea)
        return rect = m_Area;
    rect = GeoRect(-0x20000000, -0x10000000, 0x20000000, 0x10000000);
    return rect;
}
