/*
 * Turns numbers, coordinates, measures and dates into display text and reads numbers and
 * coordinates back. The coordinate and unit forms follow GetFormatSettings at the moment of each
 * call, and UnitText translates the unit names. Fractions are written with to_chars and read digit
 * by digit, so the decimal point does not depend on the C locale. FormatCoordinates and
 * ParseCoordinates branch on the same format number and have to change together. Dates pass
 * through whole Unix seconds between OLE days and calendar fields.
 */
#include "foundation/Formatting.h"

#include "foundation/FormatSettings.h"
#include "foundation/Geodesy.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "platform/LocalTime.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <system_error>

namespace {

std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end()); // ASCII only
}

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// Truncation toward zero that cannot overflow: NaN gives 0, values beyond the int range are
// held at +-2e9 (so that a carry of one more still fits).
int Trunc(double x)
{
    // Only NaN differs from itself. It would pass both range tests below and reach a cast that is
    // undefined for it.
    if (!(x == x))
        return 0;
    if (x > 2e9)
        return 2000000000;
    if (x < -2e9)
        return -2000000000;
    return static_cast<int>(x);
}

// "Rounded" in the displays: plus 0.5, truncated toward zero.
int Round(double x)
{
    // Nearest for positive values, 2.5 giving 3. Below zero it leans upward: -2.7 becomes -2.2 and
    // then -2.
    return Trunc(x + 0.5);
}

// The last field of a coordinate: the truncated value plus one when the rest is above 0.5.
int RoundLast(double x)
{
    int t = Trunc(x);
    // An exact half stays down: 2.5 gives 2, where Round gives 3.
    return x - t > 0.5 ? t + 1 : t;
}

// printf's "%0<width>d": zero padding after the sign, the sign counted in the width.
std::wstring PadInt(int value, int width)
{
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, end);
    bool negative = !s.empty() && s[0] == '-';
    std::string digits = negative ? s.substr(1) : s;
    // PadInt(-5, 3) has room for one zero and gives "-05". A number wider than the width is never
    // cut.
    int room = width - static_cast<int>(negative) - static_cast<int>(digits.size());
    if (room > 0)
        digits.insert(0, static_cast<size_t>(room), '0');
    return Widen((negative ? "-" : "") + digits);
}

std::string Fixed(double value, int precision)
{
    if (precision < 0)
        precision = 6; // as printf does with a negative precision
    if (precision > 400)
        precision = 400;
    // The largest double has 309 digits before the point, so 330 leaves space for them, the sign
    // and the point.
    std::string buf(static_cast<size_t>(precision) + 330, '\0');
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, precision);
    if (ec != std::errc())
        return std::string();
    buf.resize(static_cast<size_t>(end - buf.data()));
    return buf;
}

bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the number at the start of narrow or wide text and stops at the first character that does
// not fit: " -12.5m" gives -12.5 and "1.2.3" gives 1.2. There is no exponent form, and text
// without digits counts as zero.
template <class String>
double ParseNumber(const String& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(static_cast<int>(text[i])))
        ++i;
    double sign = 1.0;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            sign = -1.0;
        ++i;
    }
    double value = 0.0;
    bool fraction = false;
    double factor = 1.0;
    for (; i < n; ++i) {
        auto c = text[i];
        if (c >= '0' && c <= '9') {
            if (fraction) {
                factor *= 0.1;
                value += (c - '0') * factor;
            } else {
                value = value * 10.0 + (c - '0');
            }
        } else if (c == '.' && !fraction) {
            fraction = true;
        } else {
            break;
        }
    }
    return sign * value;
}

// scanf's "%d": leading white space, an optional sign, at least one digit. A number beyond the
// int range is not read.
bool ScanInt(const std::wstring& s, size_t& pos, int& out)
{
    while (pos < s.size() && IsBlank(static_cast<int>(s[pos])))
        ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-'))
        negative = s[pos++] == L'-';
    size_t start = pos;
    int64_t value = 0;
    while (pos < s.size() && s[pos] >= L'0' && s[pos] <= L'9') {
        value = value * 10 + (s[pos++] - L'0');
        // Tested after each digit, so the 64-bit value cannot overflow on a long row of digits.
        // 2147483648 itself passes here because it is valid with a minus sign; the range test
        // below rejects it without one.
        if (value > 2147483648LL)
            return false;
    }
    if (pos == start)
        return false;
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    // pos now stands just after the last digit, where the caller goes on reading.
    out = static_cast<int>(value);
    return true;
}

