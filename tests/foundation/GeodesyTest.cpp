#include "foundation/Geodesy.h"
#include "tests/support/RunTool.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace {

constexpr double kPi = 3.14159265358979323846;

GeoPoint Deg(double lon, double lat)
{
    return GeoPoint(lon, lat);
}

std::string Fixed(double v, int digits = 9)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

} // namespace

TEST(GeodesyUnits, ConversionsTruncateTowardZero)
{
    EXPECT_EQ(DegreesToUnits(180.0), 1 << 29);
    EXPECT_EQ(DegreesToUnits(-90.0), -(1 << 28));
    EXPECT_EQ(DegreesToUnits(-0.5 / 2982616.177777778), 0);
    EXPECT_EQ(DegreesToUnits(0.99999 / 2982616.177777778), 0);
    EXPECT_EQ(DegreesToUnits(-1.5 / 2982616.177777778), -1);
    EXPECT_DOUBLE_EQ(UnitsToDegrees(1 << 29), 180.0);
    EXPECT_DOUBLE_EQ(UnitsToDegrees(-(1 << 28)), -90.0);
    EXPECT_DOUBLE_EQ(UnitsToDegrees(1), 3.3527612686157227e-07);

    const GeoPoint p(13.4, -52.5);
    EXPECT_EQ(p.lon, DegreesToUnits(13.4));
    EXPECT_EQ(p.lat, DegreesToUnits(-52.5));
    EXPECT_NEAR(UnitsToDegrees(p.lon), 13.4, 3.4e-7);
}

