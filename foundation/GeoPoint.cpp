#include "foundation/GeoPoint.h"

// 2^30 units per 360 degrees; the conversion truncates toward zero.
GeoPoint::GeoPoint(double lonDegrees, double latDegrees)
    : lon(static_cast<int32_t>(lonDegrees * 2982616.177777778)),
      lat(static_cast<int32_t>(latDegrees * 2982616.177777778))
{
}
