/*
 * Fills text templates with the numbers of a tile. Parse cuts a template into an ordered list of
 * parts, each a literal text or one token, and GetValue joins what the parts give for a level,
 * column and row, so one parsed template serves many tiles. Tokens that take numbers share
 * CParameterSchema, which rescales the tile if asked, gets the text from the subclass and cuts a
 * piece out of it. The two checks at the end work on finished names and paths and share no state
 * with the parts.
 */
#include "raster/StringSchema.h"

#include "foundation/PathUtil.h"
#include "raster/TileArithmetic.h"

#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>

namespace {

std::wstring FormatInt(int value)
{
    return std::to_wstring(value);
}

// Edges are printed with 14 decimals. The buffer is large enough for any double a tile can
// give, so no value is ever cut.
std::wstring FormatEdge(double value)
{
    wchar_t buffer[400];
    const int n = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%.14f", value);
    return n < 0 ? std::wstring() : std::wstring(buffer, size_t(n));
}

// The number at pos as the C library's atoi reads it (blanks, a sign, digits; 0 when there are
// no digits), saturating instead of overflowing.
int ReadInt(const std::wstring& text, size_t pos)
{
    while (pos < text.size() && std::iswspace(wint_t(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-'))
        negative = text[pos++] == L'-';
    long long v = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
        // Once the limit is reached, further digits are skipped but not added, so v cannot
        // overflow a long long however many digits follow.
        if (v < INT_MAX)
            v = v * 10 + (text[pos] - L'0');
        ++pos;
    }
    if (v > INT_MAX)
        v = INT_MAX;
    return int(negative ? -v : v);
}

// A number written with one or two digits takes one or two characters.
size_t NumberWidth(int value)
{
    // Zero takes no width: ReadInt also returns 0 where no number is written, as in %X, and the
    // position must then stay on the token.
    return (value >= 1 ? 1 : 0) + (value >= 10 ? 1 : 0);
}

// Without a count and a start the whole text comes back. Otherwise start counts from 0: count 2
// and start 1 take "23" out of "12345", and a start past the end gives an empty text.
std::wstring Substring(const std::wstring& text, int count, int start)
{
    if (count <= 0 && start <= 0)
        return text;
    if (start < 0)
        start = 0;
    if (size_t(start) >= text.size())
        return std::wstring();
    return text.substr(size_t(start), count > 0 ? size_t(count) : 0);
}

enum class Kind { Long, Lat, X, Y, Zoom, TmsY, Qrst, QKey, Long3785, Lat3785 };

// One row of the token table; parameters tells whether numbers may stand between the "%" and the
// text.
struct Token {
    const wchar_t* text;
    bool parameters;
    Kind kind;
    int a; // offset, or the zoom factor
    int b; // the zoom base
};

// Tried in this order; the first that matches wins (%LONG12 is LONG1 and a literal 2).
const Token kTokens[] = {
    {L"LONG1", false, Kind::Long, 0, 0},
    {L"LONG2", false, Kind::Long, 1, 0},
    {L"LAT1", false, Kind::Lat, 1, 0},
    {L"LAT2", false, Kind::Lat, 0, 0},
    {L"X", true, Kind::X, 0, 0},
    {L"Y", true, Kind::Y, 0, 0},
    {L"ZOOM_17", false, Kind::Zoom, 1, 0},
    {L"ZOOM_00", false, Kind::Zoom, -1, 17},
    {L"ZOOM_01", false, Kind::Zoom, -1, 18},
    {L"TMSX", true, Kind::X, 0, 0},
    {L"TMSY", true, Kind::TmsY, 0, 0},
    {L"QRST", true, Kind::Qrst, 0, 0},
    {L"QKEY", true, Kind::QKey, 0, 0},
    {L"EPSG_3785_LONG1", false, Kind::Long3785, 0, 0},
    {L"EPSG_3785_LONG2", false, Kind::Long3785, 1, 0},
    {L"EPSG_3785_LAT1", false, Kind::Lat3785, 1, 0},
    {L"EPSG_3785_LAT2", false, Kind::Lat3785, 0, 0},
};

// Tokens without parameters are built from the a and b of their row, the others from the numbers
// in the template. A new Kind needs a case here, since CStringSchema::GetValue calls each part
// without a null check.
std::unique_ptr<CSchema> MakePart(const Token& t, int count, int start, int target)
{
    switch (t.kind) {
    case Kind::Long: return std::make_unique<CLongitudeSchema>(t.a);
    case Kind::Lat: return std::make_unique<CLatitudeSchema>(t.a);
    case Kind::X: return std::make_unique<CXSchema>(count, start, target);
    case Kind::Y: return std::make_unique<CYSchema>(count, start, target);
    case Kind::Zoom: return std::make_unique<CZoomSchema>(t.a, t.b);
    case Kind::TmsY: return std::make_unique<CTMSYSchema>(count, start, target);
    case Kind::Qrst: return std::make_unique<CQRSTSchema>(count, start, target);
    case Kind::QKey: return std::make_unique<CQKeySchema>(count, start, target);
    case Kind::Long3785: return std::make_unique<CLongitude3785Schema>(t.a);
    case Kind::Lat3785: return std::make_unique<CLatitude3785Schema>(t.a);
    }
    return nullptr;
}

} // namespace

// Gives the length of the token, or 0 when it is not at pos. The position is tested first because
// compare throws when it lies past the end.
size_t MatchSchemaToken(const std::wstring& text, size_t pos, const wchar_t* token)
{
    const size_t n = std::char_traits<wchar_t>::length(token);
    if (pos > text.size() || text.compare(pos, n, token) != 0)
        return 0;
    return n;
}

// Reads "count,start,zoom" before the token and returns the length of it all, or 0 without a
// match. "3,2,10QRST" gives count 3, start 1, zoom 10 and length 10. The outputs are overwritten
// even when the token does not match.
size_t ParseSchemaParameters(const std::wstring& text, size_t pos, const wchar_t* token,
                             int& count, int& start, int& zoom)
{
    size_t p = pos;
    count = ReadInt(text, p);
    p += NumberWidth(count);
    start = 0;
    if (p < text.size() && text[p] == L',') {
        ++p;
        start = ReadInt(text, p);
        p += NumberWidth(start);
        // The template counts from 1, the part from 0.
        if (start >= 1)
            --start;
    }
    zoom = -1;
    if (p < text.size() && text[p] == L',') {
        ++p;
        zoom = ReadInt(text, p);
        p += NumberWidth(zoom);
    }
    const size_t l = MatchSchemaToken(text, p, token);
    return l ? p + l - pos : 0;
}

void CStringSchema::Clear()
{
    m_parts.clear();
}

// Here b is the start of the text not yet put into a part and h the "%" being looked at. For
// "tiles/%X.png" h is 6, the parts are "tiles/" and the column, b moves to 8, and ".png" is added
// after the loop.
void CStringSchema::Parse(const std::wstring& text)
{
    Clear();
    size_t b = 0;
    size_t h = text.find(L'%');
    while (h != std::wstring::npos) {
        const Token* match = nullptr;
        size_t length = 0;
        int count = 0, start = 0, zoom = -1;
        for (const Token& t : kTokens) {
            length = t.parameters ? ParseSchemaParameters(text, h + 1, t.text, count, start, zoom)
                                  : MatchSchemaToken(text, h + 1, t.text);
            if (length) {
                match = &t;
                break;
            }
        }
        if (match) {
            m_parts.push_back(std::make_unique<CSimpleStringSchema>(text.substr(b, h - b)));
            if (!match->parameters)
                count = start = 0, zoom = -1;
            // A level is 17 minus the zoom, so zoom 10 becomes target 7; 18 stands for no zoom
            // given.
            m_parts.push_back(MakePart(*match, count, start, zoom == -1 ? 18 : 17 - zoom));
            b = h + 1 + length;
        } else {
            // Not a token: the "%" stays in the text.
            m_parts.push_back(std::make_unique<CSimpleStringSchema>(text.substr(b, h + 1 - b)));
            // The search goes on right after this "%", so "%%X" gives a "%" followed by the
            // column.
            b = h + 1;
        }
        h = text.find(L'%', b);
    }
    if (b < text.size())
        m_parts.push_back(std::make_unique<CSimpleStringSchema>(text.substr(b)));
}

std::wstring CStringSchema::GetValue(int level, unsigned x, unsigned y) const
{
    std::wstring value;
    for (const auto& part : m_parts)
        value += part->GetValue(level, x, y);
    return value;
}

std::wstring CSimpleStringSchema::GetValue(int, unsigned, unsigned) const
{
    return m_text;
}

std::wstring CParameterSchema::GetValue(int level, unsigned x, unsigned y) const
{
    // A target of 18 or more, and a negative one (a zoom beyond 17), leaves the tile as it is.
    if (m_targetLevel >= 0 && m_targetLevel < 18) {
        uint32_t rx = x, ry = y;
        uint8_t l = uint8_t(level);
        RescaleTile(unsigned(m_targetLevel), rx, ry, l);
        // The cut is made on the text of the rescaled tile, so count and start refer to its
        // digits, not to those of the original tile.
        return Substring(GetText(l, rx, ry), m_count, m_start);
    }
    return Substring(GetText(level, x, y), m_count, m_start);
}

std::wstring CXSchema::GetText(int, unsigned x, unsigned) const
{
    return FormatInt(int(x));
}

std::wstring CYSchema::GetText(int, unsigned, unsigned y) const
{
    return FormatInt(int(y));
}

std::wstring CTMSYSchema::GetText(int level, unsigned, unsigned y) const
{
    // TMS rows count from the south. Level 14 has 2^3 = 8 rows, so row 2 becomes 5. The range test
    // keeps the shift defined, as shifting 32 bits by a negative count or by 32 or more is not.
    const int e = 17 - level;
    const uint32_t rows = (e < 0 || e >= 32) ? 0 : (uint32_t(1) << e);
    return FormatInt(int(rows - 1 - y));
}

std::wstring CQRSTSchema::GetText(int level, unsigned x, unsigned y) const
{
    return MakeQuadtreeString<wchar_t>(int(x), int(y), 18 - level, 0, 0);
}

std::wstring CQKeySchema::GetText(int level, unsigned x, unsigned y) const
{
    return MakeQuadKey<wchar_t>(int(x), int(y), 18 - level, 0, 0);
}

std::wstring CZoomSchema::GetValue(int level, unsigned, unsigned) const
{
    // For level 5, ZOOM_17 gives 5, ZOOM_00 gives 12 and ZOOM_01 gives 13.
    return FormatInt(m_base + m_factor * level);
}

std::wstring CLongitudeSchema::GetValue(int level, unsigned x, unsigned) const
{
    // Offset 0 gives the west edge of the tile; offset 1 gives its east edge, which is the west
    // edge of the next column.
    return FormatEdge(TileXToLongitude(int(x + unsigned(m_offset)), unsigned(level)));
}

std::wstring CLatitudeSchema::GetValue(int level, unsigned, unsigned y) const
{
    // Rows grow southwards, so offset 0 is the north edge and offset 1 the south edge. LAT1 has
    // offset 1, which makes LONG1 and LAT1 the south-west corner.
    return FormatEdge(TileYToLatitude(int(y + unsigned(m_offset)), unsigned(level)));
}

std::wstring CLongitude3785Schema::GetValue(int level, unsigned x, unsigned) const
{
    // The edge is found in degrees first and then projected, with the same offsets as the plain
    // longitude.
    return FormatEdge(LongitudeTo3785(TileXToLongitude(int(x + unsigned(m_offset)), unsigned(level))));
}

std::wstring CLatitude3785Schema::GetValue(int level, unsigned, unsigned y) const
{
    return FormatEdge(LatitudeTo3785(TileYToLatitude(int(y + unsigned(m_offset)), unsigned(level))));
}

bool IsSafeTileFileName(const std::wstring& value)
{
    return IsPlainFileName(value);
}

// Accepts a relative path of one or more parts split by "/". Parts are compared whole, so "a/../b"
// is refused while "a/..b" passes.
bool IsSafeTileSubPath(const std::wstring& value)
{
    if (value.empty() || value[0] == L'/')
        return false;
    // The null character is appended by itself, because a string literal would end at it and leave
    // it out of the search.
    if (value.find_first_of(std::wstring(L"\\") + L'\0') != std::wstring::npos)
        return false;
    size_t begin = 0;
    while (begin <= value.size()) {
        size_t end = value.find(L'/', begin);
        if (end == std::wstring::npos)
            end = value.size();
        if (value.compare(begin, end - begin, L"..") == 0)
            return false;
        // After the last part end is the size, so begin passes it and the loop ends.
        begin = end + 1;
    }
    return true;
}
