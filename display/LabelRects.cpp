#include "display/LabelRects.h"

bool CLabelRects::Reserve(const platform::gdi::Rect& r)
{
    for (const platform::gdi::Rect& t : m_Rects) {
        // Halves in 64 bits: screen coordinates are clamped to a million but may be summed.
        const long long midX = (static_cast<long long>(t.left) + t.right) / 2;
        const long long midY = (static_cast<long long>(t.top) + t.bottom) / 2;
        if (r.left <= midX && r.right >= t.left && r.top <= midY && r.bottom >= t.top)
            return false;
    }
    m_Rects.push_back(r);
    return true;
}
