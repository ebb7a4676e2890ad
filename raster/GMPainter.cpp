#include "raster/GMPainter.h"

#include "foundation/Geodesy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;

int ClampZoomOne(int zoomOne)
{
    return std::clamp(zoomOne, 1, 18);
}

// floor() into an int; the poles give infinities, which saturate.
int FloorToInt(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::floor(v);
    if (v <= double(INT_MIN))
        return INT_MIN;
    if (v >= double(INT_MAX))
        return INT_MAX;
    return int(v);
}

// The Mercator row of a latitude on a grid w pixels wide.
double MercatorRow(int latUnits, double w)
{
    const double s = std::sin(UnitsToDegrees(latUnits) * 0.017453292519943295);
    return w / 2 - (w / (2 * kPi)) * 0.5 * std::log((1 + s) / (1 - s));
}

} // namespace

void CGMPainter::LonLatToTile(const GeoPoint& point, int zoomOne, int& x, int& y)
{
    const int z = ClampZoomOne(zoomOne);
    const int64_t n = int64_t(1) << (z - 1);
    // The world is 2^30 units wide from -2^29 (180 degrees west). Rounding down, not toward
    // zero: a point west of the meridian lies in the column west of the one truncation gives.
    x = int((int64_t(point.lon) + (int64_t(1) << 29)) >> (31 - z));
    const int p = FloorToInt(MercatorRow(point.lat, 256.0 * double(n)));
    // Likewise a pixel row north of the map belongs to a negative row.
    y = int(std::floor(p / 256.0));
}

void CGMPainter::LonLatToWorldPixel(const GeoPoint& point, int zoomOne, int& px, int& py)
{
    const int z = ClampZoomOne(zoomOne);
    const double w = 256.0 * std::ldexp(1.0, z - 1);
    px = FloorToInt(UnitsToDegrees(point.lon) * w / 360 + w / 2);
    py = FloorToInt(MercatorRow(point.lat, w));
}
