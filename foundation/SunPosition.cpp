#include "foundation/SunPosition.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180.0;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kHoursPerRadian = 3.819718634205488; // 12 / pi
constexpr double kSolarPerSiderealTime = 0.9972695664;

// Floor division for the day count: the date fields may be negative after carrying.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

double Reduce360(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r < 0)
        r += 360.0;
    return r;
}

// A polynomial in T in arc seconds, as degrees in 0..360.
double ArcSecondPolynomial(double T, double c0, double c1, double c2, double c3)
{
    return Reduce360((c0 + T * (c1 + T * (c2 + T * c3))) / 3600.0);
}

// Brings an hour of the day into 0 <= h < 24 without looping on large values.
double ReduceHours(double hours)
{
    double r = std::fmod(hours, 24.0);
    if (r < 0)
        r += 24.0;
    if (r >= 24.0) // a tiny negative value rounds up to 24 when 24 is added
        r = 0.0;
    return r;
}

// The multipliers of one planetary term: its argument is
// a*g + b*Venus + c*Mars + e*Jupiter + f*Saturn (mean anomalies).
struct Multipliers {
    int a, b, c, e, f;
};

// Terms 0 to 3 are the equation of centre and the main distance terms (0, g, 2g, 3g). The
// planetary perturbations that follow are the largest ones, after J. Meeus, "Astronomical
// Formulae for Calculators": each is given there as an amplitude times the sine or cosine of
// a linear argument in T1900 (degrees); the argument's rate is that of the combination of
// mean anomalies below, so the term becomes a sine and a cosine amplitude of that combination,
// with the phase between the two arguments worked out for the moment. The remaining slots are
// arc-second terms left out (they move rise and set by well under a second).
struct Perturbation {
    int index;
    Multipliers m;
    double argument0, argumentRate; // degrees, degrees per century of T1900
    bool longitudeIsCosine;
    double longitude; // radians
    bool distanceIsCosine;
    double distance; // astronomical units
};

constexpr Perturbation kPerturbations[] = {
    // Venus
    {4, {-1, 1, 0, 0, 0}, 153.23, 22518.7541, true, 0.00134 * kRadians, false, 0.00000543},
    {5, {-2, 2, 0, 0, 0}, 216.57, 45037.5082, true, 0.00154 * kRadians, false, 0.00001575},
    // Jupiter
    {6, {1, 0, 0, -1, 0}, 312.69, 32964.3577, true, 0.00200 * kRadians, false, 0.00001627},
    {7, {2, 0, 0, -2, 0}, 353.40, 65928.7155, true, 0.0, false, 0.00000927},
};

// The mean elongation term of the Moon (the Earth's swing about the Earth-Moon centre of
// mass), same source: longitude in radians, distance in astronomical units.
constexpr double kLunarLongitude = 0.00179 * kRadians;
constexpr double kLunarDistance = 0.00003076;

// The multipliers of every slot: 0, g, 2g, 3g, then those of the perturbations; the other
// slots hold no term.
constexpr std::array<Multipliers, kSunPlanetaryTerms> MakeMultipliers()
{
    std::array<Multipliers, kSunPlanetaryTerms> m{};
    for (int i = 1; i <= 3; ++i)
        m[static_cast<std::size_t>(i)] = Multipliers{i, 0, 0, 0, 0};
    for (const Perturbation& p : kPerturbations)
        m[static_cast<std::size_t>(p.index)] = p.m;
    return m;
}

constexpr std::array<Multipliers, kSunPlanetaryTerms> kMultipliers = MakeMultipliers();

// The mean anomalies (radians) and the Moon's arguments for d days since J2000.
struct Arguments {
    double g, venus, mars, jupiter, saturn;
    double moonAnomaly, elongation;
};

Arguments ArgumentsAt(double d)
{
    const double T = d / 36525.0;
    Arguments a{};
    a.g = SunMeanAnomaly(T) * kRadians;
    a.venus = Reduce360(VenusMeanLongitude(T) - VenusPerihelion(T)) * kRadians;
    a.mars = Reduce360(MarsMeanLongitude(T) - MarsPerihelion(T)) * kRadians;
    a.jupiter = Reduce360(JupiterMeanLongitude(T) - JupiterPerihelion(T)) * kRadians;
    a.saturn = Reduce360(SaturnMeanLongitude(T) - SaturnPerihelion(T)) * kRadians;
    a.moonAnomaly = MoonMeanAnomaly(T) * kRadians;
    a.elongation = MoonMeanElongation(T) * kRadians;
    return a;
}

