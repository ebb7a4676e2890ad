// The map view of CGDIPainter: transforms between map and screen, visibility, centre,
// zoom, scrolling and the cursor.
#include "display/GDIPainter.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "platform/gdi/Surface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Converts between map units and pixels, and moves the centre, scale and cursor. Transform works
// from values cached by UpdateViewCache, while ScreenToGeo reads the stored centre and scale.
// SetCenter only notes a pending centre; the next paint pass or ApplyPendingCenter makes it
// current. Scrolling, and zooming at a point, pick a pixel, convert it with ScreenToGeo and pass
// the result to SetCenter. Methods holding CGlobalLock call others that take it again, so the lock
// has to be re-entrant.
constexpr int kMinScale = 256;
constexpr int kMaxScale = 25600000;
constexpr std::int32_t kMaxLon = 0x20000000;  // 180 degrees
constexpr std::int32_t kMaxLat = 0xD800000;   // 75.9375 degrees
constexpr std::int64_t kScreenLimit = 1000000;

int ClampScreen(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -kScreenLimit, kScreenLimit)); }

// A result beyond 32 bits sticks at the limit instead of wrapping round to the opposite side of
// the map.
std::int32_t SaturateUnits(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

GeoPoint ClampCenter(const GeoPoint& p)
{
    return GeoPoint(std::clamp(p.lon, -kMaxLon, kMaxLon), std::clamp(p.lat, -kMaxLat, kMaxLat));
}

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

} // namespace

