#include "foundation/Geodesy.h"
#include "raster/GMPainter.h"
#include "raster/TileArithmetic.h"
#include "raster/TileKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxLat = 85.05112877980659;

// The usual Web-Mercator tile of a point, written independently of the code under test.
void ReferenceTile(double lon, double lat, int zoom, int& x, int& y)
{
    const double n = std::pow(2.0, zoom);
    x = int(std::floor((lon + 180.0) / 360.0 * n));
    const double r = lat * kPi / 180.0;
    y = int(std::floor((1.0 - std::log(std::tan(r) + 1.0 / std::cos(r)) / kPi) / 2.0 * n));
}

// Latitude of the north edge of row y of 2^zoom rows: the inverse Mercator (Gudermannian).
double ReferenceNorthEdge(double y, int zoom)
{
    const double n = std::pow(2.0, zoom);
    return std::atan(std::sinh(kPi * (1.0 - 2.0 * y / n))) * 180.0 / kPi;
}

} // namespace

TEST(TileKey, CoordinatesKeepTheirTwentyFourBits)
{
    TileKey k(3, 2, -1, 0x7FFFFF);
    EXPECT_EQ(k.x, -1);
    EXPECT_EQ(k.y, 0x7FFFFF);
    EXPECT_EQ(sizeof(TileKey), 12u);
    k = TileKey(3, 2, 0x1000005, 0x7FFFFF); // the 25th bit is not part of the column
    EXPECT_EQ(k.x, 5);
    EXPECT_EQ(k, TileKey(3, 2, 5, 0x7FFFFF));
    EXPECT_FALSE(k == TileKey(3, 1, 5, 0x7FFFFF));
}

TEST(TileKey, OrderIsLevelColumnTypeRow)
{
    LessTileKey less;
    // Every key of level 12 comes before any key of level 13, whatever the columns.
    EXPECT_TRUE(less(TileKey(12, 7, 1000, 1000), TileKey(13, 0, 0, 0)));
    EXPECT_FALSE(less(TileKey(13, 0, 0, 0), TileKey(12, 7, 1000, 1000)));
    // Keys that differ only in type are ordered by the type.
    EXPECT_TRUE(less(TileKey(5, 2, 3, 4), TileKey(5, 3, 3, 4)));
    // Column before type, type before row; columns compare signed.
    EXPECT_TRUE(less(TileKey(5, 9, 3, 9), TileKey(5, 1, 4, 0)));
    EXPECT_TRUE(less(TileKey(5, 1, 3, 9), TileKey(5, 2, 3, 0)));
    EXPECT_TRUE(less(TileKey(5, 1, -1, 0), TileKey(5, 1, 0, 0)));
    EXPECT_FALSE(less(TileKey(5, 1, 3, 4), TileKey(5, 1, 3, 4)));

    // The greatest key of a set is of the coarsest level with the greatest column.
    std::set<TileKey, LessTileKey> queue = {TileKey(10, 1, 900, 5), TileKey(12, 2, 3, 7),
                                           TileKey(12, 1, 4, 0), TileKey(11, 3, 99, 99)};
    EXPECT_EQ(*queue.rbegin(), TileKey(12, 1, 4, 0));
}

TEST(TileKey, BitmapKeysOrderByTileThenSize)
{
    const TileKey a(5, 1, 3, 4), b(5, 1, 3, 5);
    EXPECT_TRUE((TileBitmapKey{a, 300, 10} < TileBitmapKey{b, 1, 1}));
    EXPECT_TRUE((TileBitmapKey{a, 255, 999} < TileBitmapKey{a, 256, 1}));
    EXPECT_TRUE((TileBitmapKey{a, 256, 255} < TileBitmapKey{a, 256, 256}));
    EXPECT_FALSE((TileBitmapKey{a, 256, 256} < TileBitmapKey{a, 256, 256}));
}

