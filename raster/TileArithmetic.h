// Conversions between tiles and coordinates: tile edges in degrees, the EPSG:3785 plane
// (spherical Mercator metres), change of level, the two quadtree spellings of a tile that tile
// services use in URLs and file names, and the test of a tile against a map rectangle.
// Everything is pure and takes no lock.
//
// Three zoom numberings are in use: the level L (0 finest .. 17 whole world), the zoom
// z = 17 - L and the ZoomOne 18 - L (1 .. 18). A level has 2^(17 - L) tiles per axis.
#pragma once

#include "foundation/GeoPoint.h"
#include "raster/TileKey.h"

#include <cstdint>
#include <string>

// The exponents are formed in 8-bit arithmetic, so level 255 acts as level -1 (2^18 tiles per
// axis): the edges of a zoom-18 sub-tile.
double TileXToLongitude(int x, unsigned level);   // west edge of column x, degrees
double TileYToLatitude(int y, unsigned level);    // north edge of row y, degrees

double LongitudeTo3785(double degrees);           // metres east
double LatitudeTo3785(double degrees);            // metres north

// Moves the column and row to the target level: left shifts towards a finer level (the
// top-left tile), right shifts towards a coarser one (the tile that holds this one); a shift of
// 32 or more gives 0. A target of 18 or more changes nothing. Returns the target.
unsigned RescaleTile(unsigned target, uint32_t& x, uint32_t& y, uint8_t& level);

// "t" and n - 1 letters q, r, s, t (clockwise from the north-west quarter), n characters in
// all; the sources pass n = 18 - L. The digit form has the n - 1 digits 0..3 only. The column
// wraps round the world, the row does not. When count > 0 or start > 0 only the part that
// begins at start with at most count characters is returned (empty when start is past the
// end). A length outside 1..32 gives the empty text.
template <class Char>
std::basic_string<Char> MakeQuadtreeString(int x, int y, int n, int count, int start);
template <class Char>
std::basic_string<Char> MakeQuadKey(int x, int y, int n, int count, int start);

extern template std::string MakeQuadtreeString<char>(int, int, int, int, int);
extern template std::wstring MakeQuadtreeString<wchar_t>(int, int, int, int, int);
extern template std::string MakeQuadKey<char>(int, int, int, int, int);
extern template std::wstring MakeQuadKey<wchar_t>(int, int, int, int, int);

// True when the tile and the rectangle (GeoPoint units) meet, edges included.
bool TileIntersectsRect(const TileKey& tile, const GeoRect& rect);
