/*
 * Turns a text list of map-object types into three lookup tables and answers name queries from
 * them. Load cuts the text into lines: a bracketed line picks the table, and a line starting with
 * 0 adds a name to it. Points are keyed by major type and then subtype, polylines and polygons by
 * a single byte. Before a Load, each query gives the unknown-type text.
 */
#include "vectormap/ElementTypes.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "foundation/TranslationDictionary.h"
#include "platform/CodePage.h"
#include "platform/resources/Resources.h"

namespace {

bool EndsLine(uint8_t c) { return c == '\r' || c == '\n' || c == 0; }

// The hexadecimal pair at pos of the line; -1 when the line is too short or holds no hex digits there.
int HexPair(std::span<const uint8_t> line, size_t pos)
{
    auto digit = [](uint8_t c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (pos + 2 > line.size())
        return -1;
    const int hi = digit(line[pos]);
    const int lo = digit(line[pos + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

std::wstring UnknownType(unsigned type)
{
    wchar_t number[32];
    std::swprintf(number, 32, L" (%d)", static_cast<int>(type));
    return std::wstring(Translate(GetTranslationDictionary(), L"Unknown type")) + number;
}

// The name of an entry line through a converter from the ANSI code page.
std::wstring NameAfterTab(std::span<const uint8_t> line, platform::CCodePage& ansi)
{
    size_t i = 0;
    while (i < line.size() && !EndsLine(line[i]) && line[i] != '\t')
        ++i;
    if (i >= line.size() || line[i] != '\t')
        return {};
    const size_t start = ++i;
    while (i < line.size() && !EndsLine(line[i]))
        ++i;
    // A name is never longer than 1000 characters; the rest of an overlong line is dropped.
    // The code page has one byte per character.
    const size_t n = std::min<size_t>(i - start, 1000);
    return ansi.ToWide(reinterpret_cast<const char*>(line.data() + start), n);
}

} // namespace

std::wstring ReadTypeNameAfterTab(std::span<const uint8_t> line)
{
    platform::CCodePage ansi(0);
    return NameAfterTab(line, ansi);
}

void CElementTypes::LoadFromResource()
{
    if (auto data = platform::FindResource("Types"))
        Load(*data);
}

void CElementTypes::Load(std::span<const uint8_t> text)
{
    // The tables are not cleared first, so a second Load adds to them and replaces the names it
    // repeats.
    platform::CCodePage ansi(0);
    enum class Section { Points, Polylines, Polygons };
    Section section = Section::Points; // the point section is current before any section line
    size_t pos = 0;
    while (pos < text.size() && text[pos] != 0) {
        size_t end = pos;
        while (end < text.size() && !EndsLine(text[end]))
            ++end;
        const std::span<const uint8_t> line = text.subspan(pos, end - pos);
        auto startsWith = [&](const char* prefix) {
            const size_t n = std::char_traits<char>::length(prefix);
            return line.size() >= n && std::equal(prefix, prefix + n, line.begin());
        };
        if (!line.empty() && line[0] == '[') {
            if (startsWith("[RGN10"))
                section = Section::Points;
            else if (startsWith("[RGN40"))
                section = Section::Polylines;
            else if (startsWith("[RGN80"))
                section = Section::Polygons;
        } else if (!line.empty() && line[0] == '0') {
            const std::wstring name = NameAfterTab(line, ansi);
            // In 0x2A05 the pair at 2 is 2A, the whole key of a polyline or polygon and the major
            // type of a point; the pair at 4 is the point's subtype, 05.
            const int type = HexPair(line, 2);
            if (type >= 0) {
                if (section == Section::Points) {
                    // A range such as 0x0100-0x0500 has its dash at 6 and the last major type at
                    // 9, here 05. It names majors 1 to 5 as a whole and ignores the subtype
                    // digits. A dash without a readable pair at 9 drops the line.
                    const int last = line.size() > 6 && line[6] == '-' ? HexPair(line, 9) : -1;
                    if (last >= 0) {
                        // The counter is an int because a uint8_t would wrap from 255 to 0 and
                        // never pass a last value of FF.
                        for (int major = type; major <= last; ++major)
                            m_points[static_cast<uint8_t>(major)].name = name;
                    } else if (line.size() <= 6 || line[6] != '-') {
                        const int subtype = HexPair(line, 4);
                        if (subtype >= 0)
                            m_points[static_cast<uint8_t>(type)].subtypes[static_cast<uint8_t>(subtype)] = name;
                    }
                } else if (section == Section::Polylines) {
                    m_polylines[static_cast<uint8_t>(type)] = name;
                } else {
                    m_polygons[static_cast<uint8_t>(type)] = name;
                }
            }
        }
        // A whole run of CR and LF goes at once, so blank lines vanish; a zero byte stays and ends
        // the outer loop.
        pos = end;
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }
}

std::wstring CElementTypes::GetPointTypeName(unsigned type) const
{
    // The narrowing below would otherwise drop high bits: 0x12A05 would be looked up as 0x2A05.
    if (type > 0xFFFF)
        return UnknownType(type);
    const auto major = m_points.find(static_cast<uint8_t>(type >> 8));
    if (major == m_points.end())
        return UnknownType(type);
    // A subtype without its own name falls back to the major's name, which is empty when only
    // subtype lines created that major.
    const auto sub = major->second.subtypes.find(static_cast<uint8_t>(type & 0xFF));
    return sub != major->second.subtypes.end() ? sub->second : major->second.name;
}

std::wstring CElementTypes::GetPolylineTypeName(unsigned type) const
{
    // Without the range test 0x101 would be cut to 01 and take that type's name.
    const auto it = type <= 0xFF ? m_polylines.find(static_cast<uint8_t>(type)) : m_polylines.end();
    return it != m_polylines.end() ? it->second : UnknownType(type);
}

std::wstring CElementTypes::GetPolygonTypeName(unsigned type) const
{
    const auto it = type <= 0xFF ? m_polygons.find(static_cast<uint8_t>(type)) : m_polygons.end();
    return it != m_polygons.end() ? it->second : UnknownType(type);
}
