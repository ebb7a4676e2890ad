// The GDI side of IMonitorPainter: frames each cell of the monitor bar, renders a monitor's
// label and value into the monitor's own cell bitmap (again only when the value or the cell's
// size changed) and copies it to the screen. The screen painter takes it as its monitor
// interface and hands it the pass's device context and the scheme's styles.
#pragma once

#include "display/CellStyles.h"
#include "display/IMonitorPainter.h"
#include "display/SharedDC.h"

class CGDIMonitorPainter : public IMonitorPainter {
public:
    using Rect = platform::gdi::Rect;

    // The context the cells are drawn on (the pass's paint context or back buffer). The
    // painter holds it until released, so the pass's end must release it (an empty holder).
    void SetMonitorDC(const CSharedDCPtr& dc) { m_MonitorDC.Assign(dc); }
    void ReleaseMonitorDC() { m_MonitorDC.Release(); }
    CCellStyles& GetCellStyles() { return m_CellStyles; }
    void SetCellStyles(CCellStyles styles) { m_CellStyles = std::move(styles); }

    void PaintMonitor(CMonitorBitmap& bitmap, const wchar_t* label, const wchar_t* value, bool changed) override;
    void PaintTextLine(const wchar_t* text) override;
    platform::gdi::Size GetMonitorSize() override;
    void PaintBar(const Rect& rect) override;
    void SetMonitorRect(const Rect& rect, bool selected) override;

    // The rectangle last set with selected true: the point of action of the click and
    // context-menu commands in Monitors mode.
    const Rect& GetSelectedMonitorRect() const { return m_SelectedRect; }
    const Rect& GetCurrentMonitorRect() const { return m_CurrentRect; }

private:
    CSharedDCPtr m_MonitorDC;
    CCellStyles m_CellStyles;
    Rect m_CurrentRect;
    Rect m_SelectedRect;
};
