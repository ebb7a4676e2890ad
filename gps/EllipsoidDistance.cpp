/*
 * Finds half the central angle between the points as on a sphere, then scales it to kilometres
 * with a first-order correction for the flattening. It keeps no state.
 */
#include "gps/EllipsoidDistance.h"

#include <cmath>

double EllipsoidDistance(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double k = 0.00872664625; // half a degree in radians
    constexpr double flattening = 0.0033528106647474805;
    constexpr double equatorialDiameter = 12756.274; // km

    const double f = (lat1 + lat2) * k;
    const double g = (lat1 - lat2) * k;
    const double l = (lon1 - lon2) * k;
    const double sinG = std::sin(g), cosG = std::cos(g);
    const double sinF = std::sin(f), cosF = std::cos(f);
    const double sinL = std::sin(l), cosL = std::cos(l);
    const double sinG2 = sinG * sinG, cosG2 = cosG * cosG;
    const double sinF2 = sinF * sinF, cosF2 = cosF * cosF;
    const double sinL2 = sinL * sinL, cosL2 = cosL * cosL;

    // s and c are the squared sine and cosine of half the central angle, so they add up to 1.
    const double s = sinG2 * cosL2 + cosF2 * sinL2;
    const double c = cosG2 * cosL2 + sinF2 * sinL2;
    if (c == 0)
        return 0;
    const double omega = std::atan(std::sqrt(s / c));
    // Leaving here also avoids dividing by zero in r and h2.
    if (omega == 0)
        return 0; // equal points
    const double r = std::sqrt(s * c) / omega;
    const double h1 = (3 * r - 1) / (2 * c);
    const double h2 = (3 * r + 1) / (2 * s);
    // The half angle goes with the diameter: one degree along the equator gives 0.0087266 *
    // 12756.274, about 111.32 km, with both corrections zero.
    return equatorialDiameter * omega * (1 + flattening * h1 * sinF2 * cosG2 - flattening * h2 * cosF2 * sinG2);
}
