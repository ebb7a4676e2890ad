// CObjectFinder: a painter that draws nothing but measures. Painting the maps into it
// finds, over everything painted, the nearest point object, the nearest line, or an area
// that holds the target point; it names what lies under the cursor or a tap.
#pragma once

#include "display/IPainter.h"
#include "foundation/GeoPoint.h"

#include <string>

class CObjectFinder : public IPainter {
public:
    struct Result {
        std::wstring label;
        GeoPoint point; // set by point objects only
        int type = 0;
        bool found = false;
    };

    // real: the map view, which answers the visibility questions. maxDistance in metres:
    // nothing farther is reported (areas report by containment alone).
    CObjectFinder(IPainter* real, const GeoPoint& target, double maxDistance);
    // A search of the maps around the target alone, whatever a view shows: the objects whose
    // boxes meet the area are the ones it sees (SearchAreaAround gives one that holds every
    // point within maxDistance).
    CObjectFinder(const GeoRect& area, const GeoPoint& target, double maxDistance);

    // From now on the finder sees only what meets the search area of its target and distance,
    // besides what the real painter shows: the walk through the maps skips subdivisions that
    // cannot hold an answer. Called once the maps to search are chosen, which stays a matter
    // of the view alone.
    void NarrowToTarget();

    // A rectangle that holds every point within that many metres of the target, in the flat
    // measure of GetFlatDistance, with room to spare for its rounding.
    static GeoRect SearchAreaAround(const GeoPoint& target, double metres);

    void StartPolygon(unsigned type, const wchar_t* label) override;
    void StartPolyline(unsigned type, const wchar_t* label) override;
    void FinishObject() override;
    void AddPoint(const GeoPoint& point) override;
    bool IsRectVisible(const GeoRect& rect) override;
    void SetCenter(const GeoPoint& point, bool manual) override;
    void PaintPoint(unsigned type, const GeoPoint& point, const wchar_t* label) override;
    void ForceLabel() override;
    const GeoRect& GetViewRect(GeoRect& rect) override;
    bool PrunesByHeldBounds() const override { return true; }

    Result GetResult() const { return m_Result; }

private:
    void AddPolygonPoint(const GeoPoint& q);

    IPainter* m_pReal;
    bool m_bHasArea = false;
    GeoRect m_Area;
    GeoPoint m_Target;
    double m_MaxDistance;
    double m_BestDistance;
    Result m_Result;

    bool m_bPolyline = false;
    bool m_bFirstSeen = false;
    double m_CurrentDistance = 0;
    GeoPoint m_Previous;
    bool m_bPolygon = false;
    bool m_bParity = false;
    bool m_bOnEdge = false;
    int m_LastSide = 0;
    // The ring left the target's latitude west of the target before any side was known (it
    // starts on that latitude): counted when the closing edge tells the side it came from.
    bool m_bPendingLeave = false;
    int m_PendingSide = 0;
    GeoPoint m_First;
    int m_Type = 0;
    std::wstring m_Label;
};

// Metres from t to the segment from a to b (to the nearer end beyond either end).
double PointToSegmentDistance(const GeoPoint& t, const GeoPoint& a, const GeoPoint& b);
