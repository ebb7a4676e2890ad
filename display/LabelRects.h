// A list of screen rectangles taken by point icons or point labels during one paint
// pass, so that later ones do not pile up on earlier ones.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <vector>

class CLabelRects {
public:
    void Clear() { m_Rects.clear(); }
    // Takes the rectangle unless it meets the upper-left quarter of one already taken.
    bool Reserve(const platform::gdi::Rect& rect);
    std::size_t Count() const { return m_Rects.size(); }

private:
    std::vector<platform::gdi::Rect> m_Rects;
};
