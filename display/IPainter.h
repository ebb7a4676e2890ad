// IPainter: what every drawer of map objects talks to. An area or a line is StartPolygon or
// StartPolyline, its points, optionally ForceLabel, then FinishObject; a point is PaintPoint.
// Labels are borrowed for the call. The GDI painter, the object finder and the track player
// implement it.
#pragma once

#include "foundation/GeoPoint.h"

class IPainter {
public:
    virtual void StartPolygon(unsigned type, const wchar_t* label) = 0;
    virtual void StartPolyline(unsigned type, const wchar_t* label) = 0;
    virtual void FinishObject() = 0;
    virtual void AddPoint(const GeoPoint& point) = 0;
    virtual bool IsRectVisible(const GeoRect& rect) = 0;
    virtual void SetCenter(const GeoPoint& point, bool manual) = 0;
    virtual void PaintPoint(unsigned type, const GeoPoint& point, const wchar_t* label) = 0;
    virtual void ForceLabel() = 0;
    virtual const GeoRect& GetViewRect(GeoRect& rect) = 0;

protected:
    // Callers never own a painter through this interface.
    ~IPainter() = default;
};
