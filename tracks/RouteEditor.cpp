/*
 * Edits a route held in one CTrack, which is never null: the constructor, Reset() and Reverse()
 * each put a track in. SetMode() turns a mode into a pair of cursors in that track, and later
 * insertions and the preview read their place from them, except that the nearest-segment mode
 * searches anew for each point. Outside a mode the same cursors mark the highlighted part, so the
 * distance and selection methods write them only then.
 */
#include "tracks/RouteEditor.h"

#include "display/IPainter.h"

CRouteEditor::CRouteEditor() : m_pRoute(std::make_unique<CTrack>(kRouteName)) {}

CRouteEditor::~CRouteEditor() = default;

void CRouteEditor::Reset()
{
    // The old track is destroyed, so references taken from GetRoute() end here, as they do in
    // Reverse().
    m_pRoute = std::make_unique<CTrack>(kRouteName);
}

int CRouteEditor::GetPointCount() const
{
    return m_pRoute->GetPointCount();
}

void CRouteEditor::SetMode(int mode, const GeoPoint& p)
{
    m_Mode = mode;
    if (mode == modeBackwards || mode == modeForwards) {
        GeoPoint nearest;
        const int index = m_pRoute->FindNearestSegment(p, nearest);
        m_pRoute->SetEndCursor(index);
        // Index 3 gives the cursors 2 and 3, the two ends of the nearest leg; 0 and -1 have no
        // such pair and leave the start at -1.
        m_pRoute->SetStartCursor(index > 0 ? index - 1 : -1);
    } else {
        m_pRoute->SetStartCursor(-1);
        m_pRoute->SetEndCursor(-1);
    }
}

bool CRouteEditor::SetCursor(const GeoPoint& p)
{
    m_Cursor = p;
    return m_Mode != modeOff;
}

int CRouteEditor::InsertPoint(const GeoPoint& p)
{
    if (m_Mode == modeOff)
        return -1;
    m_bModified = true;
    const int before = m_pRoute->GetPointCount();
    int index = -1;
    switch (m_Mode) {
    case modeNearestSegment: {
        GeoPoint nearest;
        index = m_pRoute->InsertPoint(m_pRoute->FindNearestSegment(p, nearest), p);
        break;
    }
    case modeBackwards:
        // The end cursor stays, so each point lands before the one placed last: with 3, the second
        // point also goes to 3 and pushes the first to 4.
        index = m_pRoute->InsertPoint(m_pRoute->GetEndCursor(), p);
        break;
    case modeForwards:
        index = InsertAtCursor(p, true);
        break;
    default:
        return -1;
    }
    // A point appended on top of the last one is dropped by the route's filters; the undo
    // record must not then name the last point, or undo would erase a point the user placed.
    if (m_pRoute->GetPointCount() == before)
        return -1;
    m_UndoOperation = undoInserted;
    m_UndoIndex = index;
    return index;
}

int CRouteEditor::InsertAtCursor(const GeoPoint& p, bool advance)
{
    const int before = m_pRoute->GetPointCount();
    const int end = m_pRoute->GetEndCursor();
    const int index = m_pRoute->InsertPoint(end, p);
    // The track answers an append with its last index even when its filters dropped the point, so
    // only the count tells.
    if (m_pRoute->GetPointCount() == before)
        return -1;
    // Cursors 2 and 3 become 3 and 4, behind the new point; an end of -1 already means append and
    // must stay.
    if (advance && end != -1) {
        m_pRoute->SetStartCursor(m_pRoute->GetStartCursor() + 1);
        m_pRoute->SetEndCursor(end + 1);
    }
    return index;
}

void CRouteEditor::AppendPoint(const GeoPoint& p)
{
    m_bModified = true;
    m_pRoute->AddPoint(p, 0.0, 1.0);
}

void CRouteEditor::ErasePoint(int index)
{
    const GeoPoint removed = m_pRoute->RemovePoint(index);
    m_bModified = true;
    if (!(removed == GeoPoint{0, 0})) {
        m_UndoOperation = undoErased;
        m_UndoIndex = index;
        m_UndoPoint = removed;
    }
}

// An erased last point has an index equal to the count by now, and InsertPoint appends it again.
// The record is cleared, so a second call does nothing.
void CRouteEditor::Undo()
{
    if (m_UndoOperation == undoInserted)
        m_pRoute->RemovePoint(m_UndoIndex);
    else if (m_UndoOperation == undoErased)
        m_pRoute->InsertPoint(m_UndoIndex, m_UndoPoint);
    m_UndoOperation = undoNone;
}

void CRouteEditor::Reverse()
{
    auto reversed = std::make_unique<CTrack>(kRouteName);
    m_pRoute->CopyPointsReversedTo(*reversed);
    m_pRoute = std::move(reversed);
    m_bModified = true;
}

int CRouteEditor::GetRemainingDistance(const GeoPoint& position, double& distance, GeoPoint& nearest)
{
    const int index = m_pRoute->GetDistanceToEnd(position, distance, nearest);
    if (m_Mode == modeOff) {
        m_pRoute->SetStartCursor(index);
        m_pRoute->SetEndCursor(-1);
    }
    return index;
}

void CRouteEditor::SelectWholeRoute()
{
    if (m_Mode != modeOff)
        return;
    m_pRoute->SetStartCursor(-1);
    m_pRoute->SetEndCursor(-1);
}

void CRouteEditor::SelectNothing()
{
    if (m_Mode != modeOff)
        return;
    // With both at 0 no leg satisfies 0 < i <= 0, so none is in the range.
    m_pRoute->SetStartCursor(0);
    m_pRoute->SetEndCursor(0);
}

int CRouteEditor::InsertionIndex(const GeoPoint& p) const
{
    int b;
    if (m_Mode == modeNearestSegment) {
        GeoPoint nearest;
        b = m_pRoute->FindNearestSegment(p, nearest);
    } else {
        b = m_pRoute->GetEndCursor();
    }
    // A cursor left past the end by an erase or an undo inserts at the end, as InsertPoint does.
    return b >= m_pRoute->GetPointCount() ? -1 : b;
}

// With b at 2 the line is point 1, p, point 2; with 0 it is p, point 0; with -1 the last point, p;
// on an empty route p alone.
void CRouteEditor::PaintInsertPreview(IPainter& painter, const GeoPoint& p)
{
    const int b = InsertionIndex(p);
    const int count = m_pRoute->GetPointCount();
    painter.StartPolyline(kTypeInsertPreview, nullptr);
    if (b > 0)
        painter.AddPoint(m_pRoute->GetPoint(b - 1));
    else if (b == -1 && count > 0)
        painter.AddPoint(m_pRoute->GetPoint(count - 1));
    painter.AddPoint(p);
    if (b >= 0)
        painter.AddPoint(m_pRoute->GetPoint(b));
    painter.FinishObject();
}