TEST(TileArithmetic, TileEdges)
{
    EXPECT_DOUBLE_EQ(TileXToLongitude(0, 17), -180.0);
    EXPECT_DOUBLE_EQ(TileXToLongitude(1, 17), 180.0);
    EXPECT_NEAR(TileYToLatitude(0, 17), kMaxLat, 1e-12);
    EXPECT_NEAR(TileYToLatitude(1, 17), -kMaxLat, 1e-12);
    for (unsigned level = 0; level <= 17; ++level) {
        const int n = 1 << (17 - level);
        if (n > 1) { // the whole-world tile has no middle row
            EXPECT_NEAR(TileYToLatitude(n / 2, level), 0.0, 1e-12) << level;
            EXPECT_DOUBLE_EQ(TileXToLongitude(n / 2, level), 0.0) << level;
        }
        // Against the inverse Mercator at a few rows of each level.
        for (int y : {0, n / 3, n / 2 + 1, n - 1, n})
            EXPECT_NEAR(TileYToLatitude(y, level), ReferenceNorthEdge(y, 17 - level), 1e-9)
                << level << " " << y;
    }
    // Level 255 stands for 2^18 tiles per axis.
    EXPECT_DOUBLE_EQ(TileXToLongitude(1, 255), -180.0 + 360.0 / (1 << 18));
    EXPECT_NEAR(TileYToLatitude(1, 255), ReferenceNorthEdge(1, 18), 1e-9);
}

TEST(TileArithmetic, SphericalMercatorMetres)
{
    EXPECT_NEAR(LongitudeTo3785(180.0), 20037508.342789244, 1e-6);
    EXPECT_NEAR(LongitudeTo3785(-90.0), -10018754.171394622, 1e-6);
    EXPECT_NEAR(LatitudeTo3785(0.0), 0.0, 1e-6);
    // The north edge of the map is as far north as 180 degrees is east: the square world.
    EXPECT_NEAR(LatitudeTo3785(kMaxLat), 20037508.342789244, 1e-3);
    // Mercator northing R ln(tan(pi/4 + phi/2)) at 45 degrees south.
    EXPECT_NEAR(LatitudeTo3785(-45.0), 6378137.0 * std::log(std::tan(kPi / 8)), 1e-6);
}

TEST(TileArithmetic, Rescale)
{
    struct Case { unsigned target; uint32_t x, y; uint8_t level; uint32_t wantX, wantY; uint8_t wantLevel; };
    const Case cases[] = {
        {12, 7, 13, 10, 1, 3, 12},                 // coarser: halved twice
        {8, 7, 13, 10, 28, 52, 8},                 // finer: times four
        {18, 7, 13, 10, 7, 13, 10},                // 18 or more: nothing changes
        {0xFFFFFFFFu, 7, 13, 10, 7, 13, 10},       // a negative target read unsigned
        {10, 7, 13, 10, 7, 13, 10},                // same level
        {0, 1, 1, 17, 1u << 17, 1u << 17, 0},      // whole world to the finest level
        {17, 0xFFFFFu, 5, 0, 7, 0, 17},            // finest to the whole world
        {0, 3, 3, 200, 0, 0, 0},                   // a shift of 32 or more gives 0
    };
    for (const Case& c : cases) {
        uint32_t x = c.x, y = c.y;
        uint8_t level = c.level;
        EXPECT_EQ(RescaleTile(c.target, x, y, level), c.target);
        EXPECT_EQ(x, c.wantX) << c.target;
        EXPECT_EQ(y, c.wantY) << c.target;
        EXPECT_EQ(level, c.wantLevel) << c.target;
    }
}

