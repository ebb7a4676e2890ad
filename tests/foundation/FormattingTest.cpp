/*
 * Checks how coordinates, numbers, measures, sizes, durations and dates become text, how
 * coordinate and number text is read back, and how paths are resolved. Several of the functions
 * take their format, unit system or UTM zone from process-wide settings, so the tests set these
 * through the fixture just before the call. Tables pair an input with its exact text; for
 * non-finite or huge input the tests ask only that some text comes back. The tests that change the
 * locale, the time zone or the translation dictionary put that state back as their last steps,
 * since later tests in the same process would see it.
 */
#include "foundation/FormatSettings.h"
#include "foundation/Formatting.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "platform/LocalTime.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// The settings objects are unbound here: Set keeps the value in memory.
class Formatting : public ::testing::Test {
protected:
    // The settings outlive a test, so they are zeroed on both sides of it; TearDown also runs
    // after a failed ASSERT has left the test early.
    void SetUp() override { Use(0, 0, 0); }
    void TearDown() override { Use(0, 0, 0); }
    static void Use(int coordinateFormat, int metricSystem, int utmZone)
    {
        GetFormatSettings().CoordinateFormat.Set(coordinateFormat);
        GetFormatSettings().MetricSystem.Set(metricSystem);
        GetFormatSettings().UTMZone.Set(utmZone);
    }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The format is an argument here, so the setting plays no part. For 37.459901 the fraction is
// 27.59406 minutes, or 27 minutes and 35.6436 seconds: format 0 rounds the seconds to 36, format 4
// cuts them to 35.64.
TEST_F(Formatting, CoordinateInEachFormat)
{
    struct Case {
        double degrees;
        bool latitude;
        int format;
        const wchar_t* expected;
    };
    // In 37.9999999 the seconds are 59.99964. Rounded they become 60, which has to carry through
    // the minutes into the degrees, so that neither 60 seconds nor 60 minutes is shown.
    const Case cases[] = {
        {37.459901, true, 0, L"N37\u00b027'36\""},
        {37.459901, true, 1, L"N37\u00b027.5941'"},
        {37.459901, true, 2, L"N37.45990\u00b0"},
        {37.459901, true, 3, L"+37.45990\u00b0"},
        {37.459901, true, 4, L"N37\u00b027'35.64\""},
        {-122.5, false, 0, L"W122\u00b030'0\""},
        {-122.5, false, 3, L"-122.50000\u00b0"},
        {122.5, false, 1, L"E122\u00b030.0000'"},
        {37.9999999, true, 2, L"N38.00000\u00b0"}, // the rounding carries into the degrees
        {37.9999999, true, 0, L"N38\u00b00'0\""},
        {37.9999999, true, 1, L"N38\u00b00.0000'"},
        {37.9999999, true, 4, L"N37\u00b059'59.99\""}, // truncated, never rounded
        {-33.9, true, 0, L"S33\u00b054'0\""},
        {0.0, true, 2, L"N0.00000\u00b0"},
        {1.00000001, false, 1, L"E1\u00b00.0000'"},
        {37.459901, true, 9, L"N37\u00b027'36\""}, // an unknown format formats as 0
        {37.459901, true, -1, L"N37\u00b027'36\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCoordinate(c.degrees, c.latitude, c.format), c.expected)
            << c.degrees << " format " << c.format;
}

TEST_F(Formatting, CoordinateOfWildInputIsStillAText)
{
    for (double v : {kNaN, kInf, -kInf, 1e300, -1e300})
        for (int format = 0; format <= 4; ++format)
            EXPECT_FALSE(FormatCoordinate(v, true, format).empty());
}

TEST_F(Formatting, CoordinatesFollowTheSetting)
{
    std::wstring lon, lat;
    Use(1, 0, 0);
    FormatCoordinates(-122.5, 37.459901, lon, lat);
    EXPECT_EQ(lon, L"W122\u00b030.0000'");
    EXPECT_EQ(lat, L"N37\u00b027.5941'");

    // Format 5 is UTM: the zone is appended to the easting, and a negative zone means the southern
    // hemisphere. A zone setting of 0 derives it from the longitude: (13.4 + 180) / 6 is 32.2, so
    // the point lies in zone 33.
    Use(5, 0, 0);
    FormatCoordinates(13.4, 52.5, lon, lat);
    EXPECT_EQ(lon, L"391391 z33");
    EXPECT_EQ(lat, L"5817855");
    FormatCoordinates(18.4, -33.9, lon, lat);
    EXPECT_EQ(lon, L"259583 z-34");
    EXPECT_EQ(lat, L"6245888");
    Use(5, 0, 34); // a fixed zone
    FormatCoordinates(13.4, 52.5, lon, lat);
    EXPECT_EQ(lon.substr(lon.size() - 4), L" z34");

    // Unlike FormatCoordinate, which treats an unknown format as 0, the pair function leaves both
    // outputs as they were, so callers keep their earlier text.
    Use(6, 0, 0);
    lon = L"keep";
    lat = L"these";
    FormatCoordinates(13.4, 52.5, lon, lat);
    EXPECT_EQ(lon, L"keep");
    EXPECT_EQ(lat, L"these");
}

TEST_F(Formatting, ParseCoordinate)
{
    struct Case {
        const wchar_t* text;
        double expected;
    };
    // The mark after a number gives its weight: 27.8743 minutes add 27.8743 / 60 = 0.464572
    // degrees. A lone number without a mark counts as degrees. S, W or a minus negates the whole
    // sum, so S33 54' is -(33 + 0.9). Text without a number gives 0, the same as a true zero.
    const Case cases[] = {
        {L"N37\u00b027.8743'", 37.46457166666667},
        {L"37.5", 37.5},
        {L"S33\u00b054'", -33.9},
        {L"12\u00b030'15", 12.5}, // the trailing number without a mark is ignored
        {L"W122\u00b030'0\"", -122.5},
        {L"-12\u00b0", -12.0},
        {L"N37\u00b027'36\"", 37.46},
        {L"E 8.5\u00b0", 8.5},
        {L"", 0.0},
        {L"abc", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ParseCoordinate(c.text), c.expected, 1e-9) << WideToUtf8(c.text);
}

TEST_F(Formatting, ParseCoordinatesInDegreesAndUtm)
{
    double lon = 1, lat = 1;
    Use(0, 0, 0);
    ParseCoordinates(L"E13\u00b024'0\"", L"N52\u00b030'0\"", lon, lat);
    EXPECT_NEAR(lon, 13.4, 1e-9);
    EXPECT_NEAR(lat, 52.5, 1e-9);

    Use(5, 0, 0);
    // Eastings and northings are whole metres here, so the way back is held to 1e-4 degrees, about
    // 11 m of latitude, and not to the 1e-9 used for degrees.
    ParseCoordinates(L"391391 z33", L"5817855", lon, lat);
    EXPECT_NEAR(lon, 13.4, 1e-4);
    EXPECT_NEAR(lat, 52.5, 1e-4);
    ParseCoordinates(L"259583z-34", L" 6245888", lon, lat);
    EXPECT_NEAR(lon, 18.4, 1e-4);
    EXPECT_NEAR(lat, -33.9, 1e-4);

    const std::pair<const wchar_t*, const wchar_t*> bad[] = {
        {L"391391", L"5817855"},       // no zone
        {L"391391 33", L"5817855"},    // no "z"
        {L"391391 z", L"5817855"},
        {L"391391 z33", L"north"},
        {L"99999999999 z33", L"5817855"}, // beyond an int
        {L"", L""},
    };
    // One bad half clears both results. They are set to 1 before each call, so the zeros prove
    // that the function wrote them.
    for (const auto& [e, n] : bad) {
        lon = lat = 1;
        ParseCoordinates(e, n, lon, lat);
        EXPECT_EQ(lon, 0.0);
        EXPECT_EQ(lat, 0.0);
    }
    // Wild zones are read and converted without harm.
    ParseCoordinates(L"500000 z-2147483648", L"0", lon, lat);

    // A format without a parser leaves the outputs alone, which differs from the zeros given for
    // bad text.
    Use(7, 0, 0);
    lon = lat = 3;
    ParseCoordinates(L"1", L"2", lon, lat);
    EXPECT_EQ(lon, 3.0);
    EXPECT_EQ(lat, 3.0);
}

TEST_F(Formatting, ParseDoubleIsLocaleFree)
{
    struct Case {
        const char* text;
        double expected;
    };
    // Reading skips leading blanks, takes one sign, digits and one point, and stops at the first
    // other character. There is no exponent, so "1e5" is 1, and a comma ends the number, so "12,5"
    // is 12. A blank after the sign leaves no number.
    const Case cases[] = {
        {"  -12.50abc", -12.5}, {"1.2.3", 1.2}, {"", 0.0},  {"abc", 0.0},   {"+7", 7.0},
        {"\t3.25", 3.25},       {".5", 0.5},    {"5.", 5.0}, {"1e5", 1.0}, {"- 1", 0.0},
        {"12,5", 12.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseDouble(c.text), c.expected) << c.text;
        // Copying char by char into a wide string is enough because the texts are plain ASCII.
        std::string s(c.text);
        EXPECT_DOUBLE_EQ(ParseDoubleW(std::wstring(s.begin(), s.end())), c.expected) << c.text;
    }
}

// Qt sets the process locale from the environment; a German one has a decimal comma.
TEST_F(Formatting, NumbersKeepTheDecimalPointInAnyLocale)
{
    TempDir dir;
    if (!ToolExists("localedef"))
        GTEST_SKIP() << "localedef is not installed";
    const std::string build = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // localedef may return an error status for mere warnings and still write the locale, so the
    // test is skipped only when the output is absent too.
    if (std::system(build.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE locale source is not installed";
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    // The name is copied because a later setlocale call may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    // Without this proof that the comma is in force, the checks below could pass without testing
    // anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the locale really has a decimal comma";

    EXPECT_EQ(FormatDouble(1.25, 2), L"1.25");
    EXPECT_EQ(FormatDoubleA(-0.5, 1), "-0.5");
    EXPECT_EQ(FormatDistance(99.96), L"100.0m");
    EXPECT_EQ(FormatCoordinate(37.459901, true, 2), L"N37.45990\u00b0");
    EXPECT_DOUBLE_EQ(ParseDouble("1.5"), 1.5);
    EXPECT_EQ(FormatUTMZone(33), L"33 (12\u00b0 to 18\u00b0, north hemisphere)");

    // After this call plain printf output has a point again, although the rest of the locale was
    // set to German.
    platform::UseCNumericLocale();
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1.5");
    std::setlocale(LC_ALL, saved.c_str());
    ::unsetenv("LOCPATH");
}

TEST_F(Formatting, SimpleNumbers)
{
    EXPECT_EQ(FormatDouble(2.5, 0), L"2");      // ties to even, as printf
    // 0.125 is exact in binary, so this is a true tie and goes to the even digit.
    EXPECT_EQ(FormatDouble(0.125, 2), L"0.12");
    // A negative digit count acts like a negative printf precision and gives the default six
    // decimals.
    EXPECT_EQ(FormatDouble(3.14159, -1), L"3.141590");
    EXPECT_EQ(FormatDouble(kNaN, 2), L"nan");
    EXPECT_EQ(FormatDouble(-kInf, 2), L"-inf");
    EXPECT_EQ(FormatDouble(1e20, 1), L"100000000000000000000.0");
    EXPECT_EQ(FormatDoubleA(47.123456789, 7), "47.1234568");
    EXPECT_EQ(FormatInt(-2147483647 - 1), L"-2147483648");
    EXPECT_EQ(FormatInt(0), L"0");
    EXPECT_EQ(FormatHex(255), L"ff");
    // Negative values show their 32-bit two's complement pattern.
    EXPECT_EQ(FormatHex(-1), L"ffffffff");
}

TEST_F(Formatting, DistanceSpeedAltitudeInEachSystem)
{
    struct Case {
        int system;
        double value;
        // Holds the expected text in all three tables, for speeds and altitudes too.
        const wchar_t* distance;
    };
    // The unit is chosen from the unrounded value: 914.39 m is 999.99 yd and shows as 1000yd,
    // while 914.4 m is exactly 1000 yd and moves on to miles, 914.4 / 1609.344 = 0.57. Likewise
    // 99.96 m keeps its decimal and shows as 100.0m. A system outside 0 to 2 gives an empty text.
    const Case distances[] = {
        {0, 99.96, L"100.0m"}, {0, 1999.6, L"2000m"},  {0, 19999, L"20.0km"},  {0, 25000, L"25km"},
        {0, 150, L"150m"},     {2, 914.39, L"1000yd"}, {2, 914.4, L"0.57mi"},   {2, 20000, L"12.4mi"},
        {2, 200000, L"124mi"}, {1, 1852, L"1.00nm"},   {1, 18600, L"10.0nm"},   {1, 190000, L"103nm"},
        {1, 100, L"109yd"},    {3, 100, L""},          {-1, 100, L""},
    };
    for (const Case& c : distances) {
        Use(0, c.system, 0);
        EXPECT_EQ(FormatDistance(c.value), c.distance) << c.system << " " << c.value;
    }

    // Input is in km/h. Higher speeds lose their fraction by truncation, not rounding: 1000 km/h
    // is 539.96 kn and shows as 539, whereas the distance 102.6 nm above shows as 103.
    const Case speeds[] = {
        {0, 150.9, L"150kmh"}, {0, 99.4, L"99.4kmh"}, {1, 100, L"54.0kn"}, {2, 100, L"62.1mph"},
        {2, 200, L"124mph"},   {1, 1000, L"539kn"},    {5, 10, L""},
    };
    for (const Case& c : speeds) {
        Use(0, c.system, 0);
        EXPECT_EQ(FormatSpeed(c.value), c.distance) << c.system << " " << c.value;
    }

    // Input is in metres, and system 2 keeps metres although its distances are in yards and miles;
    // system 1 shows feet. The result for -10.7 is -10, as from adding a half and cutting toward
    // zero: -10.2 becomes -10.
    const Case altitudes[] = {
        {0, 123.5, L"124m"}, {2, 123.4, L"123m"}, {1, 100, L"328ft"}, {0, -10.7, L"-10m"}, {9, 1, L""},
    };
    for (const Case& c : altitudes) {
        Use(0, c.system, 0);
        EXPECT_EQ(FormatAltitude(c.value), c.distance) << c.system << " " << c.value;
    }

    // Only the known systems are tried, because an unknown one gives an empty text for ordinary
    // values as well.
    for (int system = 0; system <= 2; ++system) {
        Use(0, system, 0);
        for (double v : {kNaN, kInf, -kInf, 1e300, -1e300}) {
            EXPECT_FALSE(FormatDistance(v).empty());
            EXPECT_FALSE(FormatSpeed(v).empty());
            EXPECT_FALSE(FormatAltitude(v).empty());
        }
    }
}

TEST_F(Formatting, ByteSizeAndDuration)
{
    EXPECT_EQ(FormatByteSize(0), L"0B");
    EXPECT_EQ(FormatByteSize(1023), L"1023B");
    EXPECT_EQ(FormatByteSize(1024), L"1.0K");
    // One byte short of a megabyte is still counted in K: 1023.999 rounds to 1024.0.
    EXPECT_EQ(FormatByteSize(1048575), L"1024.0K");
    EXPECT_EQ(FormatByteSize(1048576), L"1.0M");
    EXPECT_EQ(FormatByteSize(104857600), L"100.0M");
    // The decimal is dropped just above 100 M, so a single byte more changes the form.
    EXPECT_EQ(FormatByteSize(104857601), L"100M");
    EXPECT_EQ(FormatByteSize(4294967295u), L"4096M");

    EXPECT_EQ(FormatDuration(0), L"00:00:00");
    EXPECT_EQ(FormatDuration(86399), L"23:59:59");
    EXPECT_EQ(FormatDuration(86400), L"1 days 00:00:00");
    EXPECT_EQ(FormatDuration(90061), L"1 days 01:01:01");
    EXPECT_EQ(FormatDuration(360000 * 3), L"12 days 12:00:00");
    // Division cuts toward zero, so hours and minutes are 0 and the remainder -5 already fills the
    // two places.
    EXPECT_EQ(FormatDuration(-5), L"00:00:-5");
    EXPECT_FALSE(FormatDuration(2147483647).empty());
    EXPECT_FALSE(FormatDuration(-2147483647 - 1).empty());
}

TEST_F(Formatting, UtmZoneText)
{
    // The west edge is 6 * |zone| - 186 degrees: 12 for zone 33, -180 for zone 1. The sign selects
    // only the hemisphere.
    EXPECT_EQ(FormatUTMZone(33), L"33 (12\u00b0 to 18\u00b0, north hemisphere)");
    EXPECT_EQ(FormatUTMZone(-34), L"-34 (18\u00b0 to 24\u00b0, south hemisphere)");
    EXPECT_EQ(FormatUTMZone(1), L"1 (-180\u00b0 to -174\u00b0, north hemisphere)");
    // The smallest int has no positive counterpart, so its absolute value does not fit an int.
    EXPECT_FALSE(FormatUTMZone(-2147483647 - 1).empty());
}

TEST_F(Formatting, CaptionsAndUnitsAreTranslated)
{
    TempDir dir;
    const std::u16string file = u"[km][Kilometer]\n[Longitude][L\u00e4nge]\n[UTM Northing][Hochwert]\n"
                                u"[%d\u00b0 to %d\u00b0][%d\u00b0 bis %d\u00b0]\n[north hemisphere][Nordhalbkugel]\n"
                                u"[south hemisphere][Süd %s]\n";
    // The file starts with the UTF-16 little-endian byte order mark; each unit is then split low
    // byte first, whatever the byte order of the host.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : file) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    std::ofstream(dir / "de.qxl", std::ios::binary) << bytes;
    // The holder is shared with the formatting functions, which is how they find the loaded texts
    // without an argument.
    CTranslationDictionary** holder = GetTranslationDictionary();
    CreateTranslationDictionary(holder);
    LoadTranslationFile(holder, (dir / "de.qxl").wstring());

    EXPECT_EQ(FormatDistance(25000), L"25Kilometer");
    EXPECT_EQ(GetLongitudeCaption(), L"L\u00e4nge");
    // There is no entry for this caption, so the source text itself is shown.
    EXPECT_EQ(GetLatitudeCaption(), L"Latitude");
    Use(5, 0, 0);
    EXPECT_EQ(GetLongitudeCaption(), L"UTM Easting, Zone");
    EXPECT_EQ(GetLatitudeCaption(), L"Hochwert");
    EXPECT_EQ(FormatUTMZone(33), L"33 (12\u00b0 bis 18\u00b0, Nordhalbkugel)");
    // A translation with a conversion that its source lacks is not used.
    EXPECT_EQ(FormatUTMZone(-34), L"-34 (18\u00b0 bis 24\u00b0, south hemisphere)");
    // Dropped so that later tests get the English texts again.
    DestroyTranslationDictionary(holder);
}

TEST_F(Formatting, LocalDateTime)
{
    const char* tz = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the pointer from getenv. The pointer is
    // later tested only for null, to tell an unset TZ from an empty one.
    std::string saved = tz ? tz : "";
    // 25569 days of 86400 seconds. FormatLocalDateTime counts from the earlier date, so Unix times
    // are shifted by this amount.
    const unsigned kEpochShift = 2209161600u; // 1899-12-30 to 1970-01-01 in seconds

    ::setenv("TZ", "UTC0", 1);
    EXPECT_EQ(FormatLocalDateTime(0), L"1899-12-30 00:00:00");
    EXPECT_EQ(FormatLocalDateTime(1709296496u + kEpochShift), L"2024-03-01 12:34:56");
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    EXPECT_EQ(FormatLocalDateTime(1709296496u + kEpochShift), L"2024-03-01 13:34:56");
    EXPECT_EQ(FormatLocalDateTime(1719835200u + kEpochShift), L"2024-07-01 14:00:00"); // summer time
    EXPECT_EQ(FormatLocalDateTime(4294967295u), L"2036-02-05 07:28:15");

    double local = 5;
    EXPECT_TRUE(UTCToLocalTime(45474.5, local)); // 2024-07-01 12:00 UTC
    EXPECT_NEAR(local, 45474.5 + 2.0 / 24, 1e-9);
    // Before the epoch the fraction still counts forward within the day: -1.25 is day -1 at 06:00.
    // One hour later is 07:00, hence -1 - 7/24 and not -1.25 + 1/24.
    EXPECT_TRUE(UTCToLocalTime(-1.25, local)); // 1899-12-29 06:00 UTC, one hour later
    EXPECT_NEAR(local, -1.0 - 7.0 / 24, 1e-9);
    for (double bad : {-200000.0, 3e6, kNaN, kInf}) { // before 1601, after 9999, not a date
        // Reset so that the 0.0 below shows that a failed conversion overwrites the output.
        local = 5;
        EXPECT_FALSE(UTCToLocalTime(bad, local)) << bad;
        EXPECT_EQ(local, 0.0);
    }
    if (tz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(Formatting, PathsAndFiles)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* expected;
    };
    // The path replaces whatever follows the last separator of the base, with slash and backslash
    // both counting. A path that begins with either one is returned unchanged, and a base without
    // a separator adds nothing.
    const Case cases[] = {
        {L"icons", L"/home/u/Corvexa/day.qxc", L"/home/u/Corvexa/icons"},
        {L"/abs/icons", L"/home/u/day.qxc", L"/abs/icons"},
        {L"\\abs", L"/home/u/day.qxc", L"\\abs"},
        {L"icons", L"day.qxc", L"icons"},
        {L"icons", L"C:\\maps\\day.qxc", L"C:\\maps\\icons"},
        {L"icons", L"/a\\b/c", L"/a\\b/icons"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRelativePath(c.path, c.base), c.expected);

    TempDir dir;
    // The name holds real wildcard characters, so a literal lookup finds it, while the patterns
    // below would match it only if they were expanded.
    std::ofstream(dir / "a*b?.txt") << "x";
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(FileExists((dir / "a*b?.txt").wstring()));
    EXPECT_FALSE(FileExists((dir / "a*").wstring())) << "no wildcards";
    EXPECT_FALSE(FileExists((dir / "a?b?.txt").wstring()));
    EXPECT_FALSE(FileExists((dir / "folder").wstring()));
    EXPECT_FALSE(FileExists((dir / "missing").wstring()));
    EXPECT_FALSE(FileExists(L""));
}
