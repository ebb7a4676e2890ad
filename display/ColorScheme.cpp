/*
 * Holds the pens, brushes, colours and icons of a map colour scheme and fills them from text
 * lines. ApplyLine splits a line into hexadecimal numbers and an optional quoted text; the first
 * number picks the entry, and a line with text alone changes the icon folder. Point lines load
 * their icon at once through LoadIcon, so the icon source has to be set before them. The Find
 * methods then look up styles by element type.
 */
#include "display/ColorScheme.h"

#include "display/FontCache.h"
#include "foundation/Formatting.h"
#include "foundation/TextCodec.h"
#include "platform/Paths.h"
#include "platform/resources/Resources.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace platform::gdi;

namespace {

// A zero byte ends a line as well, so a fixed buffer with text shorter than its size can be
// passed.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Changes A to Z only; the bytes of a multi-byte UTF-8 character pass unchanged, whatever the
// locale.
std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A token in C's base-16 strtol form, whole: optional sign, optional 0x, hex digits.
bool ParseHexToken(const std::string& token, long& value)
{
    if (token.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(token.c_str(), &end, 16);
    if (end == token.c_str() || *end != '\0')
        return false;
    if (errno == ERANGE)
        return false;
    value = v;
    return true;
}

// Keeps the low 8 bits of each part: 0x1FF becomes 0xFF and 0x100 becomes 0.
Color ColorOf(long r, long g, long b)
{
    return Rgb(static_cast<unsigned>(r) & 0xFF, static_cast<unsigned>(g) & 0xFF, static_cast<unsigned>(b) & 0xFF);
}

PenStyle PenStyleOf(long style)
{
    switch (style) {
    case 0:
    case 6: // inside-frame pens are solid
        return PenStyle::Solid;
    case 5:
        return PenStyle::Null;
    default:
        return PenStyle::Dash; // dashes and dots all draw dashed
    }
}

// Limits a width to 0 to 64: a negative one gives 0, and 0x64, which is 100, gives 64.
int WidthOf(long w)
{
    if (w < 0)
        return 0;
    return w > 64 ? 64 : static_cast<int>(w);
}

} // namespace

CColorScheme::CColorScheme()
{
    m_BackgroundBrush = Brush::CreateSolid(m_BackgroundColor);
    m_CursorPen = Pen::Create(PenStyle::Solid, 1, m_CursorColor);
    m_CursorBrush = Brush::CreateSolid(m_CursorColor);
    m_DefaultPen = Pen::Create(PenStyle::Dash, 1, Rgb(255, 0, 0));
    m_DefaultBrush = Brush::CreateSolid(Rgb(255, 0, 0));
}

void CColorScheme::SetProgramIcons()
{
    m_IconSource = IconSource::Program;
    m_IconFolder.clear();
}

// The error code overload reports a bad path as false instead of throwing. On failure the source
// becomes None, so later icons are missing and not taken from the folder used before.
bool CColorScheme::SetIconFolder(const std::string& folder)
{
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
        m_IconSource = IconSource::Folder;
        m_IconFolder = folder;
        return true;
    }
    m_IconSource = IconSource::None;
    m_IconFolder.clear();
    return false;
}

IconPtr CColorScheme::LoadIcon(std::wstring_view name) const
{
    if (name.empty())
        return nullptr;
    const std::string utf8 = WideToUtf8(std::wstring(name));
    // A name is one file name, never a path: nothing outside the icon folder is read.
    if (utf8.find_first_of("/\\") != std::string::npos || utf8 == "." || utf8 == "..")
        return nullptr;
    IconPtr icon;
    switch (m_IconSource) {
    case IconSource::None:
        return nullptr;
    case IconSource::Program: {
        // Program icons are looked up by the exact name, with no extension added and no change of
        // case.
        auto bytes = platform::FindResource("icons/" + utf8);
        if (bytes && !bytes->empty())
            icon = Icon::FromPng(bytes->data(), bytes->size());
        break;
    }
    case IconSource::Folder: {
        // The name is compared in lower case on both sides, so "Camp" finds "CAMP.PNG" also where
        // the file system tells case apart. The extension is added here and must not be part of
        // the name.
        const std::string wanted = LowerAscii(utf8) + ".png";
        std::error_code ec;
        for (std::filesystem::directory_iterator it(m_IconFolder, ec), end; !ec && it != end; it.increment(ec)) {
            if (LowerAscii(it->path().filename().string()) == wanted && it->is_regular_file(ec)) {
                icon = Icon::FromFile(it->path().string());
                break;
            }
        }
        break;
    }
    }
    // Icons are 32 by 32: anything else would be drawn off its anchor.
    if (icon && (icon->Width() != 32 || icon->Height() != 32))
        return nullptr;
    return icon;
}

// The status icons are loaded now, from the icon source of this moment; a later change of source
// does not reload them. Index 0 has no icon, and the five names fill 1 to 5.
void CColorScheme::ResetStyles()
{
    m_DefaultPen = Pen::Create(PenStyle::Dash, 1, Rgb(255, 0, 0));
    m_DefaultBrush = Brush::CreateSolid(Rgb(255, 0, 0));
    static const wchar_t* const kNames[] = {L"satelliteno", L"satellitenofix", L"satelliteyes", L"satellitewait",
                                            L"satellitedisabled"};
    m_StatusIcons[0] = nullptr;
    for (int i = 0; i < 5; ++i)
        m_StatusIcons[i + 1] = LoadIcon(kNames[i]);
}

