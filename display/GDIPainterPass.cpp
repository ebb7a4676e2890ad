// The paint pass of CGDIPainter and the screen furniture: scale bar, information lines,
// centred messages, the GPS status icon and the compass.
#include "display/GDIPainter.h"

#include "foundation/FormatSettings.h"
#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "platform/gdi/Surface.h"
#include "platform/window/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace platform::gdi;

// Sets up the state that one paint pass shares, draws the furniture over the map and closes the
// pass. BeginPaintPass fixes rotation, map rectangle, view origin and drawing context, and the
// other paint methods rely on them until EndPaintPass lets the context go. Information lines stack
// downward through m_InfoLinePos, while status icon and compass share m_IconColumn down the right
// edge, so the order of calls decides their places. PaintScaleBar draws the pending area labels
// first, so it belongs after the map objects.
void CGDIPainter::BeginPaintPass(Surface* window, const CSharedDCPtr& dc, const Rect& update, int angle,
                                 bool lowCentre)
{
    {
        CGlobalLock lock;
        // The angle is in tenths of a degree. Cosine and sine are kept as whole hundredths,
        // truncated toward zero: 450 (45 degrees) gives 70 and 70, 900 gives 0 and 100.
        const double a = angle * 3.14159265358979323846 / 1800.0;
        m_View.m_Angle = angle;
        m_View.m_Cos = static_cast<int>(100 * std::cos(a));
        m_View.m_Sin = static_cast<int>(100 * std::sin(a));
        if (m_View.m_bCenterChanged) {
            m_View.m_Center.Set(m_View.m_PendingCenter);
            m_View.m_bCenterChanged = false;
        }
        UpdateViewCache();
    }

    if (window) {
        m_ClientRect = window->ClientRect();
    } else if (DeviceContext* d = dc.GetDC()) {
        const Size sz = d->TargetSize();
        m_ClientRect = Rect{0, 0, sz.cx, sz.cy};
    }
    // The map's part of a window of that size: all but the monitor bar's strip.
    const bool large = GetOption(kOptionLargeMonitors);
    // Orientation is judged before the strip is cut off, and a square counts as landscape. With
    // the bar shown and the option off, 800 by 480 loses 200 on the right, and 480 by 800 loses 80
    // at the bottom.
    auto mapPart = [&](Rect r, bool& portrait, int& barSize) {
        portrait = r.Width() < r.Height();
        barSize = 0;
        if (m_bMonitorBar)
            barSize = portrait ? r.Height() / (large ? 7 : 10) : r.Width() / (large ? 3 : 4);
        if (portrait)
            r.bottom -= barSize;
        else
            r.right -= barSize;
        return r;
    };
    const Rect whole = m_ClientRect;
    m_ClientRect = mapPart(whole, m_bPortrait, m_MonitorBarSize);
    // The buttons keep to the map as it was before full screen.
    Rect buttons = m_ClientRect;
    // Local variables take the orientation and bar size here, so the members keep describing the
    // present window. Example: 1000 by 600 with a gain of 200 by 120 has a 750 by 600 map, but the
    // buttons stay within 600 by 480.
    if (m_FullScreenGain.x > 0 || m_FullScreenGain.y > 0) {
        bool portrait = false;
        int barSize = 0;
        const Rect before = mapPart(Rect{whole.left, whole.top, whole.right - m_FullScreenGain.x,
                                         whole.bottom - m_FullScreenGain.y},
                                    portrait, barSize);
        // A gain that uses up the whole window leaves no earlier map, and the buttons then get all
        // of the present one.
        if (before.Width() > 0 && before.Height() > 0) {
            buttons.right = std::min(buttons.right, before.right);
            buttons.bottom = std::min(buttons.bottom, before.bottom);
        }
    }

    if (DeviceContext* d = dc.GetDC()) {
        const Rect& c = m_ClientRect;
        // Rectangles that merely touch count as meeting. The fill covers the whole map part but
        // not the monitor bar's strip.
        if (update.left <= c.right && update.right >= c.left && update.top <= c.bottom && update.bottom >= c.top)
            d->FillRect(c, *m_Scheme.m_BackgroundBrush);
    }

    {
        CGlobalLock lock;
        m_View.m_X0 = (m_ClientRect.left + m_ClientRect.right) / 2;
        // The low centre lies three quarters down: with top 0 and bottom 480 it is 360 instead of
        // 240, which leaves more map above it.
        m_View.m_Y0 = lowCentre ? (m_ClientRect.top + 3 * m_ClientRect.bottom) / 4
                                : (m_ClientRect.top + m_ClientRect.bottom) / 2;
    }

    m_DC.Assign(dc);
    if (DeviceContext* d = m_DC.GetDC())
        d->SetBkMode(BkMode::Transparent);

    m_IconRects.Clear();
    m_LabelRects.Clear();
    m_AreaLabels.clear();
    // Monitor cells and screen buttons draw on the pass's context in the scheme's styles.
    SetMonitorDC(m_DC);
    SetCellStyles(CCellStyles::FromScheme(m_Scheme, m_Fonts));
    SetButtonStyles(CCellStyles::FromScheme(m_Scheme, m_Fonts));
    SetButtonFont(m_Fonts.GetFontByKind(5, 0));
    StartButtons(m_DC, buttons);
    m_IconColumn = m_ClientRect.top;
    m_bShowUnknown = true;
    m_bShowAreaLabels = true;
    m_bAreasAsOutline = false;
    m_InfoLinePos = 0;
}

