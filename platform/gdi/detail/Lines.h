// Line drawing straight into 32-bit pixels, for the pens that maps use most: one-pixel
// solid and dashed lines (Bresenham, the end point left out as GDI does, cut to the clip
// before the first step so far-away points cost nothing) and the round ends and joins of
// wide solid pens.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <vector>

namespace platform::gdi::detail {

struct Pixels {
    std::uint32_t* bits;
    int stride; // words per row
    Rect clip;  // within the picture
};

// One-pixel dashes: 18 pixels drawn, 6 left out.
constexpr int kDashOn = 18;
constexpr int kDashPeriod = 24;

// The pixels from a towards b, without b. With dashed, dashPos counts the pixels of the
// line so far (it carries the pattern from one segment to the next) and is advanced.
void ThinSegment(const Pixels& px, Point a, Point b, std::uint32_t word, bool dashed, std::int64_t& dashPos);

// Rows of a filled disc of a given diameter around a point: for each row dy from the
// point, the pixels dx0 <= dx < dx1.
struct DiscRow {
    int dy, dx0, dx1;
};
std::vector<DiscRow> MakeDisc(int diameter);
void FillDisc(const Pixels& px, Point centre, const std::vector<DiscRow>& disc, std::uint32_t word);

} // namespace platform::gdi::detail
