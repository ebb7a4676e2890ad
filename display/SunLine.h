// The direction to the Sun on the map: a narrow wedge of two long lines from the fix.
#pragma once

#include "foundation/GeoPoint.h"

class CGDIPainter;

// The program's line type of the sun direction (styled by the colour scheme).
inline constexpr unsigned kTypeSunAzimuth = 0x204;

// Draws, during a paint pass, two lines of kTypeSunAzimuth from the fix's screen point toward
// the Sun's azimuth (degrees clockwise from north), each ten times the larger side of the view
// long, a little apart on either side of the direction, with the view's rotation taken off.
void PaintSunAzimuth(CGDIPainter& painter, const GeoPoint& fix, double azimuth);
