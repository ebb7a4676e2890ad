// Sun position, sunrise and sunset against an independent reference: the NOAA solar
// equations (the low-accuracy solar coordinates of Meeus's "Astronomical Algorithms" as used
// in NOAA's solar calculator), written out here and iterated to the moment of each event. Our
// computation takes the Sun's place once, at noon UTC of the date, while a rising may be up to
// 18 hours away from that noon; the Sun moves about a degree a day in right ascension, so the
// times may differ from the reference by up to about three minutes at moderate latitudes and
// more where the Sun grazes the horizon.
#include "foundation/SunPosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

// The reference's own calendar arithmetic (proleptic Gregorian), independent of the code
// under test: days since 1970-01-01 and back.
long long DaysFromCivil(long long y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

std::tm Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// The date n days after 2024-01-01, at the given time.
std::tm DayOf2024(int n, int hour, int minute = 0)
{
    int y = 0, m = 0, d = 0;
    CivilFromDays(DaysFromCivil(2024, 1, 1) + n, y, m, d);
    return Date(y, m, d, hour, minute);
}

// Julian date of 0h UT of a (Gregorian) date record.
double JulianDateAtMidnight(const std::tm& date)
{
    return 2440587.5 + static_cast<double>(DaysFromCivil(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday));
}

// --- The reference ---------------------------------------------------------------------

struct NoaaSun {
    double declination; // degrees
    double equationOfTime; // minutes
};

NoaaSun NoaaAt(double julianDate)
{
    const double jc = (julianDate - 2451545.0) / 36525.0;
    const double l0 = std::fmod(280.46646 + jc * (36000.76983 + jc * 0.0003032), 360.0);
    const double m = 357.52911 + jc * (35999.05029 - 0.0001537 * jc);
    const double e = 0.016708634 - jc * (0.000042037 + 0.0000001267 * jc);
    const double c = std::sin(m * kRad) * (1.914602 - jc * (0.004817 + 0.000014 * jc)) +
                     std::sin(2 * m * kRad) * (0.019993 - 0.000101 * jc) + std::sin(3 * m * kRad) * 0.000289;
    const double omega = 125.04 - 1934.136 * jc;
    const double apparent = l0 + c - 0.00569 - 0.00478 * std::sin(omega * kRad);
    const double meanObliquity = 23 + (26 + (21.448 - jc * (46.815 + jc * (0.00059 - jc * 0.001813))) / 60) / 60;
    const double obliquity = meanObliquity + 0.00256 * std::cos(omega * kRad);
    const double declination = std::asin(std::sin(obliquity * kRad) * std::sin(apparent * kRad)) / kRad;
    double y = std::tan(obliquity * kRad / 2);
    y *= y;
    const double eot = 4 / kRad *
                       (y * std::sin(2 * l0 * kRad) - 2 * e * std::sin(m * kRad) +
                        4 * e * y * std::sin(m * kRad) * std::cos(2 * l0 * kRad) - 0.5 * y * y * std::sin(4 * l0 * kRad) -
                        1.25 * e * e * std::sin(2 * m * kRad));
    return {declination, eot};
}

struct NoaaEvent {
    double hours = 0; // UTC hours from 0h of the date (may fall outside 0..24)
    double x = 0;     // cosine of the hour angle at the event; |x| > 1: no event
};

NoaaEvent NoaaRiseOrSet(const std::tm& date, double lat, double lon, bool rise)
{
    const double jd0 = JulianDateAtMidnight(date);
    NoaaEvent event;
    double t = 720 - 4 * lon; // minutes
    for (int i = 0; i < 5; ++i) {
        const NoaaSun sun = NoaaAt(jd0 + t / 1440);
        event.x = std::cos(90.833 * kRad) / (std::cos(lat * kRad) * std::cos(sun.declination * kRad)) -
                  std::tan(lat * kRad) * std::tan(sun.declination * kRad);
        if (std::fabs(event.x) > 1)
            return event;
        const double ha = std::acos(event.x) / kRad;
        const double noon = 720 - 4 * lon - sun.equationOfTime;
        t = rise ? noon - 4 * ha : noon + 4 * ha;
    }
    event.hours = t / 60;
    return event;
}

// The Sun's azimuth (clockwise from north) at a moment, from the same reference.
double NoaaAzimuth(const std::tm& moment, double lat, double lon)
{
    const double jd = JulianDateAtMidnight(moment) + (moment.tm_hour + moment.tm_min / 60.0 + moment.tm_sec / 3600.0) / 24;
    const NoaaSun sun = NoaaAt(jd);
    const double minutes = moment.tm_hour * 60 + moment.tm_min + moment.tm_sec / 60.0;
    const double trueSolar = std::fmod(minutes + sun.equationOfTime + 4 * lon + 1440, 1440);
    const double ha = (trueSolar / 4 - 180) * kRad;
    const double d = sun.declination * kRad, p = lat * kRad;
    const double az = std::atan2(std::sin(ha), std::cos(ha) * std::sin(p) - std::tan(d) * std::cos(p)) / kRad + 180;
    return std::fmod(az + 360, 360);
}

// The difference of two hours of the day, -12..12.
double HourDifference(double a, double b)
{
    double d = std::fmod(a - b + 36.0, 24.0);
    if (d < 0)
        d += 24.0;
    return d - 12.0;
}

double AngleDifference(double a, double b)
{
    double d = std::fmod(a - b + 540.0, 360.0);
    if (d < 0)
        d += 360.0;
    return d - 180.0;
}

} // namespace

