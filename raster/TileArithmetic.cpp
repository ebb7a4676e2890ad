/*
 * Converts tile columns and rows to degrees and degrees to spherical Mercator metres, moves tiles
 * between levels, spells them as quadtree text and tests a tile against a rectangle. The functions
 * share no state and need no order of calls. Both quadtree spellings take their digits from one
 * helper and are cut to a substring last. The rectangle test works out its own edges and compares
 * them in map units.
 */
#include "raster/TileArithmetic.h"

#include "foundation/Geodesy.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

double TileXToLongitude(int x, unsigned level)
{
    const uint8_t e = uint8_t(17 - level);
    return double(x) * 360.0 / std::ldexp(1.0, e) - 180.0;
}

double TileYToLatitude(int y, unsigned level)
{
    // With 256-pixel tiles the world is 2^(24 - level) pixels high, so t runs from 1 at the north
    // edge to -1 at the south edge. At level 17 row 0 gives t = 1, about 85.0511 degrees.
    const uint8_t e = uint8_t(24 - level);
    const double t = 1.0 - double(y) * 256.0 / std::ldexp(1.0, e);
    return (std::atan(std::exp(kPi * t)) / kPi - 0.25) * 360.0;
}

double LongitudeTo3785(double degrees)
{
    return degrees * 111319.49079327358;
}

double LatitudeTo3785(double degrees)
{
    return std::log(std::tan((degrees * 0.5 + 45.0) * 0.017453292519943295)) * 6378137.0;
}

unsigned RescaleTile(unsigned target, uint32_t& x, uint32_t& y, uint8_t& level)
{
    if (target >= 18)
        return target;
    const int d = int(level) - int(target);
    if (d > 0) {
        // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test. From level 5
        // to level 3, column 3 becomes 12.
        x = d >= 32 ? 0 : x << d;
        y = d >= 32 ? 0 : y << d;
    } else if (d < 0) {
        x = -d >= 32 ? 0 : x >> -d;
        y = -d >= 32 ? 0 : y >> -d;
    }
    level = uint8_t(target);
    return target;
}

namespace {

// The n - 1 quarters of the tile, most significant first: 0 + column bit + 2 x row bit.
template <class Char>
std::basic_string<Char> QuarterDigits(int x, int y, int n, const char* symbols)
{
    std::basic_string<Char> text;
    if (n < 1 || n > 32)
        return text;
    int64_t m = int64_t(1) << (n - 1);
    // The remainder keeps the sign of x, so a negative one is lifted: with n = 3, column -1
    // becomes 3.
    int64_t cx = x % m;
    if (cx < 0)
        cx += m;
    int64_t cy = y;
    for (int i = 1; i < n; ++i) {
        m /= 2;
        // Column 1, row 2 with n = 3 gives index 2, then index 1.
        const int column = cx >= m ? 1 : 0;
        const int row = cy >= m ? 1 : 0;
        text += Char(symbols[column + 2 * row]);
        if (column)
            cx -= m;
        if (row)
            cy -= m;
    }
    return text;
}

template <class Char>
std::basic_string<Char> Part(const std::basic_string<Char>& full, int count, int start)
{
    if (count <= 0 && start <= 0)
        return full;
    if (start < 0)
        start = 0;
    if (size_t(start) >= full.size())
        return std::basic_string<Char>();
    return full.substr(size_t(start), count > 0 ? size_t(count) : 0);
}

} // namespace

template <class Char>
std::basic_string<Char> MakeQuadtreeString(int x, int y, int n, int count, int start)
{
    // Without this test the leading letter would remain for a refused length.
    if (n < 1 || n > 32)
        return std::basic_string<Char>();
    std::basic_string<Char> full(1, Char('t'));
    // Index 2 is the south-west quarter, so the clockwise letters are listed as q, r, t, s.
    full += QuarterDigits<Char>(x, y, n, "qrts");
    return Part(full, count, start);
}

template <class Char>
std::basic_string<Char> MakeQuadKey(int x, int y, int n, int count, int start)
{
    return Part(QuarterDigits<Char>(x, y, n, "0123"), count, start);
}

template std::string MakeQuadtreeString<char>(int, int, int, int, int);
template std::wstring MakeQuadtreeString<wchar_t>(int, int, int, int, int);
template std::string MakeQuadKey<char>(int, int, int, int, int);
template std::wstring MakeQuadKey<wchar_t>(int, int, int, int, int);

bool TileIntersectsRect(const TileKey& tile, const GeoRect& rect)
{
    const double n = std::ldexp(1.0, uint8_t(17 - tile.level));
    auto lon = [n](int x) { return DegreesToUnits((2.0 * x / n - 1.0) * 180.0); };
    auto lat = [n](int y) {
        const double f = std::exp(2.0 * kPi * (1.0 - 2.0 * y / n));
        // Far north f overflows to infinity: the edge is the pole.
        const double s = std::isinf(f) ? 1.0 : (f - 1.0) / (f + 1.0);
        return DegreesToUnits(std::asin(s) * 57.29577951308232);
    };
    const int west = lon(tile.x);
    const int east = lon(tile.x + 1);
    const int north = lat(tile.y);
    const int south = lat(tile.y + 1);
    // The strict comparisons let a shared edge count as meeting.
    if (rect.maxLat < std::min(north, south) || rect.minLat > std::max(north, south))
        return false;
    if (rect.maxLon < std::min(west, east) || rect.minLon > std::max(west, east))
        return false;
    return true;
}