// Null when the scheme has no style for the type. The pointer leads into the scheme's own table,
// so the caller must not free it or outlive the scheme with it.
const CAreaStyle* CColorScheme::FindArea(unsigned type) const
{
    auto it = m_Areas.find(type);
    return it == m_Areas.end() ? nullptr : &it->second;
}

const CLineStyle* CColorScheme::FindLine(unsigned type) const
{
    auto it = m_Lines.find(type);
    return it == m_Lines.end() ? nullptr : &it->second;
}

const CPointStyle* CColorScheme::FindPoint(unsigned type) const
{
    auto it = m_Points.find(type);
    return it == m_Points.end() ? nullptr : &it->second;
}

// Applies one line to the scheme or the font cache. For example "40 1 FF 0 0 0 2" gives seven
// numbers: entry 0x40 is a line style, its type is 1, and the rest make a solid red pen of width
// 2. An entry with an unexpected count of numbers is ignored and leaves the present style alone.
void CColorScheme::ApplyLine(std::string_view line, const std::wstring& base, CFontCache& fonts)
{
    std::vector<long> n;
    std::string text;
    bool hasText = false;
    std::size_t i = 0;
    const std::size_t size = line.size();
    while (i < size && !IsLineEnd(line[i])) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            std::size_t start = ++i;
            // A missing closing quote lets the text run to the end of the line. What follows the
            // text is not read.
            while (i < size && !IsLineEnd(line[i]) && line[i] != '"')
                ++i;
            text.assign(line.substr(start, std::min<std::size_t>(i - start, 1000)));
            hasText = true;
            break;
        }
        std::size_t start = i;
        while (i < size && !IsLineEnd(line[i]) && !IsBlank(line[i]))
            ++i;
        long value = 0;
        if (!ParseHexToken(std::string(line.substr(start, i - start)), value))
            break; // a comment or a word ends the line
        n.push_back(value);
    }
    std::wstring s = hasText ? Utf8ToWide(text) : std::wstring();
    if (s.size() > 1000)
        s.resize(1000);

    const std::size_t k = n.size();
    // Without numbers or text the line is blank or a comment and changes nothing.
    if (k == 0) {
        if (s.empty())
            return;
        // A module line: the folder of icons that later point lines name.
        std::wstring path = ResolveRelativePath(s, base);
        for (wchar_t& c : path)
            if (c == L'\\')
                c = L'/';
        SetIconFolder(platform::ToUtf8(path));
        return;
    }
    const unsigned type = k > 1 ? static_cast<unsigned>(n[1]) : 0;
    switch (n[0]) {
    case 0:
        if (k == 4) {
            m_BackgroundColor = ColorOf(n[1], n[2], n[3]);
            m_BackgroundBrush = Brush::CreateSolid(m_BackgroundColor);
        }
        break;
    case 1:
        if (k == 4)
            m_TextColor = ColorOf(n[1], n[2], n[3]);
        break;
    case 2:
        if (k == 4) {
            m_CursorColor = ColorOf(n[1], n[2], n[3]);
            m_CursorPen = Pen::Create(PenStyle::Solid, 1, m_CursorColor);
            m_CursorBrush = Brush::CreateSolid(m_CursorColor);
        }
        break;
    case 3:
        // Goes to the font cache and not into the scheme. The numbers are hexadecimal, so the
        // largest size accepted, 200, is written C8.
        if (k == 4 && n[1] >= 1 && n[1] <= 5 && n[2] > 0 && n[2] <= 200)
            fonts.SetKind(static_cast<int>(n[1]), static_cast<int>(n[2]), n[3] != 0);
        break;
    case 0x10:
        if ((k == 4 || k == 2) && !s.empty()) {
            // The entry is made before the icon is looked for, so FindPoint can return a style
            // whose icon is null. With two numbers the offsets are 0.
            CPointStyle& style = m_Points[type];
            style.dx = k == 4 ? static_cast<int>(n[2]) : 0;
            style.dy = k == 4 ? static_cast<int>(n[3]) : 0;
            style.icon = LoadIcon(s);
            if (!style.icon) {
                const std::string num = WideToUtf8(s);
                char* end = nullptr;
                // A name that is not found but is a decimal number is tried again in its plain
                // form: "007" is looked up as "7".
                long id = std::strtol(num.c_str(), &end, 10);
                if (end != num.c_str() && *end == '\0' && id != 0)
                    style.icon = LoadIcon(std::to_wstring(id));
            }
        }
        break;
    case 0x40:
        if (k == 7 || k == 12) {
            CLineStyle& style = m_Lines[type];
            style.pen = Pen::Create(PenStyleOf(n[5]), WidthOf(n[6]), ColorOf(n[2], n[3], n[4]));
            if (k == 12)
                style.pen2 = Pen::Create(PenStyleOf(n[10]), WidthOf(n[11]), ColorOf(n[7], n[8], n[9]));
        }
        break;
    case 0x80:
        // Five numbers give one colour for both fill and outline. Ten give the fill colour first,
        // then the outline's colour, style and width. Either form replaces the whole style of the
        // type.
        if (k == 5) {
            const Color c = ColorOf(n[2], n[3], n[4]);
            m_Areas[type] = CAreaStyle{Pen::Create(PenStyle::Solid, 1, c), Brush::CreateSolid(c)};
        } else if (k == 10) {
            m_Areas[type] = CAreaStyle{Pen::Create(PenStyleOf(n[8]), WidthOf(n[9]), ColorOf(n[5], n[6], n[7])),
                                       Brush::CreateSolid(ColorOf(n[2], n[3], n[4]))};
        }
        break;
    default:
        break;
    }
}
