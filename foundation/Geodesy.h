// Geodesy on GeoPoint units: conversions to and from degrees, the fast integer flat-earth
// distance and azimuth, great-circle distance and bearing on a sphere, the distance from a
// point to a great-circle segment, and latitude/longitude <-> UTM on the WGS-84 ellipsoid.
// Everything here is stateless apart from a cosine table filled once at start-up.
#pragma once

#include "foundation/GeoPoint.h"

#include <cstdint>

// 2^30 units per 360 degrees.
constexpr double kDegreesPerUnit = 3.3527612686157227e-07;
constexpr double kUnitsPerDegree = 2982616.177777778;

// Number of entries of the cosine table: 0 to 180 degrees in steps of 2^17 units.
constexpr int kCosTableSize = 4097;

double UnitsToDegrees(int units);
// Truncates toward zero; values outside the int range saturate.
int DegreesToUnits(double degrees);

// Fills table[i] = 100 x cos(i x pi / 4096), truncated toward zero, and returns table.
int8_t* InitCosTable(int8_t* table);
// 100 x cos(angle) for an angle in GeoPoint units (meant for latitudes).
int CosPercent(int angle);
// Integer square root by Newton steps (rounds like the original: IntSqrt(3) = 2).
int IntSqrt(uint32_t a);

// Integer-only flat-earth distance in metres (40,000 km circumference).
int GetFlatDistance(const GeoPoint& a, const GeoPoint& b);
// Whole degrees clockwise from north, 0..359; equal points give 0.
int GetFlatAzimuth(const GeoPoint& from, const GeoPoint& to);

// Great-circle distance in metres on a sphere of radius 6372795 m.
double GetGreatCircleDistance(const GeoPoint& a, const GeoPoint& b);
// Course from a to b in radians in (-pi, pi], counterclockwise from north (east is -pi/2).
// Only differences of such bearings are meaningful to callers.
double GetGreatCircleBearing(const GeoPoint& a, const GeoPoint& b);
// Metres from p to the great-circle segment from a to b.
double GetDistanceToGreatCircleSegment(const GeoPoint& p, const GeoPoint& a, const GeoPoint& b);
double AbsDouble(double x);

// UTM zones: |zone| is 1..60, negative for the southern hemisphere (false northing
// 10,000,000 m). A zone of 0 on input to LatLonToUTM means "choose it from the position";
// the chosen zone is written back.
void LatLonToUTM(double lon, double lat, int& zone, double& easting, double& northing);
void LatLonToUTMRounded(double lon, double lat, int& zone, int& easting, int& northing);
void UTMToLatLon(double easting, double northing, int zone, double& lon, double& lat);