// OLE automation dates: days since 1899-12-30 00:00; before that the integer part counts days
// back and the fraction is still the time of the day.
constexpr int64_t kOleEpochUnix = -2209161600LL;
constexpr int64_t kYear1601Unix = -11644473600LL;  // the system's earliest date
constexpr int64_t kYear10000Unix = 253402300800LL; // past its latest

bool OleToUnix(double date, int64_t& unix)
{
    // Bounding the days first keeps the cast to an integer defined and the product with 86400
    // small.
    if (!std::isfinite(date) || date < -700000.0 || date > 3000000.0)
        return false;
    double day = std::trunc(date);
    // The fraction counts forward even before the epoch: -1.25 is day -1 at 06:00, so 1899-12-29
    // 06:00.
    double time = std::fabs(date - day);
    // Most seconds are not exact fractions of a day, so truncating could lose one; rounding
    // restores it.
    unix = kOleEpochUnix + static_cast<int64_t>(day) * 86400 + std::llround(time * 86400.0);
    return true;
}

double UnixToOle(int64_t unix)
{
    int64_t s = unix - kOleEpochUnix;
    // Division rounded down, so the time of day is never negative. 18 hours before the epoch gives
    // day -1 and 0.25, returned as -1.25, which OleToUnix reads back to the same second.
    int64_t day = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    double time = static_cast<double>(s - day * 86400) / 86400.0;
    return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

struct Civil {
    int year, month, day, hour, minute, second;
};

Civil CivilFromUnix(int64_t unix)
{
    // Rounded down as well, which keeps secs within 0 to 86399 for times before 1970.
    int64_t days = unix >= 0 ? unix / 86400 : -((-unix + 86399) / 86400);
    int64_t secs = unix - days * 86400;
    // Days since 1970-01-01 to a Gregorian date.
    days += 719468;
    // Days now count from 1 March of year 0, so a leap day is the last day of its year. An era is
    // 400 years or 146097 days, after which the calendar repeats.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;
    // Takes the leap days out before dividing by 365, which gives a year of 0 to 399 within the
    // era.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and every five of them from there span 153 days. For
    // 1970-01-01 doe is 135080, yoe 369, doy 306 and mp 10, which makes day 1 of month 1.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    Civil c;
    // January and February belong to the year that began the March before, so they need one more:
    // 1969 becomes 1970.
    c.year = static_cast<int>(y + (m <= 2));
    c.month = static_cast<int>(m);
    c.day = static_cast<int>(d);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

std::wstring UnitText(const std::wstring& number, const wchar_t* unit)
{
    return number + Tr(unit);
}

} // namespace

std::wstring FormatDouble(double value, int precision)
{
    return Widen(Fixed(value, precision));
}

std::string FormatDoubleA(double value, int precision)
{
    return Fixed(value, precision);
}

std::wstring FormatInt(int value)
{
    return PadInt(value, 0);
}

std::wstring FormatHex(int value)
{
    char buf[16];
    // The unsigned cast shows a negative value by its bits: -1 gives "ffffffff".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(value), 16);
    return Widen(std::string(buf, end));
}

std::wstring FormatCoordinate(double degrees, bool isLatitude, int format)
{
    const bool negative = degrees < 0;
    // The sign goes into the letter alone; all fields are worked out from the magnitude.
    const double v = std::fabs(degrees);
    wchar_t letter = isLatitude ? (negative ? L'S' : L'N') : (negative ? L'W' : L'E');
    int d = Trunc(v);
    const double r = v - d;
    const std::wstring deg = L"\u00b0";

    switch (format) {
    case 1: {
        const double m60 = 60 * r;
        int minutes = Trunc(m60);
        int part = RoundLast(10000 * (m60 - minutes));
        // Rounding may fill a whole minute, and that minute a whole degree: 37.9999999 has
        // 59.999994 minutes, the part rounds to 10000, and the text is 38 degrees 0.0000 minutes
        // instead of 59.10000.
        if (part >= 10000) {
            part = 0;
            ++minutes;
        }
        if (minutes >= 60) {
            minutes = 0;
            ++d;
        }
        return letter + FormatInt(d) + deg + FormatInt(minutes) + L"." + PadInt(part, 4) + L"'";
    }
    case 2:
    case 3: {
        // Five decimals of a degree: 37.459896 gives 45990 and prints as 37.45990.
        int part = RoundLast(100000 * r);
        if (part >= 100000) {
            part = 0;
            ++d;
        }
        if (format == 3)
            letter = negative ? L'-' : L'+';
        return letter + FormatInt(d) + L"." + PadInt(part, 5) + deg;
    }
    case 4: {
        const double m60 = 60 * r;
        const int minutes = Trunc(m60);
        const double s60 = 60 * (m60 - minutes);
        const int seconds = Trunc(s60);
        // Truncated, not rounded, so 35.649 seconds show as 35.64 and no carry is needed.
        const int hundredths = Trunc(100 * (s60 - seconds));
        return letter + FormatInt(d) + deg + FormatInt(minutes) + L"'" + FormatInt(seconds) + L"." +
               PadInt(hundredths, 2) + L"\"";
    }
    // Format 0, and also the form for a number outside the known ones. Minutes and seconds are not
    // padded.
    default: {
        const double m60 = 60 * r;
        int minutes = Trunc(m60);
        int seconds = RoundLast(60 * (m60 - minutes));
        if (seconds >= 60) {
            seconds = 0;
            ++minutes;
        }
        if (minutes >= 60) {
            minutes = 0;
            ++d;
        }
        return letter + FormatInt(d) + deg + FormatInt(minutes) + L"'" + FormatInt(seconds) + L"\"";
    }
    }
}

void FormatCoordinates(double lon, double lat, std::wstring& lonText, std::wstring& latText)
{
    const int format = GetFormatSettings().CoordinateFormat.Get();
    // A format outside 0 to 5 leaves both texts as they were.
    if (format >= 0 && format <= 4) {
        lonText = FormatCoordinate(lon, false, format);
        latText = FormatCoordinate(lat, true, format);
    } else if (format == 5) {
        // A local copy, so the stored setting stays as it is; the text shows the value this
        // variable has after the conversion.
        int zone = GetFormatSettings().UTMZone.Get();
        int easting = 0, northing = 0;
        LatLonToUTMRounded(lon, lat, zone, easting, northing);
        lonText = FormatInt(easting) + L" z" + FormatInt(zone);
        latText = FormatInt(northing);
    }
}

// Holds each number until its mark tells the unit: 37 degrees, 27 minutes and 36 seconds add up as
// 37 + 0.45 + 0.01 = 37.46. Characters without a meaning here, such as N, E and spaces, are
// skipped.
double ParseCoordinate(const std::wstring& text)
{
    double total = 0.0, number = 0.0, factor = 1.0, sign = 1.0;
    bool fraction = false;
    for (wchar_t c : text) {
        // The sign may stand before or after the digits, and nothing turns it back to plus.
        if (c == L'-' || c == L'S' || c == L'W') {
            sign = -1.0;
        } else if (c >= L'0' && c <= L'9') {
            if (fraction) {
                factor *= 0.1;
                number += (c - L'0') * factor;
            } else {
                number = number * 10 + (c - L'0');
            }
        } else if (c == L'.') {
            fraction = true;
            // Each field can have its own fraction, so the place value starts again at every
            // point.
            factor = 1.0;
        } else if (c == L'\u00b0' || c == L'\'' || c == L'"') {
            total += c == L'\u00b0' ? number : c == L'\'' ? number / 60 : number / 3600;
            number = 0.0;
            fraction = false;
        }
    }
    if (total == 0.0 && number != 0.0)
        return sign * number; // a bare number is degrees
    return sign * total;
}

// Expects texts in the form that the current setting gives, so they should be parsed before the
// setting changes. A format outside 0 to 5 leaves lon and lat untouched.
void ParseCoordinates(const std::wstring& lonText, const std::wstring& latText, double& lon, double& lat)
{
    const int format = GetFormatSettings().CoordinateFormat.Get();
    if (format >= 0 && format <= 4) {
        lon = ParseCoordinate(lonText);
        lat = ParseCoordinate(latText);
    } else if (format == 5) {
        // "%d z%d" and "%d"
        int easting = 0, zone = 0, northing = 0;
        size_t pos = 0;
        bool ok = ScanInt(lonText, pos, easting);
        if (ok) {
            while (pos < lonText.size() && IsBlank(static_cast<int>(lonText[pos])))
                ++pos;
            ok = pos < lonText.size() && lonText[pos] == L'z';
            // Steps over the z. After a mismatch ok is false and pos is not used again.
            ++pos;
        }
        ok = ok && ScanInt(lonText, pos, zone);
        size_t latPos = 0;
        ok = ok && ScanInt(latText, latPos, northing);
        // All three numbers must be read, the zone included; text after them is ignored.
        if (ok) {
            UTMToLatLon(easting, northing, zone, lon, lat);
        } else {
            lon = 0.0;
            lat = 0.0;
        }
    }
}

std::wstring GetLongitudeCaption()
{
    return GetFormatSettings().CoordinateFormat.Get() == 5 ? Tr(L"UTM Easting, Zone") : Tr(L"Longitude");
}

std::wstring GetLatitudeCaption()
{
    return GetFormatSettings().CoordinateFormat.Get() == 5 ? Tr(L"UTM Northing") : Tr(L"Latitude");
}

std::wstring FormatUTMZone(int zone)
{
    // Widened before the negation, so the smallest int cannot overflow.
    const int64_t a = zone < 0 ? -static_cast<int64_t>(zone) : zone;
    // The dictionary only keeps a translation of this format with the same two %d.
    wchar_t range[1000];
    // A zone is 6 degrees wide and zone 1 starts at -180: zone 33 gives 12 to 18.
    int n = std::swprintf(range, 1000, Tr(L"%d\u00b0 to %d\u00b0"), static_cast<int>(6 * a - 186),
                          static_cast<int>(6 * a - 180));
    if (n < 0)
        range[999] = L'\0';
    return FormatInt(zone) + L" (" + range + L", " + (zone >= 1 ? Tr(L"north hemisphere") : Tr(L"south hemisphere")) +
           L")";
}

std::wstring FormatDistance(double d)
{
    switch (GetFormatSettings().MetricSystem.Get()) {
    case 0:
        // The limits test the value before rounding, so 99.97 still prints as 100.0 with one
        // decimal, and 2000 is the first to show as 2.0km.
        if (d < 100)
            return UnitText(FormatDouble(d, 1), L"m");
        if (d < 2000)
            return UnitText(FormatInt(Round(d)), L"m");
        if (d < 20000)
            return UnitText(FormatDouble(d * 0.001, 1), L"km");
        return UnitText(FormatInt(Round(d * 0.001)), L"km");
    case 1:
    case 2: {
        // 914.4 m are 1000 yards, the limit for both the nautical and the imperial setting.
        if (d < 914.4)
            return UnitText(FormatInt(Round(d * 1.0936132983377078)), L"yd");
        const bool nautical = GetFormatSettings().MetricSystem.Get() == 1;
        // 0.001 makes kilometres of metres before the factor applies: 1852 m give 1.00 nautical
        // miles.
        const double u = d * (nautical ? 0.5399568034557235 : 0.621371192237334) * 0.001;
        const wchar_t* unit = nautical ? L"nm" : L"mi";
        if (u < 10)
            return UnitText(FormatDouble(u, 2), unit);
        if (u < 100)
            return UnitText(FormatDouble(u, 1), unit);
        return UnitText(FormatInt(Round(u)), unit);
    }
    default:
        return std::wstring();
    }
}

std::wstring FormatSpeed(double v)
{
    double u;
    const wchar_t* unit;
    switch (GetFormatSettings().MetricSystem.Get()) {
    case 0: u = v; unit = L"kmh"; break;
    case 1: u = v * 0.5399568034557235; unit = L"kn"; break;
    case 2: u = v * 0.621371192237334; unit = L"mph"; break;
    default: return std::wstring();
    }
    if (u < 100)
        return UnitText(FormatDouble(u, 1), unit);
    // Truncated, unlike the distances: 120.9 shows as 120.
    return UnitText(FormatInt(Trunc(u)), unit);
}

std::wstring FormatAltitude(double h)
{
    switch (GetFormatSettings().MetricSystem.Get()) {
    case 0:
    // The imperial setting keeps heights in metres; the nautical one alone turns them into feet.
    case 2:
        return UnitText(FormatInt(Round(h)), L"m");
    case 1:
        return UnitText(FormatInt(Round(h * 3.280839895013123)), L"ft");
    default:
        return std::wstring();
    }
}

std::wstring FormatByteSize(unsigned n)
{
    if (n <= 1023) {
        char buf[16];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        return UnitText(Widen(std::string(buf, end)), L"B");
    }
    if (n <= 1048575)
        return UnitText(FormatDouble(n / 1024.0, 1), L"K");
    // 104857600 is 100 times 1048576, so the decimal is dropped above 100M.
    return UnitText(FormatDouble(n / 1048576.0, n <= 104857600u ? 1 : 0), L"M");
}

bool UTCToLocalTime(double utcDate, double& localDate)
{
    // Set before the tests, so a failed call leaves 0 and not an old date.
    localDate = 0.0;
    int64_t utc = 0, offset = 0;
    if (!OleToUnix(utcDate, utc) || utc < kYear1601Unix || utc >= kYear10000Unix)
        return false;
    if (!platform::LocalTimeOffset(utc, offset))
        return false;
    const int64_t local = utc + offset;
    // Tested again, because the offset can carry a time near either end out of the range.
    if (local < kYear1601Unix || local >= kYear10000Unix)
        return false;
    localDate = UnixToOle(local);
    return true;
}

std::wstring FormatLocalDateTime(unsigned seconds)
{
    double local = 0.0;
    // The seconds count from 1899-12-30, not from 1970, and an unsigned reaches into 2036. A
    // failed conversion shows as 1899-12-30 00:00:00.
    if (!UTCToLocalTime(seconds / 86400.0, local))
        local = 0.0;
    int64_t unix = kOleEpochUnix;
    OleToUnix(local, unix);
    const Civil c = CivilFromUnix(unix);
    return PadInt(c.year, 4) + L"-" + PadInt(c.month, 2) + L"-" + PadInt(c.day, 2) + L" " + PadInt(c.hour, 2) + L":" +
           PadInt(c.minute, 2) + L":" + PadInt(c.second, 2);
}

std::wstring FormatDuration(int seconds)
{
    if (seconds < 86400)
        return PadInt(seconds / 3600, 2) + L":" + PadInt(seconds / 60 % 60, 2) + L":" + PadInt(seconds % 60, 2);
    // 93784 seconds are one day and 7384 seconds, printed as "1 days 02:03:04".
    const int days = seconds / 86400;
    const int rest = seconds % 86400;
    return FormatInt(days) + L" days " + PadInt(rest / 3600, 2) + L":" + PadInt(rest / 60 % 60, 2) + L":" +
           PadInt(rest % 60, 2);
}

double ParseDouble(const std::string& text)
{
    return ParseNumber(text);
}

double ParseDoubleW(const std::wstring& text)
{
    return ParseNumber(text);
}

std::wstring ResolveRelativePath(const std::wstring& path, const std::wstring& base)
{
    if (!path.empty() && (path[0] == L'/' || path[0] == L'\\'))
        return path;
    size_t slash = base.find_last_of(L"/\\");
    if (slash == std::wstring::npos)
        return path;
    // The base names a file, so its last part is replaced: "b.img" against "maps/a.img" gives
    // "maps/b.img". The cut keeps the slash in the base's own style.
    return base.substr(0, slash + 1) + path;
}

bool FileExists(const std::wstring& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    // The error-code form does not throw for a path that cannot be examined; such a path, like a
    // directory, answers false.
    auto status = std::filesystem::status(std::filesystem::path(WideToUtf8(path)), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}
