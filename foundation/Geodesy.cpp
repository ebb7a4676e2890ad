/*
 * Computes distances, bearings and UTM coordinates from fixed-point positions or degrees. The
 * flat-earth functions shrink longitude differences by a coarse table cosine of the mean latitude,
 * while the great-circle ones work in radians on a sphere. The segment distance combines
 * great-circle distances and bearings to decide whether an end or the inside of the segment is
 * nearest. The sign of a UTM zone selects the hemisphere in both directions, so inverting a
 * projection needs the same zone.
 */
#include "foundation/Geodesy.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kSphereRadius = 6372795.0;
constexpr double kInverseSphereRadius = 1.5691701992610778e-07;

// WGS-84 for UTM.
constexpr double kA = 6378137.0;
// This, kEp2 and kOneMinusE2 describe one ellipsoid. The UTM series also contain numbers derived
// from it, such as 0.0606... = 9 x kEp2, so a change must reach them all.
constexpr double kE2 = 0.006694380004260814;
constexpr double kEp2 = 0.00673949675658689;
constexpr double kOneMinusE2 = 0.9933056199957392;
constexpr double kK0 = 0.9996;
constexpr double kFalseNorthing = 10000000.0;

// The table is filled on first use; the static below makes that happen during start-up so
// that no later caller (any thread) ever races the filling.
const int8_t* CosTable()
{
    static int8_t table[kCosTableSize];
    static const int8_t* const filled = InitCosTable(table);
    return filled;
}
[[maybe_unused]] const int8_t* const g_CosTableAtStart = CosTable();

// Takes 64 bits so that the difference of two int longitudes fits.
double UnitsToRadians(int64_t units)
{
    return static_cast<double>(units) * kDegreesPerUnit * kRadiansPerDegree;
}

// |zone| as a double, also for INT_MIN from a garbled zone text.
double AbsZone(int zone)
{
    return std::fabs(static_cast<double>(zone));
}

// x reduced to [0, 2 pi).
double Mod2Pi(double x)
{
    // The factor is 1 / (2 pi). floor rounds down, so negative angles wrap upwards: -pi/2 gives -1
    // turn and so 3 pi/2.
    return x - 2 * kPi * std::floor(x * 0.15915494309189535);
}

} // namespace

double UnitsToDegrees(int units)
{
    return static_cast<double>(units) * kDegreesPerUnit;
}

int DegreesToUnits(double degrees)
{
    // Each limit lies one beyond the int range because truncation brings 2147483647.5 back inside.
    // The negated comparison also catches NaN.
    const double u = degrees * kUnitsPerDegree;
    // A garbled position must not reach an out-of-range conversion.
    if (!(u > static_cast<double>(INT_MIN) - 1.0))
        return std::isnan(u) ? 0 : INT_MIN;
    if (!(u < static_cast<double>(INT_MAX) + 1.0))
        return INT_MAX;
    return static_cast<int>(u);
}

int8_t* InitCosTable(int8_t* table)
{
    // Entries run from 100 at i = 0 through 0 at 2048 to -100 at 4096, so they fit int8_t.
    for (int i = 0; i < kCosTableSize; ++i)
        table[i] = static_cast<int8_t>(static_cast<int>(100.0 * std::cos(i * kPi / 4096.0)));
    return table;
}

int CosPercent(int angle)
{
    // Cosine is even, so the sign is dropped, unsigned because -INT_MIN overflows an int. The mask
    // keeps the index within the table: 60 degrees is 178956970 units, index 1365, result 50.
    const uint32_t magnitude = angle < 0 ? 0u - static_cast<uint32_t>(angle) : static_cast<uint32_t>(angle);
    return CosTable()[(magnitude >> 17) & 0xFFF];
}

int IntSqrt(uint32_t a)
{
    // Keeps b at 1 or more, so a / b cannot divide by zero.
    if (a <= 1)
        return static_cast<int>(a);
    uint32_t b = a >> 1;
    uint32_t next = b;
    for (int step = 0; step < 26; ++step) {
        // b >= 1 throughout: Newton steps from above never fall below the root.
        next = static_cast<uint32_t>((static_cast<uint64_t>(b) + a / b) >> 1);
        // Stops once two estimates differ by at most 1: for a = 10 they are 5, 3, 3, giving 3.
        const uint32_t diff = b > next ? b - next : next - b;
        if (diff <= 1)
            return static_cast<int>(next);
        b = next;
    }
    return static_cast<int>(next);
}