TEST(SunPosition, DayCountsAcrossCalendars)
{
    struct Case {
        std::tm date;
        double expected;
    } cases[] = {
        {Date(2000, 1, 1, 12), 0.0},
        {Date(2024, 3, 20), 8844.5},
        {Date(1900, 1, 1), -36524.5},
        {Date(2000, 1, 1, 18, 30, 36), 0.25 + 30.0 / 1440 + 36.0 / 86400},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DaysSinceJ2000(c.date), c.expected, 1e-9);

    // Leap years of both calendars, the year change and the calendar reform.
    auto between = [](const std::tm& a, const std::tm& b) { return DaysSinceJ2000(b) - DaysSinceJ2000(a); };
    EXPECT_DOUBLE_EQ(between(Date(2024, 2, 28), Date(2024, 3, 1)), 2);
    EXPECT_DOUBLE_EQ(between(Date(2000, 2, 28), Date(2000, 3, 1)), 2);
    EXPECT_DOUBLE_EQ(between(Date(1900, 2, 28), Date(1900, 3, 1)), 1);
    EXPECT_DOUBLE_EQ(between(Date(2100, 2, 28), Date(2100, 3, 1)), 1);
    EXPECT_NEAR(between(Date(2024, 12, 31, 23, 59, 59), Date(2025, 1, 1)), 1.0 / 86400, 1e-9);
    // The Gregorian count takes over after 1582-10-15.
    EXPECT_DOUBLE_EQ(between(Date(1582, 10, 4), Date(1582, 10, 16)), 2);
    EXPECT_DOUBLE_EQ(between(Date(1500, 2, 28), Date(1500, 3, 1)), 2); // Julian leap year

    // Month 12 of one year is January of the next; month -1 is December of the year before.
    std::tm carried = Date(2024, 1, 15);
    carried.tm_mon = 12;
    EXPECT_DOUBLE_EQ(DaysSinceJ2000(carried), DaysSinceJ2000(Date(2025, 1, 15)));
    carried.tm_mon = -1;
    EXPECT_DOUBLE_EQ(DaysSinceJ2000(carried), DaysSinceJ2000(Date(2023, 12, 15)));
}

