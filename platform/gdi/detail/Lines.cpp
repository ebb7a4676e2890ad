#include "platform/gdi/detail/Lines.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi::detail {

namespace {

// ceil(a / b) for b > 0, in 128 bits: coordinates may span the whole int range, and the
// result is clamped to it.
std::int64_t CeilDiv(__int128 a, __int128 b)
{
    const __int128 q = a >= 0 ? (a + b - 1) / b : -((-a) / b);
    const __int128 limit = __int128(1) << 40;
    return std::int64_t(q > limit ? limit : q < -limit ? -limit : q);
}

} // namespace

void ThinSegment(const Pixels& px, Point a, Point b, std::uint32_t word, bool dashed, std::int64_t& dashPos)
{
    const std::int64_t dx = std::int64_t(b.x) - a.x;
    const std::int64_t dy = std::int64_t(b.y) - a.y;
    if (dx == 0 && dy == 0)
        return;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // Pixel i (0 <= i < n) lies at major = m0 + sm * i, minor = n0 + sn * k(i) with
    // k(i) = floor((2 i an + am) / (2 am)): the rounded minor offset of Bresenham.
    const std::int64_t am = xMajor ? std::abs(dx) : std::abs(dy);
    const std::int64_t an = xMajor ? std::abs(dy) : std::abs(dx);
    const int sm = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int sn = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t m0 = xMajor ? a.x : a.y;
    const std::int64_t n0 = xMajor ? a.y : a.x;
    const std::int64_t mlo = xMajor ? px.clip.left : px.clip.top;
    const std::int64_t mhi = (xMajor ? px.clip.right : px.clip.bottom) - 1;
    const std::int64_t nlo = xMajor ? px.clip.top : px.clip.left;
    const std::int64_t nhi = (xMajor ? px.clip.bottom : px.clip.right) - 1;
    const std::int64_t n = am;
    const std::int64_t startDash = dashPos;
    dashPos += n;

    std::int64_t lo = 0, hi = n - 1;
    if (sm > 0) {
        lo = std::max(lo, mlo - m0);
        hi = std::min(hi, mhi - m0);
    } else {
        lo = std::max(lo, m0 - mhi);
        hi = std::min(hi, m0 - mlo);
    }
    const std::int64_t klo = sn > 0 ? nlo - n0 : n0 - nhi;
    const std::int64_t khi = sn > 0 ? nhi - n0 : n0 - nlo;
    if (khi < 0 || klo > khi)
        return;
    if (klo > 0) {
        if (an == 0)
            return;
        lo = std::max(lo, CeilDiv(__int128(2) * am * klo - am, __int128(2) * an));
    }
    if (an > 0)
        hi = std::min(hi, CeilDiv(__int128(2) * am * (khi + 1) - am, __int128(2) * an) - 1);
    if (lo > hi)
        return;

    const __int128 q = __int128(2) * lo * an + am;
    std::int64_t rem = std::int64_t(q % (2 * am));
    const std::int64_t k = std::int64_t(q / (2 * am));
    const std::int64_t major = m0 + sm * lo;
    const std::int64_t minor = n0 + sn * k;
    const std::int64_t x = xMajor ? major : minor;
    const std::int64_t y = xMajor ? minor : major;
    std::uint32_t* p = px.bits + y * px.stride + x;
    const std::ptrdiff_t majorStep = xMajor ? sm : std::ptrdiff_t(sm) * px.stride;
    const std::ptrdiff_t minorStep = xMajor ? std::ptrdiff_t(sn) * px.stride : sn;
    const std::int64_t twoAm = 2 * am, twoAn = 2 * an;
    if (!dashed) {
        for (std::int64_t i = lo; i <= hi; ++i) {
            *p = word;
            p += majorStep;
            rem += twoAn;
            if (rem >= twoAm) {
                rem -= twoAm;
                p += minorStep;
            }
        }
    } else {
        int phase = int((startDash + lo) % kDashPeriod);
        for (std::int64_t i = lo; i <= hi; ++i) {
            if (phase < kDashOn)
                *p = word;
            if (++phase == kDashPeriod)
                phase = 0;
            p += majorStep;
            rem += twoAn;
            if (rem >= twoAm) {
                rem -= twoAm;
                p += minorStep;
            }
        }
    }
}

std::vector<DiscRow> MakeDisc(int diameter)
{
    // Pixels whose centres lie within the circle of that diameter, centred where Qt centres
    // a wide line through the point: on the pixel's centre for odd widths, on its top-left
    // corner for even ones, so the disc fits the line's band exactly. Rows and columns are
    // taken half-open like the edges of the band.
    std::vector<DiscRow> rows;
    const double r = diameter / 2.0;
    const double o = diameter % 2 ? 0.0 : 0.5;
    for (int dy = -diameter; dy <= diameter; ++dy) {
        const double cy = dy + o;
        if (cy < -r || cy >= r)
            continue;
        const double hw = std::sqrt(std::max(0.0, r * r - cy * cy));
        const int x0 = int(std::ceil(-hw - o));
        const int x1 = int(std::ceil(hw - o));
        if (x1 > x0)
            rows.push_back({dy, x0, x1});
    }
    return rows;
}

void FillDisc(const Pixels& px, Point centre, const std::vector<DiscRow>& disc, std::uint32_t word)
{
    for (const DiscRow& row : disc) {
        const std::int64_t y = std::int64_t(centre.y) + row.dy;
        if (y < px.clip.top || y >= px.clip.bottom)
            continue;
        const std::int64_t x0 = std::max<std::int64_t>(std::int64_t(centre.x) + row.dx0, px.clip.left);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(centre.x) + row.dx1, px.clip.right);
        if (x1 > x0)
            std::fill(px.bits + y * px.stride + x0, px.bits + y * px.stride + x1, word);
    }
}

} // namespace platform::gdi::detail