std::uint32_t CGDIPainter::Ticks() const
{
    if (m_Ticks)
        return m_Ticks();
    using namespace std::chrono;
    // The 32-bit count wraps after about 49.7 days; AccelerateCursorStep subtracts unsigned
    // values, so the difference stays right across the wrap.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CGDIPainter::Init(platform::gdi::Surface* window, platform::HKEY key)
{
    CGlobalLock lock;
    m_pWindow = window;
    m_Scheme.SetProgramIcons();

    m_View.m_Center.Init(key, L"Center", GeoPoint(0, 0));
    GeoPoint c = m_View.m_Center.Get();
    const GeoPoint stored = c;
    // Both coordinates are halved together until they fit: a longitude of 0x30000000 becomes
    // 0x18000000, and the latitude is halved with it. The 64-bit abs is needed because the lowest
    // 32-bit value has no positive counterpart.
    while (std::abs(static_cast<std::int64_t>(c.lon)) > kMaxLon || std::abs(static_cast<std::int64_t>(c.lat)) > 0x10000000) {
        c.lon >>= 1;
        c.lat >>= 1;
    }
    // A latitude near a pole has no usable east-west scale: keep it where SetCenter would.
    c = ClampCenter(c);
    if (!(c == stored))
        m_View.m_Center.Set(c);

    m_View.m_ScaleD.Init(key, L"ScaleD", 500);
    int s = m_View.m_ScaleD.Get();
    if (s <= kMinScale)
        m_View.m_ScaleD.Set(s = kMinScale);
    if (s > kMaxScale)
        m_View.m_ScaleD.Set(s = kMaxScale);

    // The pending centre starts equal to the current one and unflagged, so the first pass does not
    // move the view.
    m_View.m_PendingCenter = c;
    m_View.m_bCenterChanged = false;
    m_View.m_FollowHold = 0;
    m_bMonitorBar = false;
    m_bFullScreen = false;
    m_ClientRect = Rect{0, 0, 1, 1};
    UpdateViewCache();

    // The compass halves: blue to the north, red to the south.
    m_Scheme.SetArea(256, CAreaStyle{platform::gdi::Pen::Create(platform::gdi::PenStyle::Solid, 1, 0),
                                     platform::gdi::Brush::CreateSolid(platform::gdi::Rgb(0, 0, 255))});
    m_Scheme.SetArea(257, CAreaStyle{platform::gdi::Pen::Create(platform::gdi::PenStyle::Solid, 1, 0),
                                     platform::gdi::Brush::CreateSolid(platform::gdi::Rgb(255, 0, 0))});
}

void CGDIPainter::UpdateViewCache()
{
    CGlobalLock lock;
    m_View.m_CachedCenter = m_View.m_Center.Get();
    m_View.m_CachedScale = std::clamp(m_View.m_ScaleD.Get(), kMinScale, kMaxScale);
    // A percentage, kept at 1 or more because ScreenToGeo and GetScale divide by it.
    m_View.m_CosFactor = std::max(1, CosPercent(m_View.m_CachedCenter.lat));
}

CGDIPainter::Point CGDIPainter::Transform(const GeoPoint& p) const
{
    const std::int64_t dx = static_cast<std::int64_t>(p.lon) - m_View.m_CachedCenter.lon;
    const std::int64_t dy = static_cast<std::int64_t>(m_View.m_CachedCenter.lat) - p.lat;
    const std::int64_t s = m_View.m_CachedScale;
    // With m_CosFactor 100 and scale 500, 1000 units east give 4 * 1000 * 100 / 10 / 500 = 80
    // pixels. The products need 64 bits, and dy is taken the other way round because screen y
    // grows downwards.
    std::int64_t x = (4 * dx * m_View.m_CosFactor / 10) / s;
    std::int64_t y = 40 * dy / s;
    if (m_View.m_Cos != 100 || m_View.m_Sin != 0) {
        const std::int64_t xr = (x * m_View.m_Cos + y * m_View.m_Sin) / 100;
        const std::int64_t yr = (y * m_View.m_Cos - x * m_View.m_Sin) / 100;
        x = xr;
        y = yr;
    }
    return Point{ClampScreen(x + m_View.m_X0), ClampScreen(y + m_View.m_Y0)};
}

CGDIPainter::Point CGDIPainter::GeoToScreen(const GeoPoint& p)
{
    CGlobalLock lock;
    return Transform(p);
}

GeoPoint CGDIPainter::ScreenToGeo(Point q)
{
    CGlobalLock lock;
    const GeoPoint c = m_View.m_Center.Get();
    const std::int64_t s = std::clamp(m_View.m_ScaleD.Get(), kMinScale, kMaxScale);
    const std::int64_t k = std::max(1, m_View.m_CosFactor);
    // Screen positions beyond those the forward transform gives cannot overflow below.
    std::int64_t x = std::clamp<std::int64_t>(static_cast<std::int64_t>(q.x) - m_View.m_X0, -4 * kScreenLimit,
                                              4 * kScreenLimit);
    std::int64_t y = std::clamp<std::int64_t>(static_cast<std::int64_t>(q.y) - m_View.m_Y0, -4 * kScreenLimit,
                                              4 * kScreenLimit);
    if (m_View.m_Cos != 100 || m_View.m_Sin != 0) {
        // The opposite turn to the one in Transform, hence the swapped signs of the sine terms.
        const std::int64_t xr = (x * m_View.m_Cos - y * m_View.m_Sin) / 100;
        const std::int64_t yr = (y * m_View.m_Cos + x * m_View.m_Sin) / 100;
        x = xr;
        y = yr;
    }
    // Undoes the scaling in Transform: 80 pixels at scale 500 and k = 100 give 640 * 80 * 500 /
    // 100 / 256 = 1000 units.
    const std::int64_t lon = c.lon + (640 * x * s / k) / 256;
    const std::int64_t lat = c.lat - (64 * y * s / 10) / 256;
    return GeoPoint(SaturateUnits(lon), SaturateUnits(lat));
}

CGDIPainter::Rect CGDIPainter::GeoRectToScreen(const GeoRect& r)
{
    CGlobalLock lock;
    // Under rotation any corner can be the outermost one, so all four are converted. The result is
    // the upright box around the turned rectangle.
    const Point a = Transform(GeoPoint(r.minLon, r.minLat));
    const Point b = Transform(GeoPoint(r.maxLon, r.minLat));
    const Point c = Transform(GeoPoint(r.minLon, r.maxLat));
    const Point d = Transform(GeoPoint(r.maxLon, r.maxLat));
    return Rect{std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}), std::max({a.x, b.x, c.x, d.x}),
                std::max({a.y, b.y, c.y, d.y})};
}

GeoRect CGDIPainter::ScreenRectToGeo(const Rect& r)
{
    CGlobalLock lock;
    const GeoPoint a = ScreenToGeo(Point{r.left, r.top});
    const GeoPoint b = ScreenToGeo(Point{r.right, r.top});
    const GeoPoint c = ScreenToGeo(Point{r.left, r.bottom});
    const GeoPoint d = ScreenToGeo(Point{r.right, r.bottom});
    return GeoRect(std::min({a.lon, b.lon, c.lon, d.lon}), std::min({a.lat, b.lat, c.lat, d.lat}),
                   std::max({a.lon, b.lon, c.lon, d.lon}), std::max({a.lat, b.lat, c.lat, d.lat}));
}