double Argument(const Multipliers& m, const Arguments& a)
{
    return m.a * a.g + m.b * a.venus + m.c * a.mars + m.e * a.jupiter + m.f * a.saturn;
}

// The four lunar arguments: D, l + D, l - D, l' - D.
void LunarArguments(const Arguments& a, double (&phi)[kSunLunarTerms])
{
    phi[0] = a.elongation;
    phi[1] = a.moonAnomaly + a.elongation;
    phi[2] = a.moonAnomaly - a.elongation;
    phi[3] = a.g - a.elongation;
}

} // namespace

double DaysSinceJ2000(const std::tm& date)
{
    const int64_t v = static_cast<int64_t>(date.tm_mon) + 12 * static_cast<int64_t>(date.tm_year) + 80398;
    const int64_t k = v - 12 * FloorDiv(v, 12); // the month counted from March
    int64_t j = static_cast<int64_t>(date.tm_mday) + FloorDiv(v, 48) + FloorDiv(365 * v + 2 * k + 7, 12) - 32083;
    if (j > 2299171) // Gregorian calendar from 1582-10-15 on
        j += FloorDiv(v, 4800) - FloorDiv(v, 1200) + 38;
    return static_cast<double>(j) + date.tm_hour / 24.0 + date.tm_min / 1440.0 + date.tm_sec / 86400.0 - 2451545.0 -
           0.5;
}

double MeanObliquity(double T) { return ArcSecondPolynomial(T, 84381.448, -46.815, -0.00059, 0.001813); }
double MoonMeanAnomaly(double T) { return ArcSecondPolynomial(T, 485866.733, 1717915922.633, 31.31, 0.064); }
double SunMeanAnomaly(double T) { return ArcSecondPolynomial(T, 1287099.804, 129596581.224, -0.577, -0.012); }
double VenusMeanLongitude(double T) { return ArcSecondPolynomial(T, 655127.283, 210669166.909, 1.1182, 0.0001); }
double VenusPerihelion(double T) { return ArcSecondPolynomial(T, 473629.346, 5047.994, -3.8618, -0.0189); }
double MarsMeanLongitude(double T) { return ArcSecondPolynomial(T, 1279559.789, 68910107.309, 1.1195, 0.0001); }
double MarsPerihelion(double T) { return ArcSecondPolynomial(T, 1209816.842, 6627.759, 0.4864, 0.001); }
double JupiterMeanLongitude(double T) { return ArcSecondPolynomial(T, 123665.342, 10930690.04, 0.8055, 0.0001); }
double JupiterPerihelion(double T) { return ArcSecondPolynomial(T, 51592.713, 5805.497, 3.7132, -0.0159); }
double SaturnMeanLongitude(double T) { return ArcSecondPolynomial(T, 180278.897, 4404639.651, 1.8703, 0); }
double SaturnPerihelion(double T) { return ArcSecondPolynomial(T, 335004.434, 7069.538, 3.015, 0.0181); }
double MoonArgumentOfLatitude(double T) { return ArcSecondPolynomial(T, 335778.877, 1739527263.137, -13.257, 0.011); }
double MoonMeanElongation(double T) { return ArcSecondPolynomial(T, 1072261.307, 1602961601.328, -6.891, 0.019); }
double SunMeanLongitude(double T) { return ArcSecondPolynomial(T, 1009667.85, 129602771.27, 1.089, 0); }

