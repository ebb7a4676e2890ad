/*
 * Stacks text buttons upward along the right edge and records their rectangles, so that a later
 * tap can be turned into a button number. StartButtons must come first, as it supplies the context
 * and the starting height that each painted button then moves up.
 */
#include "display/GDIButtonPainter.h"

using namespace platform::gdi;

void CGDIButtonPainter::StartButtons(const CSharedDCPtr& dc, const Rect& client)
{
    m_ButtonDC.Assign(dc);
    m_bNewPass = true;
    m_nButtonPos = client.bottom - 20;
    m_nRight = client.right;
}

void CGDIButtonPainter::PaintButton(const wchar_t* text, int number, bool disabled)
{
    DeviceContext* dc = m_ButtonDC.GetDC();
    if (!dc)
        return;
    if (m_bNewPass) {
        m_Buttons.clear();
        m_bNewPass = false;
    }
    const std::wstring_view s = text ? text : L"";
    const FontPtr font = m_ButtonFont ? m_ButtonFont : m_ButtonStyles.BoldFont(14);
    const FontPtr oldFont = dc->SelectFont(font);
    const Size extent = dc->GetTextExtent(s);
    const int w = extent.cx;
    const int h = extent.cy;
    // Each button takes its text height plus 20. With a client bottom of 300 and text 16 high, the
    // first two tops are 244 and 208.
    const int y = m_nButtonPos - (h + 20);
    m_nButtonPos = y;

    const BrushPtr oldBrush = dc->SelectBrush(m_ButtonStyles.m_Background);
    const PenPtr oldPen = dc->SelectPen(m_ButtonStyles.m_CursorPen);
    dc->RoundRect(m_nRight - w - 5, y - 1, m_nRight - 1, y + h + 17, 8, 8);
    const Color oldColor = dc->SetTextColor(disabled ? kDisabledText : m_ButtonStyles.m_TextColor);
    const BkMode oldMode = dc->SetBkMode(BkMode::Transparent);
    dc->TextOut(m_nRight - w - 3, y + 8, s);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
    // The context is shared with the rest of the pass, so everything selected here is put back.
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
    dc->SelectFont(oldFont);

    // Height h + 15 against a step of h + 20 keeps stacked rectangles 5 pixels apart, so a tap
    // cannot match two.
    m_Buttons.push_back(CRecordedButton{Rect{m_nRight - w - 3, y, m_nRight - 3, y + h + 15}, number});
}

int CGDIButtonPainter::HitTestScreenButton(Point point) const
{
    for (const CRecordedButton& b : m_Buttons) {
        const Rect& r = b.m_Rect;
        if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom)
            return b.m_nNumber;
    }
    return -1;
}