bool CGDIPainter::IsRectVisible(const GeoRect& g)
{
    // Two tests, because under rotation each box is larger than the shape it encloses: one
    // compares in pixels, the other in map units. Touching edges count as visible.
    const Rect box = GeoRectToScreen(g);
    const Rect& c = m_ClientRect;
    if (box.top > c.bottom || box.bottom < c.top || box.left > c.right || box.right < c.left)
        return false;
    GeoRect view;
    GetViewRect(view);
    return g.maxLat >= view.minLat && g.minLat <= view.maxLat && g.maxLon >= view.minLon && g.minLon <= view.maxLon;
}

const GeoRect& CGDIPainter::GetViewRect(GeoRect& rect)
{
    rect = ScreenRectToGeo(m_ClientRect);
    return rect;
}

void CGDIPainter::SetCenter(const GeoPoint& point, bool manual)
{
    {
        CGlobalLock lock;
        // While following is on, a manual move sets a hold of 60, about a minute of the one-second
        // timer, during which automatic centres are dropped. With following off, a leftover hold
        // would drop manual moves too, so it has to be cleared when following is switched off.
        if (manual && GetOption(kOptionFollowCursor))
            m_View.m_FollowHold = 60;
        else if (m_View.m_FollowHold > 0)
            return;
        m_View.m_PendingCenter = ClampCenter(point);
        m_View.m_bCenterChanged = true;
    }
    Redraw();
}

GeoPoint CGDIPainter::GetCenter()
{
    CGlobalLock lock;
    return m_View.m_Center.Get();
}

int CGDIPainter::GetFollowHold()
{
    CGlobalLock lock;
    return m_View.m_FollowHold;
}

void CGDIPainter::CountDownFollowHold()
{
    CGlobalLock lock;
    if (m_View.m_FollowHold > 0)
        --m_View.m_FollowHold;
}

void CGDIPainter::ClearFollowHold()
{
    CGlobalLock lock;
    m_View.m_FollowHold = 0;
}

CGDIPainter::Point CGDIPainter::GetCursorScreenPos() const
{
    // The offset is subtracted, so a positive one puts the cursor left of and above the centre.
    return Point{m_View.m_X0 - m_View.m_CursorOffset.x, m_View.m_Y0 - m_View.m_CursorOffset.y};
}

GeoPoint CGDIPainter::GetCursorGeo() { return ScreenToGeo(GetCursorScreenPos()); }

bool CGDIPainter::IsOnScreen(Point p) const
{
    return p.x >= m_ClientRect.left && p.x <= m_ClientRect.right && p.y >= m_ClientRect.top &&
           p.y <= m_ClientRect.bottom;
}

double CGDIPainter::GetScale()
{
    CGlobalLock lock;
    return m_View.m_CachedScale / static_cast<double>(std::max(1, m_View.m_CosFactor)) / 25.6;
}

int CGDIPainter::GetScaleD()
{
    CGlobalLock lock;
    return m_View.m_ScaleD.Get();
}

void CGDIPainter::SetScaleD(int value, bool redraw)
{
    {
        CGlobalLock lock;
        m_View.m_ScaleD.Set(value);
    }
    if (redraw)
        Redraw();
}

void CGDIPainter::SetScale(double r)
{
    CGlobalLock lock;
    // Inverse of GetScale: 10 with m_CosFactor 100 gives 25600. The limits and NaN are handled
    // while the value is still a double, since casting an unrepresentable one to int is undefined.
    const double v = r * std::max(1, m_View.m_CosFactor) * 25.6;
    // Truncated to a whole number, a value below 257 is 256 or less.
    int value;
    if (std::isnan(v) || v < kMinScale + 1)
        value = kMinScale;
    else if (v >= kMaxScale)
        value = kMaxScale;
    else
        value = static_cast<int>(v);
    if (value != m_View.m_ScaleD.Get())
        m_View.m_ScaleD.Set(value);
}

void CGDIPainter::ZoomIn()
{
    int s = GetScaleD();
    if (s == kMinScale)
        return;
    s /= 2;
    // A smaller value is a closer view; 500 halves to 250 and is raised to 256.
    SetScaleD(s <= kMinScale ? kMinScale : s, true);
}

void CGDIPainter::ZoomOut()
{
    int s = GetScaleD();
    if (s == kMaxScale)
        return;
    const std::int64_t d = 2 * static_cast<std::int64_t>(s);
    SetScaleD(d > 25599998 ? kMaxScale : static_cast<int>(d), true);
}

