/*
 * Draws the monitor bar one cell at a time from state set beforehand: the context and the current
 * rectangle, which SetMonitorRect stores and frames. The other drawing methods place their output
 * by that rectangle, and PaintTextLine moves its top down, so SetMonitorRect must run again before
 * the next cell. Without a context nothing is drawn, but the rectangle is still stored.
 */
#include "display/GDIMonitorPainter.h"

using namespace platform::gdi;

namespace {

// Draws text centred horizontally in [0, width) at y, clipped; returns the text's height.
int CenteredText(DeviceContext* dc, const FontPtr& font, int left, int width, int y, const Rect& clip,
                 const wchar_t* text)
{
    const FontPtr old = dc->SelectFont(font);
    const std::wstring_view s = text ? text : L"";
    const Size extent = dc->GetTextExtent(s);
    // Text wider than the cell starts left of it and loses both ends to the clip: 140 pixels in a
    // width of 100 start at -20.
    dc->ExtTextOut(left + width / 2 - extent.cx / 2, y, kTextClipped, &clip, s);
    dc->SelectFont(old);
    return extent.cy;
}

} // namespace

void CGDIMonitorPainter::SetMonitorRect(const Rect& rect, bool selected)
{
    m_CurrentRect = rect;
    DeviceContext* dc = m_MonitorDC.GetDC();
    if (!dc)
        return;
    const BrushPtr oldBrush = dc->SelectBrush(m_CellStyles.m_Background);
    const PenPtr oldPen = dc->SelectPen(m_CellStyles.m_CursorPen);
    // GDI leaves out the right and bottom edges of a rectangle, hence the + 1 to cover them.
    dc->Rectangle(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    if (selected) {
        dc->Rectangle(rect.left + 1, rect.top + 1, rect.right, rect.bottom);
        m_SelectedRect = rect;
    }
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
}

void CGDIMonitorPainter::PaintMonitor(CMonitorBitmap& bitmap, const wchar_t* label, const wchar_t* value, bool changed)
{
    DeviceContext* screen = m_MonitorDC.GetDC();
    const int w = m_CurrentRect.Width();
    const int h = m_CurrentRect.Height();
    if (!screen || w <= 0 || h <= 0)
        return;
    // Styles are not part of this test, so new colours or fonts reach a rendered cell only when
    // changed is true or its size differs.
    if (changed || w != bitmap.m_nRenderedWidth || h != bitmap.m_nRenderedHeight || !bitmap.GetDC()) {
        bitmap.Ensure(m_MonitorDC, w, h);
        DeviceContext* cell = bitmap.GetDC();
        if (!cell)
            return;
        bitmap.m_nRenderedWidth = w;
        bitmap.m_nRenderedHeight = h;
        // The frame and background just drawn on the screen become the cell's background.
        cell->BitBlt(0, 0, w, h, screen, m_CurrentRect.left, m_CurrentRect.top, Rop::SrcCopy);
        const Color oldColor = cell->SetTextColor(m_CellStyles.m_TextColor);
        const BkMode oldMode = cell->SetBkMode(BkMode::Transparent);
        const Rect clip{0, 0, w, h};
        // A cell 60 high gives the label a font of 20 and the value one of 40. The value starts at
        // the label's measured height, not at the nominal 20.
        const int labelHeight = CenteredText(cell, m_CellStyles.BoldFont(h / 3), 0, w, 0, clip, label);
        CenteredText(cell, m_CellStyles.BoldFont(h - h / 3), 0, w, labelHeight, clip, value);
        cell->SetTextColor(oldColor);
        cell->SetBkMode(oldMode);
    }
    // The frame stays the screen's own: only the inside of the cell is copied.
    screen->BitBlt(m_CurrentRect.left + 2, m_CurrentRect.top + 2, w - 3, h - 3, bitmap.GetDC(), 2, 2, Rop::SrcCopy);
}

void CGDIMonitorPainter::PaintTextLine(const wchar_t* text)
{
    DeviceContext* dc = m_MonitorDC.GetDC();
    if (!dc)
        return;
    const Color oldColor = dc->SetTextColor(m_CellStyles.m_TextColor);
    const BkMode oldMode = dc->SetBkMode(BkMode::Transparent);
    const int height = CenteredText(dc, m_CellStyles.BoldFont(m_CurrentRect.Height() / 3), m_CurrentRect.left,
                                    m_CurrentRect.Width(), m_CurrentRect.top, m_CurrentRect, text);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
    // The next line goes below this one, in a font a third of the height that is left: if a cell
    // of 90 loses 30 to the first line, the second asks for 20.
    m_CurrentRect.top += height;
}

Size CGDIMonitorPainter::GetMonitorSize() { return Size{m_CurrentRect.Width(), m_CurrentRect.Height()}; }

void CGDIMonitorPainter::PaintBar(const Rect& r)
{
    DeviceContext* dc = m_MonitorDC.GetDC();
    if (!dc)
        return;
    const PenPtr oldPen = dc->SelectPen(m_CellStyles.m_DefaultPen);
    const BrushPtr oldBrush = dc->SelectBrush(m_CellStyles.m_DefaultBrush);
    // The bar's coordinates count from the current top left corner, which text lines drawn before
    // it have already moved down.
    dc->Rectangle(r.left + m_CurrentRect.left, r.top + m_CurrentRect.top, r.right + m_CurrentRect.left,
                  r.bottom + m_CurrentRect.top);
    dc->SelectPen(oldPen);
    dc->SelectBrush(oldBrush);
}
