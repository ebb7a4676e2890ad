// Plain value types of the drawing layer: points, sizes, rectangles, colours and the
// modes of the drawing operations. Rectangles keep GDI's meaning: right and bottom are
// exclusive, so a rectangle (0, 0, 10, 10) covers pixels 0..9 in both directions.
#pragma once

#include <cstdint>

namespace platform::gdi {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The intersection of a and b (empty when they do not overlap).
Rect Intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty rectangle adds nothing.
Rect Union(const Rect& a, const Rect& b);

// A colour as GDI keeps it: 0x00BBGGRR.
using Color = std::uint32_t;

constexpr Color Rgb(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned RedOf(Color c) { return c & 0xFF; }
constexpr unsigned GreenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(Color c) { return (c >> 16) & 0xFF; }
// What GetPixel answers for a point outside the picture.
constexpr Color kInvalidColor = 0xFFFFFFFF;

// Pen styles by the numbers that colour-scheme files use (0 solid, 1 dashed, 5 none).
enum class PenStyle : int { Solid = 0, Dash = 1, Null = 5 };

// Whether text cells are filled with the background colour before the glyphs are drawn.
enum class BkMode { Transparent = 1, Opaque = 2 };

// Raster operations of the block transfers.
enum class Rop {
    SrcCopy,    // destination = source
    Blackness,  // destination = black, the source is not read
    SrcInvert,  // destination = source XOR destination
};

// How StretchBlt scales: nearest pixel, or bilinear.
enum class StretchMode { ColorOnColor, Halftone };

// Options of ExtTextOut.
enum TextOutOptions : unsigned {
    kTextOpaque = 2,   // fill the given rectangle with the background colour first
    kTextClipped = 4,  // clip the text to the given rectangle
};

} // namespace platform::gdi