int GetFlatDistance(const GeoPoint& a, const GeoPoint& b)
{
    // Differences in 64 bits: positions far outside the map must not overflow.
    const int64_t c = CosPercent(static_cast<int>((static_cast<int64_t>(a.lat) + b.lat) / 2));
    int64_t dx = (static_cast<int64_t>(a.lon) - b.lon) * c / 100;
    if (dx < 0)
        dx = -dx;
    int64_t dy = static_cast<int64_t>(a.lat) - b.lat;
    if (dy < 0)
        dy = -dy;
    int64_t f = 1;
    // With both sides at most 0x8000 the sum of squares is at most 2^31 and fits uint32_t; f
    // remembers the scaling.
    while (dx > 0x8000 || dy > 0x8000) {
        dx /= 4;
        dy /= 4;
        f *= 4;
    }
    const int64_t s = IntSqrt(static_cast<uint32_t>(dx * dx + dy * dy));
    // 39062 / 2^20 is about 0.03725, the metres per unit. The division truncates before f applies,
    // so long distances come in steps of f metres: s = 25000 with f = 4 gives 931 x 4 = 3724.
    return static_cast<int>(f * (s * 39062 / (1 << 20)));
}

int GetFlatAzimuth(const GeoPoint& from, const GeoPoint& to)
{
    const int c = CosPercent(static_cast<int>((static_cast<int64_t>(from.lat) + to.lat) / 2));
    const double dy = UnitsToDegrees(to.lat) - UnitsToDegrees(from.lat);
    const double dx = (UnitsToDegrees(to.lon) - UnitsToDegrees(from.lon)) * c * 0.01;
    if (dy == 0)
        return dx > 0 ? 90 : dx < 0 ? 270 : 0;
    // atan covers only -90 to 90, so the signs pick the quadrant: dx = dy = -1 gives 45 + 180 =
    // 225, and dx = -1, dy = 1 gives -45 + 360 = 315.
    double angle = std::atan(dx / dy) * kDegreesPerRadian;
    if (dy < 0)
        angle += 180;
    if (angle < 0)
        angle += 360;
    return static_cast<int>(angle);
}

double GetGreatCircleDistance(const GeoPoint& a, const GeoPoint& b)
{
    const double phi1 = UnitsToDegrees(a.lat) * kRadiansPerDegree;
    const double phi2 = UnitsToDegrees(b.lat) * kRadiansPerDegree;
    const double dLambda = UnitsToDegrees(b.lon) * kRadiansPerDegree - UnitsToDegrees(a.lon) * kRadiansPerDegree;
    const double s1 = std::sin(phi1), c1 = std::cos(phi1);
    const double s2 = std::sin(phi2), c2 = std::cos(phi2);
    const double cd = std::cos(dLambda), sd = std::sin(dLambda);
    const double t1 = c1 * s2 - s1 * c2 * cd;
    const double t2 = c2 * sd;
    const double y = std::sqrt(t1 * t1 + t2 * t2);
    const double x = s1 * s2 + c1 * c2 * cd;
    // y is never negative, so a negative result means x < 0, an arc over 90 degrees. For 120
    // degrees along the equator atan gives -60, and adding pi restores 120.
    double sigma = std::atan(y / x);
    if (sigma < 0)
        sigma += kPi;
    return sigma * kSphereRadius;
}

double GetGreatCircleBearing(const GeoPoint& a, const GeoPoint& b)
{
    const double phiA = UnitsToDegrees(a.lat) * kRadiansPerDegree;
    const double phiB = UnitsToDegrees(b.lat) * kRadiansPerDegree;
    // Subtracting b from a makes east negative: from the equator to a point 90 degrees east,
    // atan2(-1, 0) is -pi/2.
    const double dLambda = UnitsToRadians(static_cast<int64_t>(a.lon) - b.lon);
    return std::atan2(std::cos(phiB) * std::sin(dLambda),
                      std::cos(phiA) * std::sin(phiB) - std::sin(phiA) * std::cos(phiB) * std::cos(dLambda));
}

double GetDistanceToGreatCircleSegment(const GeoPoint& p, const GeoPoint& a, const GeoPoint& b)
{
    const double d = GetGreatCircleDistance(a, p);
    const double bearingAP = GetGreatCircleBearing(a, p);
    const double bearingAB = GetGreatCircleBearing(a, b);
    // Angle at a between the directions to p and to b. From a quarter to three quarters of a turn,
    // p lies behind a and a is the nearest point.
    const double delta = Mod2Pi(bearingAP - bearingAB);
    if (delta >= kPi / 2 && delta <= 3 * kPi / 2)
        return d; // behind a
    const double epsilon = Mod2Pi(GetGreatCircleBearing(b, p) - (bearingAB + kPi));
    if (epsilon >= kPi / 2 && epsilon <= 3 * kPi / 2)
        return GetGreatCircleDistance(b, p); // beyond b
    // Here the nearest point is inside the segment. The right spherical triangle with hypotenuse d
    // gives the offset: d = 1000 m at 30 degrees gives about 500 m. The sign only tells the side
    // and is dropped.
    return AbsDouble(std::asin(std::sin(d * kInverseSphereRadius) * std::sin(delta))) * kSphereRadius;
}

double AbsDouble(double x)
{
    return x > 0 ? x : -x;
}