TEST(GeodesyUnits, GarbledDegreesSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(DegreesToUnits(1e10), INT_MAX);
    EXPECT_EQ(DegreesToUnits(-1e10), INT_MIN);
    EXPECT_EQ(DegreesToUnits(std::numeric_limits<double>::infinity()), INT_MAX);
    EXPECT_EQ(DegreesToUnits(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(DegreesToUnits(719.9), static_cast<int>(719.9 * 2982616.177777778));
}

TEST(GeodesyCosTable, EntriesAreTruncatedPercentCosines)
{
    int8_t table[kCosTableSize];
    ASSERT_EQ(InitCosTable(table), table);
    EXPECT_EQ(table[0], 100);
    EXPECT_EQ(table[2048], 0);
    EXPECT_EQ(table[4096], -100);
    EXPECT_EQ(table[1365], 50); // cos 59.985 degrees = 0.50022
    EXPECT_EQ(table[1366], 49); // cos 60.029 degrees = 0.49955
    EXPECT_EQ(table[2049], 0);  // -0.08 truncates to 0, not -1
    EXPECT_EQ(table[2731], -50); // cos 120.03 degrees = -0.50045

    // CosPercent reads the same table by |angle| >> 17.
    EXPECT_EQ(CosPercent(0), 100);
    EXPECT_EQ(CosPercent(DegreesToUnits(60.0)), table[DegreesToUnits(60.0) >> 17]);
    EXPECT_EQ(CosPercent(-DegreesToUnits(60.0)), CosPercent(DegreesToUnits(60.0)));
    EXPECT_EQ(CosPercent(1 << 28), 0);  // 90 degrees
    EXPECT_EQ(CosPercent((1 << 17) - 1), 100);
    EXPECT_EQ(CosPercent((1 << 29) - 1), -99); // just below 180 degrees: entry 4095
    EXPECT_EQ(CosPercent(1 << 29), 100);       // the index keeps 12 bits: 180 degrees wraps
    EXPECT_EQ(CosPercent(INT_MIN), CosPercent(0)); // index wraps, no overflow
}

TEST(GeodesyIntSqrt, Table)
{
    const struct { uint32_t a; int root; } cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {15, 3}, {16, 4}, {99, 9}, {100, 10},
        {1000000, 1000}, {1u << 31, 46340}, {0xFFFFFFFFu, 65535},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntSqrt(c.a), c.root) << c.a;
}

TEST(GeodesyFlat, Distance)
{
    // 0x8000 units apart in latitude and (scaled) longitude: the halving loop is not entered
    // and the square sum is exactly 2^31.
    EXPECT_EQ(GetFlatDistance(GeoPoint(0, 0), GeoPoint(0x8000, 0x8000)), 1726);
    EXPECT_EQ(GetFlatDistance(GeoPoint(0x8000, 0x8000), GeoPoint(0, 0)), 1726);
    EXPECT_EQ(GetFlatDistance(GeoPoint(5, 7), GeoPoint(5, 7)), 0);

    // One degree of latitude on a 40,000 km earth (111,111 m), after four halvings that cost
    // the last 8 bits.
    EXPECT_EQ(GetFlatDistance(Deg(10, 45), Deg(10, 46)), 110848);

    // The mean latitude's cosine scales longitude: cos 60 degrees is 50 percent in the table.
    const GeoPoint a = Deg(10, 60), b = Deg(11, 60);
    const int d = GetFlatDistance(a, b);
    EXPECT_NEAR(d, 111111 * CosPercent(a.lat) / 100, 200);
    EXPECT_EQ(GetFlatDistance(b, a), d);

    // Far points stay within a few percent of the great circle (the 40,000 km earth and the
    // percent cosines are the approximation).
    const struct { GeoPoint p, q; } pairs[] = {
        {Deg(13.4, 52.5), Deg(18.4, 54.3)},
        {Deg(-74.0, 40.7), Deg(-71.06, 42.36)},
        {Deg(-5, -5), Deg(5, 5)},
        {Deg(-179, -89), Deg(179, 89)}, // extreme differences must not overflow
    };
    for (const auto& c : pairs) {
        const double gc = GetGreatCircleDistance(c.p, c.q);
        const int flat = GetFlatDistance(c.p, c.q);
        EXPECT_GT(flat, 0);
        if (std::abs(c.p.lon - c.q.lon) < (1 << 28)) {
            EXPECT_NEAR(flat, gc, gc * 0.03) << c.p.lon << " " << c.p.lat;
        }
    }
    // Wild positions (not on the map) do not overflow either.
    EXPECT_GT(GetFlatDistance(GeoPoint(INT_MIN, INT_MIN), GeoPoint(INT_MAX, INT_MAX)), 0);
}

TEST(GeodesyFlat, Azimuth)
{
    const GeoPoint o = Deg(10, 0);
    const struct { GeoPoint to; int azimuth; } cases[] = {
        {o, 0},
        {Deg(10, 1), 0},
        {Deg(11, 0), 90},
        {Deg(10, -1), 180},
        {Deg(9, 0), 270},
        // The mean latitude 0.5 degrees reads table entry 11, 99 percent.
        {Deg(11, 1), 44},
        {Deg(11, -1), 135},
        {Deg(9, -1), 224},
        {Deg(9, 1), 315},
        {Deg(10.0001, 1), 0},   // just east of north
        {Deg(9.9999, 1), 359},  // just west of north: truncated, never 360
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFlatAzimuth(o, c.to), c.azimuth) << c.to.lon << " " << c.to.lat;

    // At latitude 60 a degree of longitude counts half (table entry 50): one degree east and
    // half a degree north is north-east.
    EXPECT_EQ(GetFlatAzimuth(Deg(10, 59.75), Deg(11, 60.25)), 45);
}

TEST(GeodesyGreatCircle, DistanceAndBearing)
{
    const double r = 6372795.0;
    EXPECT_EQ(GetGreatCircleDistance(Deg(13.4, 52.5), Deg(13.4, 52.5)), 0.0);
    EXPECT_NEAR(GetGreatCircleDistance(Deg(0, 0), Deg(90, 0)), kPi / 2 * r, 0.1);
    EXPECT_NEAR(GetGreatCircleDistance(Deg(0, 0), Deg(0, 1)), kPi / 180 * r, 0.01);
    // Beyond a quarter of the globe the arctangent's sign flip is corrected.
    EXPECT_NEAR(GetGreatCircleDistance(Deg(0, 0), Deg(135, 0)), 0.75 * kPi * r, 0.1);
    EXPECT_NEAR(GetGreatCircleDistance(Deg(-60, 10), Deg(120, 20)), kPi * r * 150 / 180, 1.0);

    const GeoPoint o = Deg(20, 10);
    EXPECT_NEAR(GetGreatCircleBearing(o, Deg(20, 11)), 0.0, 1e-12);
    EXPECT_NEAR(GetGreatCircleBearing(o, Deg(20, 9)), kPi, 1e-12);
    EXPECT_NEAR(GetGreatCircleBearing(Deg(20, 0), Deg(21, 0)), -kPi / 2, 1e-12); // east is -pi/2
    EXPECT_NEAR(GetGreatCircleBearing(Deg(20, 0), Deg(19, 0)), kPi / 2, 1e-12);
    EXPECT_NEAR(GetGreatCircleBearing(Deg(0, 0), Deg(1, 1)), -kPi / 4, 1e-4);

    EXPECT_EQ(AbsDouble(-2.5), 2.5);
    EXPECT_EQ(AbsDouble(2.5), 2.5);
    EXPECT_EQ(AbsDouble(0.0), 0.0);
}

TEST(GeodesyGreatCircle, DistanceToSegment)
{
    const GeoPoint a = Deg(0, 0), b = Deg(10, 0);
    const double r = 6372795.0;

    // Behind the start and beyond the end: exactly the distance to that end.
    const GeoPoint behind = Deg(-1, 0.5);
    EXPECT_EQ(GetDistanceToGreatCircleSegment(behind, a, b), GetGreatCircleDistance(a, behind));
    const GeoPoint beyond = Deg(11, -0.5);
    EXPECT_EQ(GetDistanceToGreatCircleSegment(beyond, a, b), GetGreatCircleDistance(b, beyond));

    // Beside the middle: the cross-track distance, shorter than to either end.
    for (double lat : {0.1, -0.1}) {
        const GeoPoint p = Deg(5, lat);
        const double d = GetDistanceToGreatCircleSegment(p, a, b);
        EXPECT_NEAR(d, 0.1 * kPi / 180 * r, 2.0);
        EXPECT_LT(d, GetGreatCircleDistance(a, p));
        EXPECT_LT(d, GetGreatCircleDistance(b, p));
    }
    // On the segment: zero (within float noise); at an end: zero.
    EXPECT_NEAR(GetDistanceToGreatCircleSegment(Deg(3, 0), a, b), 0.0, 1e-6);
    EXPECT_NEAR(GetDistanceToGreatCircleSegment(a, a, b), 0.0, 1e-6);

    // A short east-west segment far from the equator: about the plane offset of the point.
    const GeoPoint s = Deg(13.40, 52.50), e = Deg(13.42, 52.50);
    const GeoPoint m = Deg(13.41, 52.501);
    EXPECT_NEAR(GetDistanceToGreatCircleSegment(m, s, e), 0.001 * kPi / 180 * r, 0.5);
}

TEST(GeodesyUtm, WorkedExamples)
{
    const struct { double lon, lat; int zone, easting, northing; } cases[] = {
        {13.4, 52.5, 33, 391391, 5817855},
        {18.4, -33.9, -34, 259583, 6245888},
        {-74.0, 40.7, 18, 584482, 4505936},
    };
    for (const auto& c : cases) {
        int zone = 0, e = 0, n = 0;
        LatLonToUTMRounded(c.lon, c.lat, zone, e, n);
        EXPECT_EQ(zone, c.zone);
        EXPECT_EQ(e, c.easting) << c.lon << " " << c.lat;
        EXPECT_EQ(n, c.northing) << c.lon << " " << c.lat;

        double de = 0, dn = 0, lon = 0, lat = 0;
        zone = 0;
        LatLonToUTM(c.lon, c.lat, zone, de, dn);
        UTMToLatLon(de, dn, zone, lon, lat);
        EXPECT_NEAR(lon, c.lon, 1e-6);
        EXPECT_NEAR(lat, c.lat, 1e-6);
    }
}

TEST(GeodesyUtm, ZoneChoice)
{
    const struct { double lon, lat; int zone; } cases[] = {
        {0.0, 0.0, 31}, {-0.0001, 0.0, 30}, {5.9999, 1, 31}, {6.0, 1, 32},
        {-180.0, 10, 1}, {179.9, 10, 60}, {180.0, 10, 61}, // no wrap, no exceptions
        {7.0, 60.0, 32}, {20.0, 78.0, 34},                 // Norway and Svalbard as any other
        {-58.4, -34.6, -21}, {10.0, -0.0001, -32},
    };
    for (const auto& c : cases) {
        int zone = 0;
        double e = 0, n = 0;
        LatLonToUTM(c.lon, c.lat, zone, e, n);
        EXPECT_EQ(zone, c.zone) << c.lon << " " << c.lat;
    }

    // A chosen zone is kept, also away from its own strip, and the false northing follows its sign.
    int zone = 32;
    double e = 0, n = 0;
    LatLonToUTM(13.4, 52.5, zone, e, n);
    EXPECT_EQ(zone, 32);
    EXPECT_GT(e, 700000); // 4.4 degrees east of the central meridian 9
    int south = -32;
    double es = 0, ns = 0;
    LatLonToUTM(13.4, 52.5, south, es, ns);
    EXPECT_DOUBLE_EQ(es, e);
    EXPECT_DOUBLE_EQ(ns, n + 10000000.0);
    double lon = 0, lat = 0;
    UTMToLatLon(es, ns, south, lon, lat);
    EXPECT_NEAR(lon, 13.4, 1e-5);
    EXPECT_NEAR(lat, 52.5, 1e-5);

    // A garbled zone or position gives some answer, never undefined behaviour.
    UTMToLatLon(500000, 0, INT_MIN, lon, lat);
    int wild = 0;
    int ie = 0, in = 0;
    LatLonToUTMRounded(1e300, 1e300, wild, ie, in);
    LatLonToUTMRounded(std::nan(""), 0, wild, ie, in);
}

// The series against GeographicLib's exact transverse Mercator. The first rows are the worked
// examples above.
TEST(GeodesyUtm, AgreesWithGeoConvert)
{
    if (!ToolExists("GeoConvert"))
        GTEST_SKIP() << "GeoConvert (geographiclib-tools) is not installed";

    // lon, lat; no point lies in the Norway or Svalbard zone exceptions, which the system
    // does not make, nor outside the UTM latitudes.
    const struct { double lon, lat; } points[] = {
        {13.4, 52.5}, {18.4, -33.9}, {-74.0, 40.7},
        {3.0, 0.0}, {0.0, 0.0}, {5.999, 0.001}, {-0.5, -0.5}, {-122.42, 37.77}, {151.21, -33.87},
        {139.69, 35.69}, {37.62, 55.75}, {-58.38, -34.6}, {-43.2, -22.9}, {28.05, -26.2},
        {-179.9, -45.0}, {179.9, 71.0}, {-45.0, 83.5}, {-70.0, -79.9}, {100.5, 13.75}, {2.35, 48.86},
        {-3.7, 40.42}, {-21.9, 64.1}, {174.77, -36.85}, {-149.9, 61.2}, {77.2, 28.6},
    };
    std::ostringstream in;
    for (const auto& p : points)
        in << Fixed(p.lat) << ' ' << Fixed(p.lon) << '\n';
    const auto lines = RunTool("GeoConvert -u -p 4", in.str());
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), std::size(points));

    std::ostringstream back;
    for (size_t i = 0; i < std::size(points); ++i) {
        int zoneNumber = 0;
        char hemisphere = 0;
        double refE = 0, refN = 0;
        ASSERT_EQ(std::sscanf((*lines)[i].c_str(), "%d%c %lf %lf", &zoneNumber, &hemisphere, &refE, &refN), 4)
            << (*lines)[i];
        int zone = 0;
        double e = 0, n = 0;
        LatLonToUTM(points[i].lon, points[i].lat, zone, e, n);
        EXPECT_EQ(zone, hemisphere == 's' ? -zoneNumber : zoneNumber) << (*lines)[i];
        // The series (to p^3 in easting, p^4 in northing) keeps within about 0.1 m inside the
        // zone's six degrees; 0.5 m stays below the 1 m resolution of the shown coordinates.
        EXPECT_NEAR(e, refE, 0.5) << (*lines)[i];
        EXPECT_NEAR(n, refN, 0.5) << (*lines)[i];
        back << zoneNumber << hemisphere << ' ' << Fixed(refE, 4) << ' ' << Fixed(refN, 4) << '\n';
    }

    // And back: GeographicLib's exact eastings and northings through the footpoint series.
    const auto geo = RunTool("GeoConvert -p 9", back.str());
    ASSERT_TRUE(geo);
    ASSERT_EQ(geo->size(), std::size(points));
    std::istringstream reread(back.str());
    for (size_t i = 0; i < std::size(points); ++i) {
        int zoneNumber = 0;
        char hemisphere = 0;
        double e = 0, n = 0, refLat = 0, refLon = 0;
        std::string line;
        std::getline(reread, line);
        ASSERT_EQ(std::sscanf(line.c_str(), "%d%c %lf %lf", &zoneNumber, &hemisphere, &e, &n), 4);
        ASSERT_EQ(std::sscanf((*geo)[i].c_str(), "%lf %lf", &refLat, &refLon), 2) << (*geo)[i];
        double lon = 0, lat = 0;
        UTMToLatLon(e, n, hemisphere == 's' ? -zoneNumber : zoneNumber, lon, lat);
        EXPECT_NEAR(lat, refLat, 1e-6) << line;
        EXPECT_NEAR(lon, refLon, 1e-6) << line;
    }

    // A zone chosen by the user, 3.5 degrees off its central meridian.
    const auto forced = RunTool("GeoConvert -u -z 32n -p 4", "48.0 12.5\n");
    ASSERT_TRUE(forced);
    ASSERT_EQ(forced->size(), 1u);
    double refE = 0, refN = 0;
    ASSERT_EQ(std::sscanf((*forced)[0].c_str(), "32n %lf %lf", &refE, &refN), 2) << (*forced)[0];
    int zone = 32;
    double e = 0, n = 0;
    LatLonToUTM(12.5, 48.0, zone, e, n);
    EXPECT_NEAR(e, refE, 0.5);
    EXPECT_NEAR(n, refN, 0.5);
}

