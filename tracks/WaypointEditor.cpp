#include "tracks/WaypointEditor.h"

#include "foundation/FormatSettings.h"
#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/TranslationDictionary.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <optional>

namespace {

std::wstring Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// A base-10 integer (white space, a sign, digits) that takes the whole text; an empty text is
// 0. Anything left over, or a value beyond the range of int, gives none.
std::optional<int> WholeInteger(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    // Only a truly empty text counts as 0; a text of nothing but blanks gives none.
    if (i == text.size())
        return text.empty() ? std::optional<int>(0) : std::nullopt;
    bool negative = false;
    if (text[i] == L'-' || text[i] == L'+')
        negative = text[i++] == L'-';
    const size_t digits = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Stops long before long long could overflow, yet lets 2147483648 through, because with a
        // minus sign that is INT_MIN. The same digits without the sign fail the range check below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    // Refuses a sign without digits, and also trailing characters, blanks included: "12 " gives
    // none.
    if (i == digits || i != text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// A coordinate in degrees as the program writes it in the formats with degrees, typed by hand:
// a hemisphere letter or sign before or a letter after, then degrees, minutes and seconds,
// each a number with at most one decimal point and its mark (° ' "), in that order; a lone
// number is degrees. Anything else is refused rather than guessed at: "48,5" or "N48 06.000"
// would otherwise read as 485 or 4806 degrees.
bool ReadDegrees(const std::wstring& text, bool latitude, double& degrees)
{
    const wchar_t positive = latitude ? L'N' : L'E';
    const wchar_t negativeLetter = latitude ? L'S' : L'W';
    size_t i = 0;
    const size_t n = text.size();
    auto skip = [&] {
        while (i < n && IsSpace(text[i]))
            ++i;
    };
    skip();
    bool negative = false, signed_ = false;
    // Only the letters of the axis asked for are taken, so "E 12" as a latitude finds no number
    // and is refused. Blanks may follow the sign here, unlike in the integer readers.
    if (i < n && (text[i] == positive || text[i] == negativeLetter || text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == negativeLetter || text[i] == L'-';
        signed_ = true;
        ++i;
        skip();
    }
    // A mark's index here is also its index in parts: 0 degrees, 1 minutes, 2 seconds.
    static const wchar_t marks[] = {L'\u00b0', L'\'', L'"'};
    double parts[3] = {0, 0, 0};
    int next = 0;        // the first mark still allowed
    int components = 0;
    bool bare = false;   // a number without a mark: degrees, and nothing may follow
    while (i < n && ((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'.')) {
        if (bare)
            return false;
        double value = 0, factor = 1;
        bool point = false, digits = false;
        for (; i < n && ((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'.'); ++i) {
            if (text[i] == L'.') {
                if (point)
                    return false;
                point = true;
            } else if (point) {
                // Each decimal weighs a tenth of the one before: "6.25" is 6 + 2 * 0.1 + 5 * 0.01.
                factor *= 0.1;
                value += (text[i] - L'0') * factor;
                digits = true;
            } else {
                value = value * 10 + (text[i] - L'0');
                digits = true;
                // Bounds the whole part, so that a long run of digits cannot grow without limit.
                if (value > 1e6)
                    return false;
            }
        }
        // A point alone has no digits and is no number.
        if (!digits)
            return false;
        skip();
        int mark = -1;
        for (int m = 0; m < 3; ++m)
            if (i < n && text[i] == marks[m])
                mark = m;
        if (mark < 0) {
            if (components > 0)
                return false; // "12°30'15": what would the 15 be?
            parts[0] = value;
            bare = true;
        } else {
            // Each mark must come later in the row than the last one, which refuses repeats and
            // wrong order. Units may be skipped: "48°30\"" is 48 degrees and 30 seconds.
            if (mark < next)
                return false;
            parts[mark] = value;
            next = mark + 1;
            ++i;
            skip();
        }
        ++components;
    }
    if (components == 0)
        return false;
    // A trailing letter counts only when nothing stood in front; in "-48N" the N is left over and
    // the end check refuses the text.
    if (!signed_ && i < n && (text[i] == positive || text[i] == negativeLetter)) {
        negative = text[i] == negativeLetter;
        ++i;
        skip();
    }
    if (i != n)
        return false;
    // Minutes and seconds below a larger unit count up to 60.
    if ((parts[1] >= 60 && parts[0] != 0) || (parts[2] >= 60 && (parts[0] != 0 || parts[1] != 0)))
        return false;
    // For 48°6'30" this is 48 + 0.1 + 0.00833, about 48.10833.
    const double value = parts[0] + parts[1] / 60 + parts[2] / 3600;
    // Checked on the sum, so 90°0'1" fails as a latitude although its degrees alone would pass.
    if (!(value <= (latitude ? 90.0 : 180.0)))
        return false;
    degrees = negative ? -value : value;
    return true;
}

// An optionally signed whole number at i, with white space before it.
bool ReadInteger(const std::wstring& text, size_t& i, long long& value)
{
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    const size_t start = i;
    value = 0;
    // Up to the range of int: a point far from a fixed zone has an easting or northing of
    // many thousand kilometres, and the formatter writes it as it is.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        if ((value = value * 10 + (text[i] - L'0')) > 2147483648LL)
            return false;
    if (i == start)
        return false;
    if (negative)
        value = -value;
    return true;
}

bool AtEnd(const std::wstring& text, size_t i)
{
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    return i == text.size();
}

bool InRange(double lon, double lat)
{
    return std::isfinite(lon) && std::isfinite(lat) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180;
}

// The point whose easting and northing in the zone are the given ones, found from `lon`, `lat`
// by Newton's method on the forward conversion. The inverse series alone drifts away from the
// point the further it lies from the zone's meridian (with a fixed zone, the formatter goes on
// in that zone wherever the point is); the forward conversion is what wrote the text.
bool SolveUtm(double easting, double northing, int zone, double& lon, double& lat)
{
    double x = lon, y = lat;
    for (int step = 0; step < 50; ++step) {
        if (!InRange(x, y))
            return false;
        int z = zone;
        double e = 0, n = 0;
        LatLonToUTM(x, y, z, e, n);
        const double de = easting - e, dn = northing - n;
        if (std::fabs(de) < 1e-3 && std::fabs(dn) < 1e-3) {
            lon = x;
            lat = y;
            return true;
        }
        constexpr double h = 1e-7;
        double ex = 0, nx = 0, ey = 0, ny = 0;
        z = zone;
        LatLonToUTM(x + h, y, z, ex, nx);
        z = zone;
        LatLonToUTM(x, y + h, z, ey, ny);
        const double a = (ex - e) / h, b = (ey - e) / h, c = (nx - n) / h, d = (ny - n) / h;
        const double det = a * d - b * c;
        if (!(std::fabs(det) > 0))
            return false;
        double sx = (d * de - b * dn) / det, sy = (a * dn - c * de) / det;
        // Long steps far from the meridian overshoot: at most ten degrees at a time.
        const double longest = std::max(std::fabs(sx), std::fabs(sy));
        if (longest > 10) {
            sx *= 10 / longest;
            sy *= 10 / longest;
        }
        x += sx;
        y = std::clamp(y + sy, -89.999999, 89.999999);
    }
    return false;
}

// "easting zZONE" and "northing" as the UTM format shows them; a negative zone lies south.
// Whatever the formatter writes is read back: a point of the other hemisphere than the zone's
// (a negative northing, or one beyond 10,000 km), or far from the zone's meridian.
bool ReadUtm(const std::wstring& lonText, const std::wstring& latText, double& lon, double& lat)
{
    long long easting = 0, zone = 0, northing = 0;
    size_t i = 0;
    if (!ReadInteger(lonText, i, easting))
        return false;
    while (i < lonText.size() && IsSpace(lonText[i]))
        ++i;
    if (i >= lonText.size() || lonText[i] != L'z')
        return false;
    ++i;
    if (!ReadInteger(lonText, i, zone) || !AtEnd(lonText, i))
        return false;
    size_t j = 0;
    if (!ReadInteger(latText, j, northing) || !AtEnd(latText, j))
        return false;
    // Zone 61 is what the automatic zone gives at 180 degrees east.
    if (zone == 0 || zone < -61 || zone > 61 || easting < INT_MIN || easting > INT_MAX || northing < INT_MIN ||
        northing > INT_MAX)
        return false;
    const int z = static_cast<int>(zone);
    const double e = static_cast<double>(easting), n = static_cast<double>(northing);
    double estimateLon = 0, estimateLat = 0;
    UTMToLatLon(e, n, z, estimateLon, estimateLat);
    // Start from the inverse series; where it lands off the globe, from points along the
    // zone's meridian and beside it.
    double x = estimateLon, y = estimateLat;
    if (InRange(x, y) && SolveUtm(e, n, z, x, y)) {
        lon = x;
        lat = y;
        return true;
    }
    const double meridian = 6.0 * std::abs(z) - 183.0;
    for (double dx : {0.0, -30.0, 30.0, -60.0, 60.0, -90.0, 90.0}) {
        for (double y0 : {0.0, 45.0, -45.0, 75.0, -75.0}) {
            x = std::clamp(meridian + dx, -180.0, 180.0);
            y = y0;
            if (SolveUtm(e, n, z, x, y)) {
                lon = x;
                lat = y;
                return true;
            }
        }
    }
    // Near the meridian the series alone is as good as it gets.
    if (!InRange(estimateLon, estimateLat))
        return false;
    lon = estimateLon;
    lat = estimateLat;
    return true;
}

} // namespace

int CWaypoints::CPointEditor::GetPropertyCount() const
{
    return kFixedProperties + static_cast<int>(m_pPoint->m_Tags.size());
}

std::unique_ptr<CWaypoints::CPointProp> CWaypoints::CPointEditor::CreateProperty(int number)
{
    switch (number) {
    case 0: return std::make_unique<CNameProp>(m_pPoint);
    // The two coordinate properties also get the editor, since their edits are stored there, so
    // they must not outlive it.
    case 1: return std::make_unique<CLatitudeProp>(m_pPoint, this);
    case 2: return std::make_unique<CLongitudeProp>(m_pPoint, this);
    case 3: return std::make_unique<CRadiusProp>(m_pPoint);
    case 4: return std::make_unique<CAltitudeProp>(m_pPoint);
    default: break;
    }
    if (number < kFixedProperties || number >= GetPropertyCount())
        return nullptr;
    // Number 5 is the first tag, m_Tags[0]. The proxy points into the vector instead of holding a
    // copy, so edits reach the record directly.
    return std::make_unique<CPropProxy>(&m_pPoint->m_Tags[static_cast<size_t>(number - kFixedProperties)]);
}

bool CWaypoints::CPointEditor::ApplyCoordinates(std::wstring* wrongText)
{
    // The two texts are read together: a UTM easting means nothing without its northing.
    if (m_LonText.empty() || m_LatText.empty())
        return true;
    // A text as it was shown is no edit: read back it would move the point to the precision
    // of the display (whole seconds are up to 21 m), and a rename alone must not move it.
    std::wstring shownLon, shownLat;
    FormatCoordinates(m_pPoint->m_dLon, m_pPoint->m_dLat, shownLon, shownLat);
    const bool lonEdited = m_LonText != shownLon, latEdited = m_LatText != shownLat;
    if (!lonEdited && !latEdited)
        return true;
    double lon = m_pPoint->m_dLon, lat = m_pPoint->m_dLat;
    const int format = GetFormatSettings().CoordinateFormat.Get();
    std::wstring wrong;
    if (format == 5) {
        if (!ReadUtm(m_LonText, m_LatText, lon, lat))
            wrong = m_LonText + L", " + m_LatText;
    } else if (latEdited && !ReadDegrees(m_LatText, true, lat)) {
        wrong = m_LatText;
    } else if (lonEdited && !ReadDegrees(m_LonText, false, lon)) {
        wrong = m_LonText;
    }
    if (!wrong.empty()) {
        if (wrongText)
            *wrongText = wrong;
        return false;
    }
    m_pPoint->SetDegrees(lon, lat);
    return true;
}

bool CWaypoints::CPointEditor::DeleteProperty(int number)
{
    if (number < kFixedProperties || number >= GetPropertyCount())
        return false;
    auto it = m_pPoint->m_Tags.begin() + (number - kFixedProperties);
    if (!it->IsDeletable())
        return false;
    // Later tags move down one number: after number 6 is deleted, the former 7 answers to 6.
    m_pPoint->m_Tags.erase(it);
    return true;
}

CWaypoints::CPointProp* CWaypoints::CPointEditor::AddTag()
{
    // Growing the vector may move every tag. The returned pointer belongs to the record and must
    // not be deleted, unlike the objects from CreateProperty.
    m_pPoint->m_Tags.emplace_back(CStringProp::kTag, std::wstring(), std::wstring());
    return &m_pPoint->m_Tags.back();
}

std::wstring CWaypoints::CPointEditor::CNameProp::GetName() const
{
    return Tr(L"Label:");
}

std::wstring CWaypoints::CPointEditor::CLatitudeProp::GetName() const
{
    return GetLatitudeCaption() + L":";
}

std::wstring CWaypoints::CPointEditor::CLatitudeProp::GetValue() const
{
    std::wstring lon, lat;
    // Formats the record's own position, so a pending edit does not show here until
    // ApplyCoordinates has accepted it.
    FormatCoordinates(m_pPoint->m_dLon, m_pPoint->m_dLat, lon, lat);
    return lat;
}

std::wstring CWaypoints::CPointEditor::CLongitudeProp::GetName() const
{
    return GetLongitudeCaption() + L":";
}

std::wstring CWaypoints::CPointEditor::CLongitudeProp::GetValue() const
{
    std::wstring lon, lat;
    FormatCoordinates(m_pPoint->m_dLon, m_pPoint->m_dLat, lon, lat);
    return lon;
}

std::wstring CWaypoints::CPointEditor::CRadiusProp::GetName() const
{
    return Tr(L"Radius:");
}

std::wstring CWaypoints::CPointEditor::CRadiusProp::GetValue() const
{
    return FormatInt(m_pPoint->m_iRadius);
}

void CWaypoints::CPointEditor::CRadiusProp::SetValue(const std::wstring& value)
{
    // Text that is no whole number, such as "50 m", keeps the old radius without a message; an
    // empty text gives 0, which turns the proximity alarm off.
    if (auto v = WholeInteger(value))
        m_pPoint->m_iRadius = *v;
}

std::wstring CWaypoints::CPointEditor::CAltitudeProp::GetName() const
{
    return Tr(L"Altitude:");
}

std::wstring CWaypoints::CPointEditor::CAltitudeProp::GetValue() const
{
    return FormatInt(m_pPoint->m_iAltitude);
}

void CWaypoints::CPointEditor::CAltitudeProp::SetValue(const std::wstring& value)
{
    // A cleared altitude is not known, not sea level.
    if (value.find_first_not_of(L" \t") == std::wstring::npos) {
        m_pPoint->m_iAltitude = CPoint::kNoAltitude;
        return;
    }
    // Blank text has returned above, so WholeInteger's reading of an empty text as 0 never applies
    // here. "12.5" leaves the altitude unchanged.
    if (auto v = WholeInteger(value))
        m_pPoint->m_iAltitude = *v;
}