void FillSolarCoefficients(double T1900, SolarCoefficients& c)
{
    c = SolarCoefficients{};
    const double t = T1900;

    // The equation of centre and the main distance terms.
    c.distanceCosine[0] = 3.057e-05 - 1.5e-07 * t;
    c.longitudeSine[1] = 0.033502 - 8.358e-05 * t - 2.5e-07 * t * t;
    c.distanceCosine[1] = -0.00727412 + 1.814e-05 * t + 5e-09 * t * t;
    c.longitudeSine[2] = 0.000351 - 1.75e-06 * t;
    c.distanceCosine[2] = -9.138e-05 + 4.6e-07 * t;
    c.longitudeSine[3] = 5e-06;
    c.distanceCosine[3] = -1.45e-06 + 1e-08 * t;

    // The planetary perturbations: amplitude k of the sine or cosine of (theta + phase).
    const Arguments a = ArgumentsAt(t * 36525.0 - 36525.0);
    for (const Perturbation& p : kPerturbations) {
        const double theta = Argument(p.m, a);
        const double phase = (p.argument0 + p.argumentRate * t) * kRadians - theta;
        const double cp = std::cos(phase), sp = std::sin(phase);
        // k cos(theta + phase) = k cp cos theta - k sp sin theta
        // k sin(theta + phase) = k cp sin theta + k sp cos theta
        if (p.longitudeIsCosine) {
            c.longitudeCosine[p.index] = p.longitude * cp;
            c.longitudeSine[p.index] = -p.longitude * sp;
        } else {
            c.longitudeSine[p.index] = p.longitude * cp;
            c.longitudeCosine[p.index] = p.longitude * sp;
        }
        // A distance term in astronomical units, as base-10 logarithm units at R = 1.
        const double k = p.distance / std::log(10.0);
        if (p.distanceIsCosine) {
            c.distanceCosine[p.index] = k * cp;
            c.distanceSine[p.index] = -k * sp;
        } else {
            c.distanceSine[p.index] = k * cp;
            c.distanceCosine[p.index] = k * sp;
        }
    }

    // The lunar terms, in the elongation D only (the others are below 0.5").
    c.longitudeSine[kSunPlanetaryTerms] = kLunarLongitude;
    c.distanceCosine[kSunPlanetaryTerms] = kLunarDistance / std::log(10.0);
}

namespace {

// The longitude sum (radians) and the log-distance sum of the series at d days since J2000.
void SolarSeries(double d, double* longitude, double* logDistance)
{
    SolarCoefficients c;
    FillSolarCoefficients((d + 36525.0) / 36525.0, c);
    const Arguments a = ArgumentsAt(d);
    double phi[kSunLunarTerms];
    LunarArguments(a, phi);

    if (longitude) {
        double sum = 0;
        for (int i = 0; i < kSunPlanetaryTerms; ++i) {
            const double theta = Argument(kMultipliers[static_cast<std::size_t>(i)], a);
            sum += c.longitudeSine[i] * std::sin(theta) + c.longitudeCosine[i] * std::cos(theta);
        }
        // The long-period term of Venus.
        const double psi = 13.0 * a.g - 8.0 * a.venus + 3.8990655 + 2.1503025325119783e-06 * (d + 36525.0);
        sum += 6e-06 * std::cos(psi) + 7e-06 * std::sin(psi);
        for (int n = 0; n < kSunLunarTerms; ++n)
            sum += c.longitudeSine[kSunPlanetaryTerms + n] * std::sin(phi[n]);
        *longitude = sum;
    }
    if (logDistance) {
        double sum = 0;
        for (int i = 0; i < kSunPlanetaryTerms; ++i) {
            const double theta = Argument(kMultipliers[static_cast<std::size_t>(i)], a);
            sum += c.distanceSine[i] * std::sin(theta) + c.distanceCosine[i] * std::cos(theta);
        }
        for (int n = 0; n < kSunLunarTerms; ++n)
            sum += c.distanceCosine[kSunPlanetaryTerms + n] * std::cos(phi[n]);
        *logDistance = sum;
    }
}

} // namespace

double SunLongitude(double d)
{
    double sum = 0;
    SolarSeries(d, &sum, nullptr);
    return Reduce360(sum * kDegreesPerRadian + SunMeanLongitude(d / 36525.0));
}

double SunDistance(double d)
{
    double sum = 0;
    SolarSeries(d, nullptr, &sum);
    return std::pow(10.0, sum);
}