TEST(SunPosition, SunPlaceAndSiderealTime)
{
    // 1992 October 13.0 (Meeus's example): geometric longitude 199.907°, distance 0.99761 AU
    // (VSOP87); the series holds them within a few arc seconds and 1e-5 AU.
    const double d = 2448908.5 - 2451545.0;
    EXPECT_NEAR(SunLongitude(d), 199.9074, 0.005);
    EXPECT_NEAR(SunDistance(d), 0.997608, 2e-5);
    // The Earth is nearest the Sun early in January, farthest early in July.
    EXPECT_NEAR(SunDistance(DaysSinceJ2000(Date(2024, 1, 3))), 0.98333, 5e-5);
    EXPECT_NEAR(SunDistance(DaysSinceJ2000(Date(2024, 7, 5))), 1.01672, 5e-5);
    // Equinox and solstice longitudes.
    EXPECT_NEAR(SunLongitude(DaysSinceJ2000(Date(2024, 3, 20, 3, 6))), 0.0, 0.01);
    EXPECT_NEAR(SunLongitude(DaysSinceJ2000(Date(2024, 6, 20, 20, 51))), 90.0, 0.01);

    // Greenwich mean sidereal time: 1987 April 10, 0h UT is 13h10m46.3668s; at 19:21 UT it is
    // 8h34m57.0896s (Meeus's examples).
    EXPECT_NEAR(GreenwichSiderealTime(2446895.5 - 2451545.0), 13 + 10 / 60.0 + 46.3668 / 3600, 1e-6);
    EXPECT_NEAR(GreenwichSiderealTime(2446896.30625 - 2451545.0), 8 + 34 / 60.0 + 57.0896 / 3600, 1e-5);

    EXPECT_NEAR(MeanObliquity(0), 23.4392911, 1e-7);
    for (double T : {-3.0, -1.0, 0.0, 0.24, 1.0}) {
        for (double (*arg)(double) : {SunMeanAnomaly, MoonMeanElongation, SunMeanLongitude, JupiterPerihelion}) {
            const double a = arg(T);
            EXPECT_GE(a, 0.0);
            EXPECT_LT(a, 360.0);
        }
    }

    // Ecliptic to equatorial: the June solstice point is at declination +obliquity, 6h.
    double lat = 0, lon = 0;
    RotateSpherical(0, 90, 23.44, lat, lon);
    EXPECT_NEAR(lat, 23.44, 1e-9);
    EXPECT_NEAR(lon, 90, 1e-9);
    RotateSpherical(0, 270, 23.44, lat, lon);
    EXPECT_NEAR(lat, -23.44, 1e-9);
    EXPECT_NEAR(lon, 270, 1e-9);
}

TEST(SunPosition, RiseAndSetOfTheExamples)
{
    // Berlin at the March equinox of 2024. The reference gives 05:08:07 and 17:20:19 UTC.
    std::tm date = Date(2024, 3, 20, 12);
    double rise = 0, set = 0, azimuth = 0;
    ASSERT_EQ(ComputeSunriseSunset(date, 0, 52.5, 13.4, rise, set, azimuth), kSunRiseAndSet);
    const NoaaEvent r = NoaaRiseOrSet(Date(2024, 3, 20), 52.5, 13.4, true);
    const NoaaEvent s = NoaaRiseOrSet(Date(2024, 3, 20), 52.5, 13.4, false);
    EXPECT_NEAR(r.hours, 5 + 8 / 60.0, 1 / 60.0);
    EXPECT_NEAR(s.hours, 17 + 20 / 60.0, 1 / 60.0);
    EXPECT_NEAR(rise, r.hours, 1.5 / 60);
    EXPECT_NEAR(set, s.hours, 1.5 / 60);
    // At noon UTC the Sun stands slightly west of south.
    EXPECT_NEAR(azimuth, 194.5, 0.5);
    EXPECT_NEAR(AngleDifference(azimuth, NoaaAzimuth(Date(2024, 3, 20, 12), 52.5, 13.4)), 0, 0.5);
    // The record's time fields were overwritten; its date is untouched.
    EXPECT_EQ(date.tm_hour, 0);
    EXPECT_EQ(date.tm_mday, 20);
    EXPECT_EQ(date.tm_mon, 2);

    // Wellington, far east: the sunrise of 2024-03-20 local time is in the evening of the 19th
    // in UTC; both times are hours of the day.
    date = Date(2024, 3, 20);
    ASSERT_EQ(ComputeSunriseSunset(date, 0, -41.3, 174.8, rise, set, azimuth), kSunRiseAndSet);
    EXPECT_GE(rise, 0);
    EXPECT_LT(rise, 24);
    EXPECT_GE(set, 0);
    EXPECT_LT(set, 24);
    EXPECT_NEAR(rise, 18 + 23 / 60.0, 2 / 60.0);
    EXPECT_NEAR(set, 6 + 33 / 60.0, 2 / 60.0);
    EXPECT_NEAR(HourDifference(rise, NoaaRiseOrSet(Date(2024, 3, 20), -41.3, 174.8, true).hours), 0, 2 / 60.0);
    EXPECT_NEAR(HourDifference(set, NoaaRiseOrSet(Date(2024, 3, 20), -41.3, 174.8, false).hours), 0, 2 / 60.0);

    // An hour offset moves both times by that much.
    double rise2 = 0, set2 = 0;
    date = Date(2024, 3, 20);
    ASSERT_EQ(ComputeSunriseSunset(date, 2, 52.5, 13.4, rise2, set2, azimuth), kSunRiseAndSet);
    date = Date(2024, 3, 20);
    ASSERT_EQ(ComputeSunriseSunset(date, 0, 52.5, 13.4, rise, set, azimuth), kSunRiseAndSet);
    EXPECT_NEAR(HourDifference(rise2, rise), 2, 0.01);
    EXPECT_NEAR(HourDifference(set2, set), 2, 0.01);
}