// The great circle runs on a sphere of radius 6372795 m, GeodSolve on the WGS-84 ellipsoid.
// The sphere's radius lies between the ellipsoid's meridional radius of curvature at the
// equator (6335 km, 0.59 % less) and at the poles (6400 km, 0.42 % more), and the equatorial
// radius is 0.08 % more, so distances agree within 0.6 %; azimuths differ by the difference
// between geodetic and geocentric latitude and the like, a few tenths of a degree.
TEST(GeodesyGreatCircle, AgreesWithGeodSolve)
{
    if (!ToolExists("GeodSolve"))
        GTEST_SKIP() << "GeodSolve (geographiclib-tools) is not installed";

    const struct { GeoPoint a, b; } pairs[] = {
        {Deg(13.4, 52.5), Deg(-74.0, 40.7)},
        {Deg(18.4, -33.9), Deg(13.4, 52.5)},
        {Deg(0, 0), Deg(0.001, 0)},
        {Deg(0, 0), Deg(0, 0.001)},
        {Deg(0, 0), Deg(90, 0)},
        {Deg(10, 80), Deg(-170, 80)},
        {Deg(-122.42, 37.77), Deg(139.69, 35.69)},
        {Deg(151.21, -33.87), Deg(174.77, -36.85)},
        {Deg(37.62, 55.75), Deg(37.63, 55.76)},
        {Deg(-58.38, -34.6), Deg(-43.2, -22.9)},
        {Deg(2.35, 48.86), Deg(2.35, 50.0)},
        {Deg(100, 1), Deg(100.5, -1)},
    };
    std::ostringstream in;
    for (const auto& p : pairs)
        in << Fixed(UnitsToDegrees(p.a.lat)) << ' ' << Fixed(UnitsToDegrees(p.a.lon)) << ' '
           << Fixed(UnitsToDegrees(p.b.lat)) << ' ' << Fixed(UnitsToDegrees(p.b.lon)) << '\n';
    const auto lines = RunTool("GeodSolve -i -p 6", in.str());
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), std::size(pairs));
    for (size_t i = 0; i < std::size(pairs); ++i) {
        double azi1 = 0, azi2 = 0, s12 = 0;
        ASSERT_EQ(std::sscanf((*lines)[i].c_str(), "%lf %lf %lf", &azi1, &azi2, &s12), 3) << (*lines)[i];
        const double d = GetGreatCircleDistance(pairs[i].a, pairs[i].b);
        EXPECT_NEAR(d, s12, s12 * 0.006) << (*lines)[i];
        // Clockwise degrees from the counterclockwise radians.
        double azimuth = -GetGreatCircleBearing(pairs[i].a, pairs[i].b) * 180 / kPi;
        double diff = std::remainder(azimuth - azi1, 360.0);
        EXPECT_NEAR(diff, 0.0, 0.3) << (*lines)[i];
    }
}