void LatLonToUTM(double lon, double lat, int& zone, double& easting, double& northing)
{
    // Longitude 15 gives 2 + 31 = 33, whose central meridian below is 6 x 33 - 183 = 15. A nonzero
    // zone is kept, so a caller reusing the variable stays in that zone until it is reset to 0.
    if (zone == 0) {
        double z = std::floor(lon * 0.16666666666666666);
        if (!(z > -1e6 && z < 1e6)) // a wild longitude must not overflow the conversion
            z = 0;
        const int number = static_cast<int>(z) + 31;
        zone = lat < 0 ? -number : number;
    }
    const double lon0 = 6.0 * AbsZone(zone) - 183.0;
    const double p = (lon - lon0) * 0.36; // arc seconds x 0.0001

    const double phi = lat * kPi / 180.0;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double tanPhi = std::tan(phi);
    const double nu = kA / std::sqrt(1 - kE2 * sinPhi * sinPhi);
    // Scaled meridian arc from the equator to this latitude, the northing on the central meridian.
    const double s = kK0 * (6367449.145800845 * phi - 16038.508696860588 * std::sin(2 * phi)
                            + 16.832613334334404 * std::sin(4 * phi) - 0.021984404202070495 * std::sin(6 * phi)
                            + 0.0003127052179504484 * std::sin(8 * phi));
    const double cos2 = cosPhi * cosPhi;
    const double cos3 = cos2 * cosPhi;
    const double tan2 = tanPhi * tanPhi;
    const double k2 = nu * sinPhi * cosPhi * 0.0011747514329670816;
    const double k3 = nu * sinPhi * cos3 * (5 - tan2 + 0.060655470809282006 * cos2 + 0.00018168326612818083 * cos2 * cos2)
                      * 2.3009886108747026e-07;
    const double k4 = nu * cosPhi * 0.048461975452799996;
    const double k5 = nu * cos3 * (1 - tan2 + kEp2 * cos2) * 1.8984518843401473e-05;

    const double p2 = p * p;
    // Northing uses even powers of p and easting odd ones, so points mirrored across the central
    // meridian share a northing and lie equally far either side of 500000.
    northing = s + k2 * p2 + k3 * p2 * p2;
    if (zone < 0)
        northing += kFalseNorthing;
    easting = 500000 + k4 * p + k5 * p2 * p;
}

namespace {
// floor(x + 0.5), saturated so that a wild coordinate cannot overflow the conversion.
int RoundToInt(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r > static_cast<double>(INT_MIN)))
        return std::isnan(r) ? 0 : INT_MIN;
    if (!(r < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(r);
}
} // namespace

void LatLonToUTMRounded(double lon, double lat, int& zone, int& easting, int& northing)
{
    double e = 0, n = 0;
    LatLonToUTM(lon, lat, zone, e, n);
    easting = RoundToInt(e);
    northing = RoundToInt(n);
}

void UTMToLatLon(double easting, double northing, int zone, double& lon, double& lat)
{
    // The offset must go first, since the arc series below measures from the equator.
    if (zone < 0)
        northing -= kFalseNorthing;
    const double mu = northing * 1.5711160578364014e-07;
    // Latitude at which the central meridian has this northing; the terms in d then correct for
    // the distance from that meridian.
    const double phi1 = mu + 0.0025188265897211743 * std::sin(2 * mu) + 3.7009490512848485e-06 * std::sin(4 * mu)
                        + 7.447813814788574e-09 * std::sin(6 * mu) + 1.7035993382806964e-11 * std::sin(8 * mu);
    const double sinPhi1 = std::sin(phi1), cosPhi1 = std::cos(phi1), tanPhi1 = std::tan(phi1);
    const double t = tanPhi1 * tanPhi1;
    const double c = kEp2 * cosPhi1 * cosPhi1;
    const double w = 1 - kE2 * sinPhi1 * sinPhi1;
    const double n1 = kA / std::sqrt(w);
    const double r1 = kA * kOneMinusE2 / std::pow(w, 1.5);
    // Positive to the west, which is why the longitude series is subtracted below. Latitude uses
    // only even powers, so the sign does not affect it.
    const double d = (500000 - easting) / (n1 * kK0);
    const double d2 = d * d, d3 = d2 * d, d4 = d2 * d2, d5 = d4 * d, d6 = d4 * d2;

    lat = phi1 * kDegreesPerRadian
          - (n1 * tanPhi1 / r1)
                * (d2 / 2 - (5 + 3 * t + 10 * c - 4 * c * c - 0.060655470809282006) * d4 / 24
                   + (61 + 90 * t + 298 * c + 45 * t * t - 1.698353182659896 - 3 * c * c) * d6 / 720)
                * kDegreesPerRadian;
    lon = (6.0 * AbsZone(zone) - 183.0)
          - (d - (1 + 2 * t + c) * d3 / 6 + (5 - 2 * c + 28 * t - 3 * c * c + 0.05391597405269512 + 24 * t * t) * d5 / 120)
                / cosPhi1 * kDegreesPerRadian;
}