TEST(SunPosition, RiseAndSetThroughTheYearAgainstTheReference)
{
    struct City {
        const char* name;
        double lat, lon;
        double toleranceMinutes;
    } cities[] = {
        {"Quito", -0.18, -78.47, 3},      {"Honolulu", 21.3, -157.86, 3}, {"New York", 40.71, -74.0, 3},
        {"Berlin", 52.52, 13.4, 3},       {"London", 51.5, -0.13, 3},     {"Sydney", -33.87, 151.21, 3},
        {"Wellington", -41.29, 174.78, 3}, {"Cape Town", -33.92, 18.42, 3}, {"Reykjavik", 64.15, -21.94, 4},
        {"Anchorage", 61.2, -149.9, 4},   {"Apia", -13.8, -171.8, 3},
    };
    for (const City& c : cities) {
        double worst = 0;
        double previousRise = 0, previousReference = 0;
        for (int day = 0; day < 366 + 31; ++day) { // 2024, a leap year, into 2025
            std::tm date = DayOf2024(day, 9, 30);
            const std::tm moment = date;
            double rise = 0, set = 0, azimuth = 0;
            ASSERT_EQ(ComputeSunriseSunset(date, 0, c.lat, c.lon, rise, set, azimuth), kSunRiseAndSet) << c.name;
            const NoaaEvent r = NoaaRiseOrSet(moment, c.lat, c.lon, true);
            const NoaaEvent s = NoaaRiseOrSet(moment, c.lat, c.lon, false);
            const double e = std::max(std::fabs(HourDifference(rise, r.hours)), std::fabs(HourDifference(set, s.hours)));
            worst = std::max(worst, e * 60);
            // From one day to the next the time moves as the reference's does: no jump, the
            // year change included.
            if (day > 0) {
                EXPECT_NEAR(HourDifference(rise, previousRise) * 60, HourDifference(r.hours, previousReference) * 60, 0.5)
                    << c.name << " day " << day;
            }
            previousRise = rise;
            previousReference = r.hours;
            EXPECT_LT(std::fabs(AngleDifference(azimuth, NoaaAzimuth(moment, c.lat, c.lon))), 1.0) << c.name << " day " << day;
        }
        EXPECT_LT(worst, c.toleranceMinutes) << c.name;
    }
}