void CGDIPainter::EndPaintPass()
{
    DrawAreaLabels();
    // A window's paint ends only when its last holder lets go, so the pass must give up its own
    // reference as well as the monitors' one.
    m_DC.Release();
    ReleaseMonitorDC();
    EndButtons();
}

void CGDIPainter::SetFullScreen(bool on)
{
    m_bFullScreen = on;
    if (!m_pMainWindow)
        return;
    if (on)
        m_pMainWindow->BringToFront();
    // The window covers the whole screen (or goes back to its place); its surface takes
    // the new size, which invalidates it.
    m_pMainWindow->SetFullScreen(on);
    Redraw();
}

CGDIPainter::Rect CGDIPainter::GetMonitorBarRect()
{
    // m_ClientRect already excludes the strip, so the bar starts exactly at its edge. With no bar
    // the size is 0 and the rectangle is empty.
    const Rect& c = m_ClientRect;
    if (m_bPortrait)
        return Rect{c.left, c.bottom, c.right, c.bottom + m_MonitorBarSize};
    return Rect{c.right, c.top, c.right + m_MonitorBarSize, c.bottom};
}

void CGDIPainter::RedrawMonitorBar()
{
    if (m_pWindow) {
        const Rect r = GetMonitorBarRect();
        m_pWindow->Invalidate(&r);
    }
}

void CGDIPainter::PaintScaleBar()
{
    DrawAreaLabels(); // the map's own labels go under the screen furniture
    const int y = m_ClientRect.bottom - 1;
    int x = m_ClientRect.left;
    const GeoPoint centre = GetCenter();
    const Point p = GeoToScreen(centre);
    const GeoPoint q = ScreenToGeo(Point{p.x + 2000, p.y});
    // Measuring across 2000 pixels and dividing by 2000 keeps whole-pixel rounding small: 10000 m
    // gives 5 m per pixel. The negated test below also stops on NaN.
    const double metresPerPixel = GetFlatDistance(centre, q) * 0.0005;
    // No distance across 2000 pixels (a degenerate view) gives no bar rather than a
    // division by zero.
    if (!(metresPerPixel > 0))
        return;

    // Segment lengths in metres. Each table must ascend, because the loop ends at the first
    // segment that does not fit.
    static const double kMetric[] = {10,     20,     50,     100,     200,     500,     1000,    2000,    5000,   10000,
                                     20000,  50000,  100000, 200000,  500000,  1000000, 2000000, 5000000, 10000000};
    static const double kNautical[] = {9.144,  18.288, 45.72,   91.44,   182.88,  457.2,    926,      1852,
                                       3704,   9260,   18520,   37040,   92600,   185200,   370400,   926000,
                                       1852000, 3704000, 9260000, 18520000};
    static const double kStatute[] = {9.144,    18.288,    45.72,     91.44,     182.88,   457.2,    804.672,
                                      1609.344, 3218.688,  8046.72,   16093.44,  32186.88, 80467.2,  160934.4,
                                      321868.8, 804672,    1609344,   3218688,   8046720,  16093440};
    const double* steps = kMetric;
    std::size_t count = std::size(kMetric);
    switch (GetFormatSettings().MetricSystem.Get()) {
    case 1:
        steps = kNautical;
        count = std::size(kNautical);
        break;
    case 2:
        steps = kStatute;
        count = std::size(kStatute);
        break;
    default:
        break;
    }
    unsigned type = 0x202;
    for (std::size_t i = 0; i < count; ++i) {
        // Segments are laid end to end, each labelled with its own length, not the running total.
        // At 5 m per pixel from x = 0, the metric ones end at 2, 6 and 16.
        const double end = x + steps[i] / metresPerPixel;
        // Compared as a double before the cast, so an end far off the screen is never converted to
        // int.
        if (!(end <= m_ClientRect.right))
            break;
        const int x2 = static_cast<int>(end);
        const std::wstring label = FormatDistance(steps[i]);
        // The label is borrowed until FinishObject, so the string has to outlive that call.
        StartPolyline(type, label.c_str());
        AddScreenPoint(x, y);
        AddScreenPoint(x2, y);
        FinishObject();
        x = x2;
        type = type == 0x202 ? 0x203 : 0x202;
    }
}

