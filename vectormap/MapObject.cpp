/*
 * Finds label texts through the subdivision's TRE and LBL parts, and replays a line or area into a
 * painter as start, points and finish.
 */
#include "vectormap/MapObject.h"

#include "display/IPainter.h"
#include "vectormap/LBLSubfile.h"
#include "vectormap/TRESubfile.h"

const wchar_t* CMapPoint::GetLabel(const CTRESubdivision& sub) const
{
    CLBLSubfile* lbl = sub.tre ? sub.tre->GetLBL() : nullptr;
    if (!lbl)
        return nullptr;
    uint32_t offset = label & 0x3FFFFF;
    // A label of 0x400010 reads the POI record at 0x10, whose low 22 bits replace the offset.
    if (label & kPOIFlag)
        offset = lbl->GetPOILabelOffset(offset) & 0x3FFFFF;
    return offset ? lbl->GetLabel(offset) : nullptr;
}

const wchar_t* CMapObject::GetLabel() const
{
    if (labelOffset == 0 || !subdivision || !subdivision->tre)
        return nullptr;
    CLBLSubfile* lbl = subdivision->tre->GetLBL();
    return lbl ? lbl->GetLabel(labelOffset) : nullptr;
}

void CMapObject::Paint(IPainter& painter) const
{
    if (kind == kPolygon && type == kHiddenPolygon)
        return;
    // Tested before GetLabel, so an object out of view costs no label decoding.
    if (!painter.IsRectVisible(bbox))
        return;
    const wchar_t* label = GetLabel();
    if (kind == kPolygon)
        painter.StartPolygon(type, label);
    else
        painter.StartPolyline(type, label);
    for (const GeoPoint& p : points)
        painter.AddPoint(p);
    painter.FinishObject();
}