TEST(SunPosition, PolarDayAndNight)
{
    double rise = 0, set = 0, azimuth = std::numeric_limits<double>::quiet_NaN();
    std::tm date = Date(2024, 12, 21, 11);
    EXPECT_EQ(ComputeSunriseSunset(date, 0, 70, 20, rise, set, azimuth), kSunBelowAllDay);
    // The azimuth is still written: near local noon the Sun (below the horizon) is south.
    EXPECT_NEAR(azimuth, 180, 10);
    date = Date(2024, 6, 21);
    EXPECT_EQ(ComputeSunriseSunset(date, 0, 70, 20, rise, set, azimuth), kSunAboveAllDay);
    // At midnight UTC (about 01:20 local solar time) the midnight sun is a little east of north.
    EXPECT_TRUE(azimuth > -90 && azimuth < 270);
    EXPECT_NEAR(AngleDifference(azimuth, NoaaAzimuth(Date(2024, 6, 21), 70, 20)), 0, 1);
    date = Date(2024, 6, 21);
    EXPECT_EQ(ComputeSunriseSunset(date, 0, -70, 20, rise, set, azimuth), kSunBelowAllDay);
    date = Date(2024, 12, 21);
    EXPECT_EQ(ComputeSunriseSunset(date, 0, -78, 166, rise, set, azimuth), kSunAboveAllDay);

    // Through the year at high latitudes the kind of day agrees with the reference except
    // within a day or so of the change, and where the Sun rises the times agree loosely (the
    // slow slant of the Sun's path there turns the noon place's error into minutes).
    struct Place {
        double lat, lon;
    } places[] = {{69.65, 18.96}, {78.22, 15.65}, {-77.85, 166.67}, {-68.0, 140.0}};
    for (const Place& p : places) {
        int polarDays = 0, normalDays = 0;
        for (int day = 0; day < 366; ++day) {
            std::tm d = DayOf2024(day, 12);
            const std::tm noon = d;
            const int result = ComputeSunriseSunset(d, 0, p.lat, p.lon, rise, set, azimuth);
            const NoaaEvent r = NoaaRiseOrSet(noon, p.lat, p.lon, true);
            if (std::fabs(std::fabs(r.x) - 1) < 0.03)
                continue; // the change itself
            const int expected = r.x > 1 ? kSunBelowAllDay : (r.x < -1 ? kSunAboveAllDay : kSunRiseAndSet);
            EXPECT_EQ(result, expected) << p.lat << " day " << day;
            if (result != kSunRiseAndSet) {
                ++polarDays;
                continue;
            }
            ++normalDays;
            if (std::fabs(r.x) < 0.8) {
                EXPECT_NEAR(HourDifference(rise, r.hours), 0, 13 / 60.0) << p.lat << " day " << day;
                EXPECT_NEAR(HourDifference(set, NoaaRiseOrSet(noon, p.lat, p.lon, false).hours), 0, 13 / 60.0)
                    << p.lat << " day " << day;
            }
        }
        EXPECT_GT(polarDays, 0) << p.lat;
        EXPECT_GT(normalDays, 0) << p.lat;
    }
}

TEST(SunPosition, OddInputGivesAResultWithoutHanging)
{
    double rise = -1, set = -1, azimuth = -1000;
    // Exactly at the poles, beyond them, and across the date line.
    for (double lat : {90.0, -90.0, 100.0, -135.0}) {
        for (double lon : {0.0, 180.0, -180.0, 539.0}) {
            std::tm date = Date(2024, 3, 1);
            const int r = ComputeSunriseSunset(date, 0, lat, lon, rise, set, azimuth);
            EXPECT_TRUE(r == kSunRiseAndSet || r == kSunBelowAllDay || r == kSunAboveAllDay);
            if (r == kSunRiseAndSet) {
                EXPECT_TRUE(rise >= 0 && rise < 24);
                EXPECT_TRUE(set >= 0 && set < 24);
            }
            EXPECT_TRUE(std::isfinite(azimuth));
        }
    }
    // An offset or a position that is no number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::tm date = Date(2024, 3, 1);
    EXPECT_EQ(ComputeSunriseSunset(date, inf, 50, 10, rise, set, azimuth), kSunBelowAllDay);
    EXPECT_EQ(rise, 0);
    date = Date(2024, 3, 1);
    EXPECT_EQ(ComputeSunriseSunset(date, 0, nan, 10, rise, set, azimuth), kSunBelowAllDay);
    EXPECT_EQ(set, 0);
    // Years far away still give times of day.
    for (int year : {-4000, 1, 1582, 9999, 100000}) {
        date = Date(year, 6, 1);
        ASSERT_EQ(ComputeSunriseSunset(date, 0, 45, 7, rise, set, azimuth), kSunRiseAndSet) << year;
        EXPECT_TRUE(rise >= 0 && rise < 24);
        EXPECT_TRUE(set >= 0 && set < 24);
    }
}