void CGDIPainter::ZoomInAt(Point p)
{
    // Moving the centre halfway keeps p in place. With the centre at 400 and p at 500, the new
    // centre is at 450; the 50 pixels left to p become 100 at half the scale. SetCenter comes
    // first because ScreenToGeo must still use the old scale.
    const int dx = (m_View.m_X0 - p.x) / 2;
    const int dy = (m_View.m_Y0 - p.y) / 2;
    if (dx != 0 || dy != 0)
        SetCenter(ScreenToGeo(Point{m_View.m_X0 - dx, m_View.m_Y0 - dy}), true);
    ZoomIn();
}

void CGDIPainter::ZoomOutAt(Point p)
{
    // The new centre is p mirrored in the old one: centre 400 and p 500 give 300, and the 200
    // pixels between them shrink to 100 when the scale doubles, so p stays put.
    if (p.x != m_View.m_X0 || p.y != m_View.m_Y0)
        SetCenter(ScreenToGeo(Point{ClampScreen(2LL * m_View.m_X0 - p.x), ClampScreen(2LL * m_View.m_Y0 - p.y)}), true);
    ZoomOut();
}

void CGDIPainter::ZoomInAtCursor() { ZoomInAt(GetCursorScreenPos()); }
void CGDIPainter::ZoomOutAtCursor() { ZoomOutAt(GetCursorScreenPos()); }

void CGDIPainter::ScrollBy(Point o)
{
    if (o.x == 0 && o.y == 0)
        return;
    SetCenter(ScreenToGeo(Point{m_View.m_X0 - o.x, m_View.m_Y0 - o.y}), true);
}

void CGDIPainter::ApplyPendingCenter()
{
    CGlobalLock lock;
    if (m_View.m_bCenterChanged) {
        m_View.m_Center.Set(m_View.m_PendingCenter);
        m_View.m_bCenterChanged = false;
    }
}

void CGDIPainter::Scroll(Point o)
{
    if (!m_View.m_bCursorMode) {
        ScrollBy(o);
        return;
    }
    const Point step = AccelerateCursorStep(o);
    m_View.m_CursorOffset.x += step.x;
    m_View.m_CursorOffset.y += step.y;
    Rect inner{m_ClientRect.left + 15, m_ClientRect.top + 15, m_ClientRect.right - 15, m_ClientRect.bottom - 15};
    // An area under 30 pixels wide has no room for the margins, so the allowed range shrinks to
    // its middle.
    if (inner.left > inner.right)
        inner.left = inner.right = (m_ClientRect.left + m_ClientRect.right) / 2;
    if (inner.top > inner.bottom)
        inner.top = inner.bottom = (m_ClientRect.top + m_ClientRect.bottom) / 2;
    const Point cur = GetCursorScreenPos();
    if (cur.x >= inner.left && cur.x <= inner.right && cur.y >= inner.top && cur.y <= inner.bottom) {
        Redraw();
        return;
    }
    // Takes back the trial step and moves the cursor by o, just as the map moves, so it keeps its
    // place on the map. With o.x = -30 and step -27, an offset of -200 goes to -227 and then to
    // -170.
    m_View.m_CursorOffset.x -= step.x + o.x;
    m_View.m_CursorOffset.y -= step.y + o.y;
    ScrollBy(o);
}

CGDIPainter::Point CGDIPainter::AccelerateCursorStep(Point o)
{
    const int dx = Sign(o.x);
    const int dy = Sign(o.y);
    // An exact reversal starts again slowly, so the cursor does not overshoot on the way back.
    if (m_View.m_bHadStep && dx == -m_View.m_LastDirX && dy == -m_View.m_LastDirY)
        m_View.m_RepeatCount = 0;
    m_View.m_LastDirX = dx;
    m_View.m_LastDirY = dy;
    const std::uint32_t now = Ticks();
    int factor = 1;
    if (!m_View.m_bHadStep || now - m_View.m_LastStepTick >= 500) {
        m_View.m_RepeatCount = 0;
    } else {
        m_View.m_RepeatCount = std::min(m_View.m_RepeatCount + 1, 8);
        const int n = m_View.m_RepeatCount;
        // In an unbroken run the first two steps are 1 pixel, the next two 3, the next four 9, and
        // later ones 27. Only the sign of o counts.
        factor = n >= 8 ? 27 : n >= 4 ? 9 : n >= 2 ? 3 : 1;
    }
    m_View.m_bHadStep = true;
    m_View.m_LastStepTick = now;
    return Point{dx * factor, dy * factor};
}

void CGDIPainter::SetCursorMode(bool on)
{
    m_View.m_bCursorMode = on;
    if (!on)
        m_View.m_CursorOffset = Point{0, 0};
    Redraw();
}

void CGDIPainter::Redraw()
{
    if (m_pWindow)
        m_pWindow->Invalidate(nullptr);
}
