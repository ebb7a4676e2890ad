// The Sun's place from a classical analytical solar theory (mean elements with periodic terms in
// the longitude and in the logarithm of the distance), the sidereal time, and the times of
// sunrise and sunset with the Sun's azimuth for a place and a date. Angles are in degrees
// unless a name says otherwise.
#pragma once

#include <ctime>

// The sizes of the amplitude arrays of the solar series: 49 planetary terms (the first four
// are the equation of centre and the main distance terms), then four lunar terms in the sine
// of the longitude and in the cosine of the log distance.
inline constexpr int kSunPlanetaryTerms = 49;
inline constexpr int kSunLunarTerms = 4;
inline constexpr int kSunLongitudeSineTerms = kSunPlanetaryTerms + kSunLunarTerms; // 53
inline constexpr int kSunLongitudeCosineTerms = kSunPlanetaryTerms;                // 49
inline constexpr int kSunDistanceSineTerms = kSunPlanetaryTerms;                   // 49
inline constexpr int kSunDistanceCosineTerms = kSunPlanetaryTerms + kSunLunarTerms; // 53

// The amplitudes of the solar series for one moment: radians for the longitude, base-10
// logarithm units for the distance.
struct SolarCoefficients {
    double longitudeSine[kSunLongitudeSineTerms] = {};
    double longitudeCosine[kSunLongitudeCosineTerms] = {};
    double distanceSine[kSunDistanceSineTerms] = {};
    double distanceCosine[kSunDistanceCosineTerms] = {};
};

// Days since 2000-01-01 12:00 UT of a date record (tm layout: month 0 to 11, years since
// 1900; Julian calendar before 1582-10-15, Gregorian from then on). Out-of-range months
// carry into the year.
double DaysSinceJ2000(const std::tm& date);

// The fundamental arguments for T Julian centuries from J2000, each reduced to 0..360.
double MeanObliquity(double T);
double MoonMeanAnomaly(double T);
double SunMeanAnomaly(double T);
double VenusMeanLongitude(double T);
double VenusPerihelion(double T);
double MarsMeanLongitude(double T);
double MarsPerihelion(double T);
double JupiterMeanLongitude(double T);
double JupiterPerihelion(double T);
double SaturnMeanLongitude(double T);
double SaturnPerihelion(double T);
double MoonArgumentOfLatitude(double T);
double MoonMeanElongation(double T);
double SunMeanLongitude(double T);

// The amplitudes for T1900, Julian centuries from 1900 January 0.5.
void FillSolarCoefficients(double T1900, SolarCoefficients& coefficients);

// The Sun's geometric longitude (0..360) and its distance in astronomical units at d days
// since J2000.
double SunLongitude(double d);
double SunDistance(double d);

// Greenwich mean sidereal time in hours (0..24) at d days since J2000.
double GreenwichSiderealTime(double d);

// Turns the spherical coordinates (latitude, longitude) by the angle p about the axis through
// longitude 0; the new longitude is in 0..360. With p the obliquity it takes ecliptic
// coordinates to declination and right ascension.
void RotateSpherical(double latitude, double longitude, double p, double& newLatitude, double& newLongitude);

// Results of ComputeSunriseSunset.
enum : int {
    kSunRiseAndSet = 1,
    kSunBelowAllDay = -1, // polar night
    kSunAboveAllDay = -2, // polar day
};

// Sunrise and sunset of the date of the record, in hours of the day (UTC plus hourOffset,
// each in 0 <= value < 24), for latitude and longitude (east positive) in degrees; the Sun's
// azimuth at the record's time (degrees clockwise from north, -90 to 270) is written in every
// case. The record's time fields are overwritten. Returns kSunRiseAndSet, kSunBelowAllDay
// when the Sun stays below the rising altitude all day, or kSunAboveAllDay when it stays above
// it. The times are 0 unless both exist. An offset or position that gives no finite result
// counts as a day without rise and set (kSunBelowAllDay).
int ComputeSunriseSunset(std::tm& date, double hourOffset, double latitude, double longitude, double& sunrise,
                         double& sunset, double& azimuth);