TEST(TileArithmetic, QuadtreeSpellings)
{
    struct Case { int x, y, n, count, start; const char* letters; const char* digits; };
    const Case cases[] = {
        {0, 0, 1, 0, 0, "t", ""},          // whole world
        {1, 0, 2, 0, 0, "tr", "1"},
        {0, 1, 2, 0, 0, "tt", "2"},
        {1, 1, 2, 0, 0, "ts", "3"},
        {3, 3, 3, 0, 0, "tss", "33"},
        {3, 5, 4, 0, 0, "ttrs", "213"},
        {-1, 0, 2, 0, 0, "tr", "1"},       // the column wraps round the world
        {9, 0, 3, 0, 0, "tqr", "01"},      // 9 wraps to 1 of 4
        {-7, 2, 3, 0, 0, "ttr", "21"},     // -7 wraps to 1 of 4
        {3, 5, 4, 2, 1, "tr", "13"},       // two characters from the second
        {3, 5, 4, 0, 1, "", ""},           // a start without a count gives nothing
        {3, 5, 4, 9, 0, "ttrs", "213"},    // a count beyond the end gives the rest
        {3, 5, 4, 1, 4, "", ""},           // start at the end
        {3, 5, 0, 0, 0, "", ""},           // no length at all
        {3, 5, 40, 0, 0, "", ""},          // a length no grid has
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeQuadtreeString<char>(c.x, c.y, c.n, c.count, c.start), c.letters)
            << c.x << "," << c.y << "," << c.n;
        EXPECT_EQ(MakeQuadKey<char>(c.x, c.y, c.n, c.count, c.start), c.digits)
            << c.x << "," << c.y << "," << c.n;
        const std::string l = c.letters, d = c.digits;
        EXPECT_EQ(MakeQuadtreeString<wchar_t>(c.x, c.y, c.n, c.count, c.start),
                  std::wstring(l.begin(), l.end()));
        EXPECT_EQ(MakeQuadKey<wchar_t>(c.x, c.y, c.n, c.count, c.start),
                  std::wstring(d.begin(), d.end()));
    }
    // A part of a full text of 5 characters: characters 2 to 4; from 5 on nothing.
    EXPECT_EQ(MakeQuadtreeString<char>(5, 9, 5, 3, 2), MakeQuadtreeString<char>(5, 9, 5, 0, 0).substr(2));
    EXPECT_EQ(MakeQuadtreeString<char>(5, 9, 5, 3, 5), "");
    EXPECT_EQ(MakeQuadtreeString<char>(5, 9, 5, 3, 6), "");
}

TEST(TileArithmetic, QuadKeyDigitsAreTheColumnAndRowBits)
{
    // Digit i is bit i of the column plus twice bit i of the row, most significant first.
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        const int n = 1 + int(rng() % 18);
        const int m = 1 << (n - 1);
        const int x = int(rng() % unsigned(m)), y = int(rng() % unsigned(m));
        std::string want;
        for (int b = n - 2; b >= 0; --b)
            want += char('0' + ((x >> b) & 1) + 2 * ((y >> b) & 1));
        ASSERT_EQ(MakeQuadKey<char>(x, y, n, 0, 0), want) << x << "," << y << "," << n;
        const std::string letters = MakeQuadtreeString<char>(x, y, n, 0, 0);
        ASSERT_EQ(letters.size(), size_t(n));
        for (size_t k = 0; k < want.size(); ++k)
            ASSERT_EQ(letters[k + 1], "qrts"[want[k] - '0']);
    }
}

