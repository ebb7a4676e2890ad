/*
 * Builds a fixed-point position from degrees by converting each coordinate separately.
 */
#include "foundation/GeoPoint.h"

#include "foundation/Geodesy.h"

GeoPoint::GeoPoint(double lonDegrees, double latDegrees)
    : lon(DegreesToUnits(lonDegrees)), lat(DegreesToUnits(latDegrees))
{
}
