// IPainter: how every drawer hands map objects to a painter. An area or a line is
// StartPolygon or StartPolyline, any number of AddPoint, optionally ForceLabel, then
// FinishObject; a point object is one PaintPoint between objects. Labels are borrowed
// and must stay valid until FinishObject (or PaintPoint) returns. The same calls drive
// the screen painter, the object finder and the track player.
#pragma once

#include "foundation/GeoPoint.h"

class IPainter {
public:
    virtual void StartPolygon(unsigned type, const wchar_t* label) = 0;
    virtual void StartPolyline(unsigned type, const wchar_t* label) = 0;
    virtual void FinishObject() = 0;
    virtual void AddPoint(const GeoPoint& point) = 0;
    virtual bool IsRectVisible(const GeoRect& rect) = 0;
    // manual: the user moved the map (as opposed to following the GPS position).
    virtual void SetCenter(const GeoPoint& point, bool manual) = 0;
    virtual void PaintPoint(unsigned type, const GeoPoint& point, const wchar_t* label) = 0;
    virtual void ForceLabel() = 0;
    virtual const GeoRect& GetViewRect(GeoRect& rect) = 0;
    // Whether the walk through the maps prunes by bounds that hold every object as decoded
    // (a search: stored bounds that fall short of their objects must never change its
    // answer) instead of by the stored bounds (the screen: nothing off the view is decoded).
    virtual bool PrunesByHeldBounds() const { return false; }

protected:
    // Callers never own a painter through this interface.
    ~IPainter() = default;
};
