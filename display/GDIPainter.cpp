// The object side of CGDIPainter: the point buffer, areas, lines with their arrows and
// labels, and point objects with their icons and labels.
#include "display/GDIPainter.h"

#include "display/HeightLabel.h"
#include "foundation/GlobalLock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

using namespace platform::gdi;

namespace {

// Lines of these types have their label passed through ConvertHeightLabel in StartPolyline; other
// line types show the text as given.
bool IsContour(unsigned type) { return type >= 0x20 && type <= 0x25; }

int TruncToInt(double v)
{
    // NaN is the one value unequal to itself. Converting NaN, or a double outside the range of
    // int, is undefined behaviour, so NaN becomes 0 and the rest is clamped to two billion either
    // way before the cast.
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

} // namespace

CGDIPainter::CGDIPainter() = default;

CGDIPainter::~CGDIPainter() = default;

// An empty function makes GetOption read the program's options again.
void CGDIPainter::SetOptionSource(std::function<bool(int)> options) { m_Options = std::move(options); }

void CGDIPainter::SetTickSource(std::function<std::uint32_t()> ticks) { m_Ticks = std::move(ticks); }

void CGDIPainter::StartPolygon(unsigned type, const wchar_t* label)
{
    m_Type = type;
    // The label is borrowed, not copied, so the caller's text must stay valid until FinishObject
    // has run.
    m_pLabel = label;
    m_nPoints = 0;
    m_bArea = true;
    m_bForceLabel = false;
}

void CGDIPainter::StartPolyline(unsigned type, const wchar_t* label)
{
    DrawAreaLabels();
    m_Type = type;
    // Resetting the count is enough: the first point added sets the box and both regions anew.
    m_nPoints = 0;
    m_bArea = false;
    m_bForceLabel = false;
    m_bLabelMeasured = false;
    m_MiddleSegment = -1;
    if (IsContour(type) && label) {
        // m_HeightLabel owns the converted text that m_pLabel points into, so it must not change
        // before the object is finished.
        m_HeightLabel = ConvertHeightLabel(label);
        m_pLabel = m_HeightLabel.c_str();
    } else {
        m_pLabel = label;
    }
}

void CGDIPainter::AddPoint(const GeoPoint& point)
{
    // The cached view is only written at the start of a pass on this same thread, so the
    // per-point transform needs no lock.
    const Point p = Transform(point);
    AddScreenPoint(p.x, p.y);
}

void CGDIPainter::AddScreenPoint(int x, int y)
{
    // Names the side of the client area a point lies beyond, 0 being inside or on the edge. Left
    // and right are tested first, so a point beyond both the right and the bottom edge counts as
    // 1.
    auto regionOf = [this](int px, int py) {
        if (px > m_ClientRect.right)
            return 1;
        if (px < m_ClientRect.left)
            return 2;
        if (py > m_ClientRect.bottom)
            return 3;
        if (py < m_ClientRect.top)
            return 4;
        return 0;
    };
    if (m_nPoints == 0) {
        m_Box = Rect{x, y, x, y};
        m_Region = m_bArea ? 0 : regionOf(x, y);
        m_PrevRegion = 0;
        m_Points[0] = Point{x, y};
        m_nPoints = 1;
        return;
    }
    const Point& last = m_Points[std::min(m_nPoints, kMaxPoints) - 1];
    // A repeated point returns before the regions are shifted, so it does not count as a step in
    // the off-screen run below.
    if (last.x == x && last.y == y)
        return;
    // The box grows for points that are folded away or dropped below too, so an area's label is
    // centred on its whole extent.
    m_Box.left = std::min(m_Box.left, x);
    m_Box.top = std::min(m_Box.top, y);
    m_Box.right = std::max(m_Box.right, x);
    m_Box.bottom = std::max(m_Box.bottom, y);
    const int region = regionOf(x, y);
    // A third successive point beyond the same edge replaces the one before it, since the path
    // between them cannot cross the screen. For a line with points at x = right+5, right+9 and
    // right+20, the buffer keeps the first and the last.
    if (region != 0 && region == m_Region && region == m_PrevRegion)
        m_Points[m_nPoints - 1] = Point{x, y};
    else if (m_nPoints < kMaxPoints)
        m_Points[m_nPoints++] = Point{x, y};
    m_PrevRegion = m_Region;
    m_Region = region;
}

void CGDIPainter::AddRawScreenPoint(Point point)
{
    // Appends without the duplicate test, box update or folding of AddScreenPoint, which could
    // swallow the strokes of an arrowhead. Points past kMaxPoints are dropped.
    if (m_nPoints < kMaxPoints)
        m_Points[m_nPoints++] = point;
}

void CGDIPainter::ForceLabel() { m_bForceLabel = true; }

// Uses the font already selected into the context, so callers select and measure with it first.
void CGDIPainter::DrawHaloText(int x, int y, std::wstring_view text)
{
    DeviceContext* dc = m_DC.GetDC();
    if (!dc || text.empty())
        return;
    dc->SetTextColor(m_Scheme.m_BackgroundColor);
    dc->TextOut(x - 1, y, text);
    dc->TextOut(x + 1, y, text);
    dc->TextOut(x, y - 1, text);
    dc->TextOut(x, y + 1, text);
    dc->SetTextColor(m_Scheme.m_TextColor);
    dc->TextOut(x, y, text);
}

void CGDIPainter::MeasureLabel()
{
    m_LabelWidth = 0;
    m_LabelHeight = 0;
    if (DeviceContext* dc = m_DC.GetDC(); dc && m_pLabel) {
        // Measured unrotated, so the width runs along the text whatever escapement DrawLineLabel
        // later draws it with.
        dc->SelectFont(m_Fonts.GetFontByKind(1, 0));
        const Size sz = dc->GetTextExtent(m_pLabel);
        m_LabelWidth = sz.cx;
        m_LabelHeight = sz.cy;
    }
    m_bLabelMeasured = true;
}

// Needs at least two points in the buffer. Moves the last segment about 2 pixels sideways and, if
// it is long enough, adds an arrowhead. From (0,0) to (60,0), ux is 6 and my is 2: the segment
// moves to y = 2 and the barbs end at (54,-4) and (54,8).
void CGDIPainter::AddArrow()
{
    const int n = m_nPoints;
    Point& p = m_Points[n - 2];
    Point& q = m_Points[n - 1];
    const long long dx = static_cast<long long>(q.x) - p.x;
    const long long dy = static_cast<long long>(q.y) - p.y;
    const long long len = static_cast<long long>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // Folding off-screen points can leave the last two equal, and the divisions below need a
    // length.
    if (len <= 0)
        return;
    const int ux = static_cast<int>(6 * dx / len);
    const int uy = static_cast<int>(6 * dy / len);
    const int mx = (-uy) / 3;
    const int my = ux / 3;
    p.x += mx;
    p.y += my;
    q.x += mx;
    q.y += my;
    if (len > 25) {
        // The path returns to the tip after each barb, so the line and its arrowhead remain a
        // single polyline.
        const Point t = q;
        AddRawScreenPoint(Point{t.x - ux + uy, t.y - uy - ux});
        AddRawScreenPoint(t);
        AddRawScreenPoint(Point{t.x - ux - uy, t.y - uy + ux});
        AddRawScreenPoint(t);
    }
}

void CGDIPainter::DrawLineLabel()
{
    const int n = m_nPoints;
    if (n < 2 || !m_pLabel || !*m_pLabel)
        return;
    const Point& first = m_Points[0];
    const Point& lastPt = m_Points[n - 1];
    const long long ex = static_cast<long long>(first.x) - lastPt.x;
    const long long ey = static_cast<long long>(first.y) - lastPt.y;
    const long long d2 = ex * ex + ey * ey;
    if (!m_bLabelMeasured)
        MeasureLabel();
    const long long w = m_LabelWidth;
    const long long h = m_LabelHeight;
    // Without ForceLabel, the label is left out when the ends are at most 100 pixels apart and no
    // farther apart than the text is wide. With ends 80 apart, a 60-pixel label is drawn and a
    // 90-pixel one is not; a closed loop measures 0.
    if (d2 <= 10000 && !m_bForceLabel && d2 <= w * w)
        return;
    // The middle is counted in buffered points, not in length: five points give segment 2, from
    // point 2 to point 3.
    m_MiddleSegment = (n - 1) / 2;
    Point a = m_Points[m_MiddleSegment];
    Point b = m_Points[m_MiddleSegment + 1];
    // Ordering the ends from left to right keeps the text from being drawn upside down.
    if (a.x > b.x)
        std::swap(a, b);
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A middle segment of no length gives the label no direction: leave it out.
    if (!(len >= 0.5))
        return;
    // Screen y grows downward while escapement turns counter-clockwise, hence the minus sign. A
    // segment falling at 45 degrees gives -450, which becomes 3150; a vertical one is handled
    // apart to avoid dividing by zero.
    int escapement;
    if (dx == 0)
        escapement = dy > 0 ? -900 : 900;
    else
        escapement = TruncToInt(std::atan(-dy / dx) * 1800.0 / 3.14159265358979323846);
    if (escapement < 0)
        escapement += 3600;
    // The first term lifts the text off the line by its height plus 2, the second centres it along
    // the segment. From (0,50) to (100,50) with a 40 by 12 label, the text starts at (30,36).
    const int x = TruncToInt(a.x + dy * (h + 2) / len) + TruncToInt((len - w) * dx / (2 * len));
    const int y = TruncToInt(a.y - dx * (h + 2) / len) + TruncToInt((len - w) * dy / (2 * len));
    if (DeviceContext* dc = m_DC.GetDC()) {
        dc->SelectFont(m_Fonts.GetFontByKind(1, escapement));
        DrawHaloText(x, y, m_pLabel);
    }
}

void CGDIPainter::FinishObject()
{
    // Objects of this type are dropped whole, label included, whether area or line.
    if (m_Type == 0x4B)
        return;
    DeviceContext* dc = m_DC.GetDC();
    if (m_bArea) {
        const CAreaStyle* style = m_Scheme.FindArea(m_Type);
        if (!style && !m_bShowUnknown)
            return;
        if (m_nPoints == 0)
            return;
        if (dc) {
            dc->SelectPen(style ? style->pen : m_Scheme.m_DefaultPen);
            dc->SelectBrush(style ? style->brush : m_Scheme.m_DefaultBrush);
            if (m_bAreasAsOutline) {
                // The buffer keeps one spare slot, so even a full area closes in place.
                m_Points[m_nPoints] = m_Points[0];
                m_DC.DrawPolyline(m_Points.data(), m_nPoints + 1);
            } else {
                m_DC.DrawPolygon(m_Points.data(), m_nPoints);
            }
        }
        if (m_bShowAreaLabels && m_pLabel && *m_pLabel && dc) {
            dc->SelectFont(m_Fonts.GetFontByKind(2, 0));
            const Size sz = dc->GetTextExtent(m_pLabel);
            const long long bw = static_cast<long long>(m_Box.right) - m_Box.left;
            const long long bh = static_cast<long long>(m_Box.bottom) - m_Box.top;
            // A label may overhang its area, but must be less than twice the box in both
            // directions. A 30 by 10 box accepts a text of 50 by 18 and refuses one 60 wide.
            if (sz.cy < 2 * bh && sz.cx < 2 * bw) {
                const int x = static_cast<int>((static_cast<long long>(m_Box.left) + m_Box.right) / 2) - sz.cx / 2;
                const int y = static_cast<int>((static_cast<long long>(m_Box.top) + m_Box.bottom) / 2) - sz.cy / 2;
                m_AreaLabels.push_back({x, y, m_pLabel});
            }
        }
        return;
    }

    const CLineStyle* style = m_Scheme.FindLine(m_Type);
    if (!style && !m_bShowUnknown)
        return;
    // The arrow changes the buffer, so it must be added before the line is drawn and its label
    // placed.
    if ((m_Type & 0x100) && m_nPoints >= 2)
        AddArrow();
    if (dc && m_nPoints >= 2) {
        if (style) {
            dc->SelectPen(style->pen);
            m_DC.DrawPolyline(m_Points.data(), m_nPoints);
            // The second pen goes over the same points and covers the first where they overlap, so
            // the order of the two matters.
            if (style->pen2) {
                dc->SelectPen(style->pen2);
                m_DC.DrawPolyline(m_Points.data(), m_nPoints);
            }
        } else {
            dc->SelectPen(m_Scheme.m_DefaultPen);
            m_DC.DrawPolyline(m_Points.data(), m_nPoints);
        }
    }
    DrawLineLabel();
}

void CGDIPainter::DrawAreaLabels()
{
    if (m_AreaLabels.empty())
        return;
    if (DeviceContext* dc = m_DC.GetDC()) {
        dc->SelectFont(m_Fonts.GetFontByKind(2, 0));
        for (const CHeldLabel& l : m_AreaLabels)
            DrawHaloText(l.x, l.y, l.text);
    }
    // Cleared even without a context, so that held labels do not turn up in a later picture.
    m_AreaLabels.clear();
}

void CGDIPainter::PaintPoint(unsigned type, const GeoPoint& point, const wchar_t* label)
{
    DrawAreaLabels();
    const Point p = Transform(point);
    if (!IsOnScreen(p))
        return;
    if (type < 0x8000 || type == 0xFFFE || type == 0xFFFF) {
        // A refused place drops the icon and the label together, and the type is not recorded as
        // unknown. Types from 0x8000 to 0xFFFD and from 0x10000 up skip this test.
        if (!m_IconRects.Reserve(Rect{p.x, p.y, p.x + 32, p.y + 32}))
            return;
    }
    DeviceContext* dc = m_DC.GetDC();
    Point anchor = p;
    const CPointStyle* style = m_Scheme.FindPoint(type);
    if (style) {
        // The style's offset moves icon and label together. With the point at (100,100), dx 4 and
        // dy -3, the anchor is (96,103), the icon's corner (80,87) and the label starts at
        // (98,103).
        anchor = Point{p.x - style->dx, p.y - style->dy};
        if (dc && type == 0xFFFE) {
            dc->SelectPen(m_Scheme.m_DefaultPen);
            dc->SelectBrush(m_Scheme.m_DefaultBrush);
            dc->RoundRect(anchor.x - 16, anchor.y - 16, anchor.x + 16, anchor.y + 16, 7, 7);
        }
        if (dc && style->icon)
            dc->DrawIcon(anchor.x - 16, anchor.y - 16, *style->icon);
    } else {
        const bool cursor = type == 0x10000;
        const CPointStyle* fallback = nullptr;
        if (!cursor) {
            // Recorded before the visibility switch is tested, so the list also names types that
            // are not being shown.
            m_UnknownTypes.insert(type);
            if (!m_bShowUnknown)
                return;
            // The style of type 0 stands in for unknown types, centred on the point without its
            // offset. If it has no icon, no mark is drawn, but the label still is.
            fallback = m_Scheme.FindPoint(0);
        }
        if (fallback) {
            if (dc && fallback->icon)
                dc->DrawIcon(p.x - 16, p.y - 16, *fallback->icon);
        } else if (dc) {
            const int r = cursor ? 5 : (type <= 0x7FFF ? 1 : 2);
            dc->SelectPen(cursor ? m_Scheme.m_CursorPen : m_Scheme.m_DefaultPen);
            dc->SelectBrush(cursor ? m_Scheme.m_CursorBrush : m_Scheme.m_DefaultBrush);
            dc->Ellipse(p.x - r, p.y - r, p.x + r, p.y + r);
        }
    }

    if (!label || !*label || !dc)
        return;
    // Declared out here because text may point into it until the label is drawn.
    std::wstring converted;
    const wchar_t* text = label;
    if (type == 0x6200 || type == 0x6300 || type == 0x6616) {
        converted = ConvertHeightLabel(label);
        text = converted.c_str();
        if (!*text)
            return;
    }
    dc->SelectFont(m_Fonts.GetFontByKind(type > 0x7FFF ? 3 : 2, 0));
    const Size sz = dc->GetTextExtent(text);
    // By now the icon is drawn, so a collision here costs just the label.
    if (!m_LabelRects.Reserve(Rect{anchor.x + 2, anchor.y, anchor.x + 2 + sz.cx, anchor.y + sz.cy}))
        return;
    DrawHaloText(anchor.x + 2, anchor.y, text);
}

void CGDIPainter::ListUnknownPointTypes(IListAcceptor& acceptor,
                                        const std::function<std::wstring(unsigned)>& nameOf) const
{
    for (unsigned type : m_UnknownTypes) {
        const std::wstring name = nameOf ? nameOf(type) : std::wstring();
        wchar_t buf[1100];
        // The name is cut to 1000 characters to leave room for the numbers: swprintf reports an
        // error instead of truncating when the text does not fit.
        std::swprintf(buf, sizeof buf / sizeof buf[0], L"%d, 0x%04x, %ls", static_cast<int>(type), type,
                      name.substr(0, 1000).c_str());
        acceptor.AddItem(buf, static_cast<int>(type));
    }
}