CGDIPainter::Rect CGDIPainter::PaintInfoLine(const std::wstring& text)
{
    DeviceContext* dc = m_DC.GetDC();
    if (text.empty() || !dc)
        return Rect{};
    dc->SelectFont(m_Fonts.GetFontByKind(4, 0));
    const Size sz = dc->GetTextExtent(text);
    const int top = m_InfoLinePos + 4;
    DrawHaloText(4, top, text);
    // With text 16 high the tops run 4, 24, 44. Empty text or a missing context returns earlier
    // and uses up no space.
    m_InfoLinePos += sz.cy + 4;
    return Rect{4, top, 4 + sz.cx, top + sz.cy};
}

void CGDIPainter::PaintCenteredMessage(const std::wstring& first, const std::wstring& second)
{
    DeviceContext* dc = m_DC.GetDC();
    if (!dc)
        return;
    dc->SelectFont(m_Fonts.GetFont(40, true, 0));
    dc->SetTextColor(0x3F3F7F);
    // The first text ends at this height and the second starts there, so either one keeps its
    // place when the other is empty.
    const int y0 = m_View.m_Y0;
    if (!first.empty()) {
        const Size sz = dc->GetTextExtent(first);
        dc->TextOut(m_View.m_X0 - sz.cx / 2, y0 - sz.cy, first);
    }
    if (!second.empty()) {
        const Size sz = dc->GetTextExtent(second);
        dc->TextOut(m_View.m_X0 - sz.cx / 2, y0, second);
    }
}

void CGDIPainter::PaintGpsStatusIcon(int state)
{
    // The range is checked before the state indexes the icons. A skipped icon leaves the column
    // where it was, so the compass moves up.
    if (state < 1 || state > 5 || !m_Scheme.m_StatusIcons[state])
        return;
    m_DC.DrawIcon(m_ClientRect.right - 32, m_IconColumn, *m_Scheme.m_StatusIcons[state]);
    m_IconColumn += 32;
}

void CGDIPainter::PaintCompass()
{
    const int x = m_ClientRect.right - 16;
    const int y = m_IconColumn + 16;
    const int c = m_View.m_Cos;
    const int s = m_View.m_Sin;
    DeviceContext* dc = m_DC.GetDC();
    m_nPoints = 0;
    // Two base corners, then the tip. At angle 0 (c = 100, s = 0) they are 7 pixels right and left
    // of the centre, with the tip 14 above; at 900 the tip points left.
    AddRawScreenPoint(Point{x + c / 14, y - s / 14});
    AddRawScreenPoint(Point{x - c / 14, y + s / 14});
    AddRawScreenPoint(Point{x - s / 7, y - c / 7});
    if (dc) {
        if (const CAreaStyle* north = m_Scheme.FindArea(256)) {
            dc->SelectPen(north->pen);
            dc->SelectBrush(north->brush);
            m_DC.DrawPolygon(m_Points.data(), m_nPoints);
        }
        // Only the tip changes, to the opposite side, so both halves share one base and m_nPoints
        // stays as it is.
        m_Points[2] = Point{x + s / 7, y + c / 7};
        if (const CAreaStyle* south = m_Scheme.FindArea(257)) {
            dc->SelectPen(south->pen);
            dc->SelectBrush(south->brush);
            m_DC.DrawPolygon(m_Points.data(), m_nPoints);
        }
    }
    m_IconColumn += 32;
}