double GreenwichSiderealTime(double d)
{
    // The day count of the preceding 0h UT is an integer plus one half.
    const double d0 = std::floor(d - 0.5) + 0.5;
    const double w = d - d0;
    const double T0 = d0 / 36525.0;
    const double gmst0 = 24110.54841 + T0 * (8640184.812866 + T0 * (0.093104 - T0 * 0.0000062));
    double hours = std::fmod(gmst0 / 3600.0 + 24.0 * w * 1.0027379093, 24.0);
    if (hours < 0)
        hours += 24.0;
    return hours;
}

void RotateSpherical(double latitude, double longitude, double p, double& newLatitude, double& newLongitude)
{
    const double b = latitude * kRadians, l = longitude * kRadians, r = p * kRadians;
    const double s = std::sin(b) * std::cos(r) + std::cos(b) * std::sin(r) * std::sin(l);
    newLatitude = std::asin(s < -1 ? -1 : (s > 1 ? 1 : s)) / kRadians;
    newLongitude = Reduce360(
        std::atan2(std::sin(l) * std::cos(r) * std::cos(b) - std::sin(r) * std::sin(b), std::cos(l) * std::cos(b)) /
        kRadians);
}

int ComputeSunriseSunset(std::tm& date, double hourOffset, double latitude, double longitude, double& sunrise,
                         double& sunset, double& azimuth)
{
    sunrise = sunset = 0;
    // Only whole-day offsets within a year make sense; anything else (not finite) would make
    // the noon hour meaningless.
    if (!std::isfinite(hourOffset) || std::fabs(hourOffset) > 24.0 * 366.0) {
        azimuth = 0;
        return kSunBelowAllDay;
    }
    const double t = date.tm_hour + date.tm_min / 60.0 + date.tm_sec / 3600.0;
    const double f = (t - hourOffset) / 24.0;

    // The Sun's place at noon of the date, and the day count of its 0h.
    date.tm_hour = 12 - static_cast<int>(hourOffset);
    date.tm_min = 0;
    date.tm_sec = 0;
    const double dn = DaysSinceJ2000(date);
    date.tm_hour = 0;
    const double d0 = DaysSinceJ2000(date);

    const double lambda = SunLongitude(dn);
    const double R = SunDistance(dn);
    const double epsilon = MeanObliquity(dn / 36525.0);
    double delta = 0, alpha = 0;
    RotateSpherical(0, lambda, epsilon, delta, alpha);

    // Zenith distance at rising: semi-diameter, refraction and parallax.
    const double z = 90.0 + 961.18 / R / 3600.0 + 0.575 - 8.794 / R / 3600.0;

    // The azimuth at the record's time.
    const double theta = GreenwichSiderealTime(d0 + f) * 15.0 + longitude;
    double elevation = 0, A = 0;
    RotateSpherical(delta, alpha + 90.0 - theta, 90.0 - latitude, elevation, A);
    azimuth = std::fmod(270.0 - A, 360.0);

    double S0 = GreenwichSiderealTime(d0) * 15.0 + longitude;
    if (S0 < 0)
        S0 += 360.0;
    S0 = std::fmod(S0, 360.0) / 15.0;

    const double phi = latitude * kRadians, dec = delta * kRadians;
    const double x = (std::cos(z * kRadians) - std::sin(phi) * std::sin(dec)) / (std::cos(phi) * std::cos(dec));
    if (!std::isfinite(x) || !std::isfinite(S0) || !std::isfinite(alpha))
        return kSunBelowAllDay;
    if (x > 1)
        return kSunBelowAllDay;
    if (x < -1)
        return kSunAboveAllDay;

    const double H = std::acos(x) * kHoursPerRadian;
    const double ah = alpha / 15.0;
    // The sidereal interval since 0h is brought into one sidereal day before it becomes solar
    // time: a day added after the conversion would be 24 solar hours, about four minutes more
    // than the sidereal day it stands for, and the times would jump by that much on the day
    // the interval changes sign.
    sunrise = ReduceHours(ReduceHours((ah - H) - S0) * kSolarPerSiderealTime + hourOffset);
    sunset = ReduceHours(ReduceHours((ah + H) - S0) * kSolarPerSiderealTime + hourOffset);
    return kSunRiseAndSet;
}
