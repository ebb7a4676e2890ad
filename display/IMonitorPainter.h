// What a monitor cell paints through: the monitors format their values and hand them here;
// the painter (the GDI painter) frames the cell, renders it into the cell's own bitmap when
// its text or size changed, and copies that bitmap to the screen.
#pragma once

#include "display/SharedDC.h"
#include "platform/gdi/GdiTypes.h"

// A monitor's cell bitmap: a memory context with its bitmap size, plus the size the cell was
// last rendered at, so that an unchanged cell of unchanged size is only copied.
class CMonitorBitmap : public CMemoryDC {
public:
    int m_nRenderedWidth = 0;
    int m_nRenderedHeight = 0;
};

class IMonitorPainter {
public:
    // The cell's label above its value; changed says whether the value text differs from
    // the one painted last time.
    virtual void PaintMonitor(CMonitorBitmap& bitmap, const wchar_t* label, const wchar_t* value, bool changed) = 0;
    // One line of text at the top of the cell; the rest of the cell moves down below it.
    virtual void PaintTextLine(const wchar_t* text) = 0;
    // Width and height of the current cell.
    virtual platform::gdi::Size GetMonitorSize() = 0;
    // A filled bar, in coordinates relative to the cell's top-left corner.
    virtual void PaintBar(const platform::gdi::Rect& rect) = 0;
    // The cell painted next, and whether it is the selected one.
    virtual void SetMonitorRect(const platform::gdi::Rect& rect, bool selected) = 0;

protected:
    ~IMonitorPainter() = default; // never deleted through this interface
};
