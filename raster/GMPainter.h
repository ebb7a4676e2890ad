// The raster painter. For now its projection helpers: which tile holds a point, and where a
// point lies on the world pixel grid of a zoom. They use no state of the painter.
#pragma once

#include "foundation/GeoPoint.h"

class CGMPainter {
public:
    // Column and row at level 18 - zoomOne (ZoomOne 1..18; others are taken as the nearest of
    // these) of the tile that holds the point. Points beyond about 85.0511 degrees give rows
    // outside the map (negative in the north); at the poles the row saturates.
    static void LonLatToTile(const GeoPoint& point, int zoomOne, int& x, int& y);

    // Position of the point on the world pixel grid of ZoomOne zoomOne (256 x 2^(zoomOne - 1)
    // pixels wide); the tile that holds a pixel is the pixel / 256.
    static void LonLatToWorldPixel(const GeoPoint& point, int zoomOne, int& px, int& py);
};
