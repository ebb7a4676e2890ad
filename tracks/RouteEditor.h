// The route editor: owns the route (a CTrack named "Current route") and builds it point by
// point on the map in one of three insert modes, with a one-step undo, reversal, the
// rubber-band preview of the next point and the distance left along the route.
#pragma once

#include "foundation/GeoPoint.h"
#include "tracks/Track.h"

#include <memory>

class IPainter;

class CRouteEditor {
public:
    // Insert modes (the texts of the route-edit menu).
    enum : int {
        modeOff = 0,
        modeNearestSegment = 1, // "Nearest segment (always)"
        modeBackwards = 2,      // "Backwards (nearest segment once)"
        modeForwards = 3,       // "Forwards (nearest segment once)"
    };
    static constexpr unsigned kTypeInsertPreview = 247;
    static constexpr const wchar_t* kRouteName = L"Current route";

    CRouteEditor();
    ~CRouteEditor();
    CRouteEditor(const CRouteEditor&) = delete;
    CRouteEditor& operator=(const CRouteEditor&) = delete;

    CTrack& GetRoute() { return *m_pRoute; }
    const CTrack& GetRoute() const { return *m_pRoute; }
    // A new empty route; the mode, the modified flag and the undo record stay.
    void Reset();
    int GetPointCount() const;

    int GetMode() const { return m_Mode; }
    // Modes 2 and 3 fix the insertion place once, at the leg nearest to p: the end cursor is
    // the insertion index (-1: after the last point), the start cursor the index before it.
    void SetMode(int mode, const GeoPoint& p);
    // The map point of the insert preview; true while a mode is on.
    bool SetCursor(const GeoPoint& p);
    GeoPoint GetCursor() const { return m_Cursor; }

    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) { m_bModified = modified; }

    // Inserts p by the mode and returns its index; -1 when nothing was inserted (no mode, or
    // a point that the route's filters drop at its end).
    int InsertPoint(const GeoPoint& p);
    // Inserts at the end cursor; with advance the next point goes after this one.
    int InsertAtCursor(const GeoPoint& p, bool advance);
    void AppendPoint(const GeoPoint& p);
    void ErasePoint(int index);
    bool CanUndo() const { return m_UndoOperation != undoNone; }
    void Undo();
    void Reverse();

    // The distance along the route from the position to its end (metres) and the next route
    // point; while not editing, the part already passed is painted as such. Returns the index
    // of the next point (-1 beyond the end).
    int GetRemainingDistance(const GeoPoint& position, double& distance, GeoPoint& nearest);
    void SelectWholeRoute();
    void SelectNothing();

    // The rubber band from the neighbour before the insertion place through p to the one after.
    void PaintInsertPreview(IPainter& painter, const GeoPoint& p);

private:
    enum : int { undoNone = 0, undoInserted = 1, undoErased = 2 };

    // The insertion index of the mode for p: -1 means after the last point.
    int InsertionIndex(const GeoPoint& p) const;

    std::unique_ptr<CTrack> m_pRoute;
    int m_Mode = modeOff;
    bool m_bModified = false;
    GeoPoint m_Cursor{0, 0};
    int m_UndoOperation = undoNone;
    int m_UndoIndex = -1;
    GeoPoint m_UndoPoint{0, 0};
};