TEST(TileArithmetic, TileMeetsRectangle)
{
    // Tile (level 16, x 1, y 0): the north-east quarter, 0..180 east, 0..85.05 north.
    const TileKey ne(16, 1, 1, 0);
    const int north = DegreesToUnits(TileYToLatitude(0, 16));
    const int east = DegreesToUnits(180.0);
    struct Case { GeoRect rect; bool meets; };
    const Case cases[] = {
        {GeoRect(DegreesToUnits(10.0), DegreesToUnits(10.0), DegreesToUnits(20.0), DegreesToUnits(20.0)), true},
        {GeoRect(DegreesToUnits(-20.0), DegreesToUnits(10.0), DegreesToUnits(-10.0), DegreesToUnits(20.0)), false},
        {GeoRect(DegreesToUnits(10.0), DegreesToUnits(-20.0), DegreesToUnits(20.0), DegreesToUnits(-10.0)), false},
        // Only touching an edge or a corner is meeting.
        {GeoRect(DegreesToUnits(-20.0), DegreesToUnits(10.0), 0, DegreesToUnits(20.0)), true},
        {GeoRect(DegreesToUnits(-20.0), DegreesToUnits(-20.0), 0, 0), true},
        {GeoRect(DegreesToUnits(-20.0), DegreesToUnits(-20.0), -1, 0), false},
        {GeoRect(DegreesToUnits(10.0), north, DegreesToUnits(20.0), north + 1000), true},
        {GeoRect(DegreesToUnits(10.0), north + 1, DegreesToUnits(20.0), north + 1000), false},
        {GeoRect(east, DegreesToUnits(10.0), east + 10, DegreesToUnits(20.0)), true},
        // A rectangle that holds the whole tile.
        {GeoRect(DegreesToUnits(-179.0), DegreesToUnits(-89.0), DegreesToUnits(179.0), DegreesToUnits(89.0)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TileIntersectsRect(ne, c.rect), c.meets)
            << c.rect.minLon << " " << c.rect.minLat << " " << c.rect.maxLon << " " << c.rect.maxLat;

    // The whole world tile meets everything on the map; the finest level works too.
    EXPECT_TRUE(TileIntersectsRect(TileKey(17, 1, 0, 0), GeoRect(0, 0, 1, 1)));
    int x = 0, y = 0;
    const GeoPoint p(13.4, 52.5);
    CGMPainter::LonLatToTile(p, 18, x, y);
    EXPECT_TRUE(TileIntersectsRect(TileKey(0, 1, x, y), GeoRect(p.lon, p.lat, p.lon, p.lat)));
    EXPECT_FALSE(TileIntersectsRect(TileKey(0, 1, x + 2, y), GeoRect(p.lon, p.lat, p.lon, p.lat)));
    EXPECT_FALSE(TileIntersectsRect(TileKey(0, 1, x, y - 2), GeoRect(p.lon, p.lat, p.lon, p.lat)));
}

TEST(TileArithmetic, PointToTile)
{
    int x = -5, y = -5;
    CGMPainter::LonLatToTile(GeoPoint(0, 0), 1, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    CGMPainter::LonLatToTile(GeoPoint(0, 0), 2, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);

    // Against the usual Web-Mercator formula on random points of the map at every zoom.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lonDist(-179.9999, 179.9999), latDist(-85.0, 85.0);
    for (int i = 0; i < 3000; ++i) {
        const GeoPoint p(lonDist(rng), latDist(rng));
        const double lon = UnitsToDegrees(p.lon), lat = UnitsToDegrees(p.lat);
        for (int zoomOne = 1; zoomOne <= 18; ++zoomOne) {
            int wantX = 0, wantY = 0;
            ReferenceTile(lon, lat, zoomOne - 1, wantX, wantY);
            CGMPainter::LonLatToTile(p, zoomOne, x, y);
            ASSERT_EQ(x, wantX) << lon << " " << lat << " z1=" << zoomOne;
            // A point within a hair of a row edge may round either way.
            if (y != wantY) {
                int other = 0, dummy = 0;
                ReferenceTile(lon, lat + 1e-9 * (y < wantY ? 1 : -1), zoomOne - 1, dummy, other);
                ASSERT_EQ(y, other) << lon << " " << lat << " z1=" << zoomOne;
            }
            // The world pixel lies in that tile.
            int px = 0, py = 0;
            CGMPainter::LonLatToWorldPixel(p, zoomOne, px, py);
            ASSERT_EQ(px / 256, x);
            ASSERT_EQ(py / 256, y);
        }
    }
}

TEST(TileArithmetic, PointsOffTheMap)
{
    int x = 0, y = 0;
    // West of the meridian is the column west of it, not the one truncation toward zero gives.
    CGMPainter::LonLatToTile(GeoPoint(-1, 0), 2, x, y);
    EXPECT_EQ(x, 0);
    CGMPainter::LonLatToTile(GeoPoint(-0.0001, 10.0), 18, x, y);
    EXPECT_EQ(x, (1 << 16) - 1);
    // North of the map: negative rows; south: rows of N or more.
    CGMPainter::LonLatToTile(GeoPoint(0.0, 85.2), 3, x, y);
    EXPECT_EQ(y, -1);
    CGMPainter::LonLatToTile(GeoPoint(0.0, -85.2), 3, x, y);
    EXPECT_EQ(y, 4);
    // The poles themselves saturate instead of overflowing.
    CGMPainter::LonLatToTile(GeoPoint(0.0, 90.0), 18, x, y);
    EXPECT_LT(y, 0);
    CGMPainter::LonLatToTile(GeoPoint(0.0, -90.0), 18, x, y);
    EXPECT_GT(y, 1 << 17);
    int px = 0, py = 0;
    CGMPainter::LonLatToWorldPixel(GeoPoint(0.0, 90.0), 18, px, py);
    EXPECT_LT(py, 0);
    CGMPainter::LonLatToWorldPixel(GeoPoint(180.0, 0.0), 1, px, py);
    EXPECT_EQ(px, 256);
    EXPECT_EQ(py, 128);
}
