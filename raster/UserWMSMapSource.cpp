/*
 * Turns a user's ini file into a tile source: the templates are read once and afterwards evaluated
 * for each tile asked for. The constructor points every zoom at the main section's templates, then
 * loading redirects the zooms that name a section of their own. Requests pick their templates by
 * the tile's level; a URL with control characters is refused, and so is a path that would leave
 * the map's folder. Loading problems only set the state, which the owner reads afterwards.
 */
#include "raster/UserWMSMapSource.h"

#include "foundation/Geodesy.h"
#include "foundation/TextCodec.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>

namespace {

const char kMainSection[] = "Tiled MAP";

// Reads a decimal integer as _wtoi does (leading blanks, an optional sign, digits), clamped
// to the range of int so that a huge number cannot overflow.
int ReadInt(const std::wstring& text, size_t begin, size_t end)
{
    size_t i = begin;
    while (i < end && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < end && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    // An end of npos is allowed: the character at size() is a null, which stops each of these
    // loops.
    for (; i < end && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // One above INT_MAX stands for "too large". A further digit makes it at most 21474836489,
        // well within long long, and negated it is exactly INT_MIN.
        if (value > INT_MAX)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool ReadFile(const std::wstring& path, std::string& data)
{
    std::ifstream in(platform::ToUtf8(path), std::ios::binary);
    if (!in)
        return false;
    char buffer[16384];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and fails the stream, but gcount still tells how
        // many bytes arrived, so they are kept before the loop ends.
        data.append(buffer, static_cast<size_t>(in.gcount()));
        // Tested after each block, so the data can pass the limit by one buffer at most before the
        // file is refused.
        if (data.size() > CUserWMSMapSource::kMaxFileSize)
            return false;
    }
    return true;
}

} // namespace

// ReadInt stops at the first character that is no digit, so "2.5beta" gives 2, 5, 0.
VersionNumbers ParseVersionString(const std::wstring& text)
{
    VersionNumbers v;
    const size_t first = text.find(L'.');
    v.major = ReadInt(text, 0, first == std::wstring::npos ? text.size() : first);
    if (first == std::wstring::npos)
        return v;
    const size_t second = text.find(L'.', first + 1);
    v.minor = ReadInt(text, first + 1, second == std::wstring::npos ? text.size() : second);
    if (second == std::wstring::npos)
        return v;
    const size_t third = text.find(L'.', second + 1);
    v.patch = ReadInt(text, second + 1, third == std::wstring::npos ? text.size() : third);
    return v;
}

void CreateFolderPath(const std::wstring& root, const std::wstring& relativePath)
{
    // With an empty root the first path would begin with "/" and lie at the top of the file
    // system.
    if (root.empty())
        return;
    std::wstring path = root;
    size_t begin = 0;
    while (begin <= relativePath.size()) {
        size_t end = relativePath.find_first_of(L"/\\", begin);
        if (end == std::wstring::npos)
            end = relativePath.size();
        path += L"/";
        path.append(relativePath, begin, end - begin);
        // Parents come before children: root "/c" with "a/b" makes "/c/a", then "/c/a/b".
        CreateTileFolder(path);
        begin = end + 1;
    }
}

CUserWMSMapSource::CUserWMSMapSource(int mapType, const std::wstring& name,
                                     const std::wstring& iniPath, const std::wstring& cacheRoot,
                                     int versionMajor, int versionMinor, int versionPatch)
    : m_name(name), m_folder(name), m_cacheRoot(cacheRoot)
{
    m_mapType = mapType;
    // This must come before Load, which may return early and replaces only the overridden zooms;
    // TemplatesAt dereferences the entries without a null test.
    m_zooms.fill(&m_defaults);
    Load(iniPath, versionMajor, versionMinor, versionPatch);
}

CUserWMSMapSource::~CUserWMSMapSource() = default;

void CUserWMSMapSource::Load(const std::wstring& iniPath, int versionMajor, int versionMinor,
                             int versionPatch)
{
    CSimpleIniA ini(/*isUtf8*/ false, /*multiKey*/ false, /*multiLine*/ false);
    std::string data;
    if (ReadFile(iniPath, data)) {
        // Set before the first ReadText, which chooses the decoding by this flag.
        m_utf8 = data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
                 static_cast<unsigned char>(data[1]) == 0xBB &&
                 static_cast<unsigned char>(data[2]) == 0xBF;
        if (ini.LoadData(data.data(), data.size()) < 0)
            ini.Reset();
    }
    // An unreadable, oversized or unparsable file leaves the ini empty and so ends here too, with
    // no templates and the demo zoom still 14.
    if (ini.GetSectionSize(kMainSection) <= 0) {
        m_state = StateWrongConfig;
        return;
    }

    // A missing key reads as 0.0.0, so a file without it asks for no particular version.
    const VersionNumbers need = ParseVersionString(ReadText(ini, kMainSection, "TolmoVersionMin"));
    const VersionNumbers have{versionMajor, versionMinor, versionPatch};
    // The first piece that differs decides, compared as a number: 1.10.0 meets a need of 1.9.5. A
    // file that needs a newer program is still read to the end.
    if (have.major != need.major ? have.major < need.major
        : have.minor != need.minor ? have.minor < need.minor
                                   : have.patch < need.patch)
        m_state = StateNewerVersion;

    ReadTemplates(ini, kMainSection, m_defaults);

    for (int zoom = 1; zoom <= 18; ++zoom) {
        char key[32];
        std::snprintf(key, sizeof key, "ZoomOne%d", zoom);
        const char* section = ini.GetValue(kMainSection, key, "");
        if (!section || !*section)
            continue;
        // The section is looked up by its raw bytes, while the decoded name is the map key. Zooms
        // that name the same section share one set of templates, parsed once.
        const std::wstring sectionName = ReadText(ini, kMainSection, key);
        auto it = m_overrides.find(sectionName);
        if (it == m_overrides.end()) {
            auto templates = std::make_unique<Templates>();
            // The set replaces all three templates: a key absent from this section is parsed as
            // empty text and does not fall back on the main section.
            ReadTemplates(ini, section, *templates);
            it = m_overrides.emplace(sectionName, std::move(templates)).first;
        }
        // The pointer stays valid while the map grows, since the templates live on the heap and no
        // entry is removed.
        m_zooms[static_cast<size_t>(zoom - 1)] = it->second.get();
    }

    const double lon = ReadDouble(ini, kMainSection, "DemoPointLon", "0");
    const double lat = ReadDouble(ini, kMainSection, "DemoPointLat", "0");
    m_demoPoint = GeoPoint(DegreesToUnits(lon), DegreesToUnits(lat));
    // A demo zoom outside the zooms there are would give a meaningless scale.
    const int zoom = ReadInt(ReadText(ini, kMainSection, "DemoPointZoomOne"), 0, std::wstring::npos);
    const char* zoomText = ini.GetValue(kMainSection, "DemoPointZoomOne", nullptr);
    // A missing key gives 14, but a key without a number reads as 0 and becomes 1; 25 becomes 18.
    m_demoZoom = zoomText ? (zoom < 1 ? 1 : zoom > 18 ? 18 : zoom) : 14;
}

std::wstring CUserWMSMapSource::ReadText(const CSimpleIniA& ini, const char* section,
                                         const char* key) const
{
    const char* value = ini.GetValue(section, key, "");
    if (!value || !*value)
        return std::wstring();
    const std::string bytes(value);
    if (m_utf8)
        return Utf8ToWide(bytes);
    platform::CCodePage codePage(0);
    return codePage.ToWide(bytes.data(), bytes.size());
}

void CUserWMSMapSource::ReadTemplates(const CSimpleIniA& ini, const char* section,
                                      Templates& templates) const
{
    templates.url.Parse(ReadText(ini, section, "URL"));
    templates.fileName.Parse(ReadText(ini, section, "Filename"));
    templates.subPath.Parse(ReadText(ini, section, "Subpath"));
}

double CUserWMSMapSource::ReadDouble(const CSimpleIniA& ini, const char* section,
                                     const char* key, const char* defaultText)
{
    const char* value = ini.GetValue(section, key, defaultText);
    if (!value)
        return 0;
    // from_chars skips no blanks and takes no plus sign, so both are handled by hand.
    const char* p = value;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // from_chars reads "." whatever the locale, which atof would not.
    double number = 0;
    const char* end = p + std::char_traits<char>::length(p);
    const auto result = std::from_chars(p, end, number, std::chars_format::general);
    // Text after the number is ignored. 1e999 is out of range and "inf" parses but is not finite,
    // so both give 0.
    if (result.ec != std::errc() || !std::isfinite(number))
        return 0;
    return negative ? -number : number;
}

const CUserWMSMapSource::Templates& CUserWMSMapSource::TemplatesAt(const TileKey& key) const
{
    const int zoom = 18 - int(key.level);
    // Level 13 is zoom 5, index 4. Levels of 18 and more, such as 255, have no entry and take the
    // main templates.
    if (zoom < 1 || zoom > 18)
        return m_defaults;
    return *m_zooms[static_cast<size_t>(zoom - 1)];
}

std::string CUserWMSMapSource::GetRequestUrl(const TileKey& key)
{
    // The key's fields are signed 24-bit numbers, so the mask turns column -1 into 16777215 and
    // keeps the upper 8 bits clear.
    const std::wstring url =
        TemplatesAt(key).url.GetValue(key.level, unsigned(key.x) & 0xFFFFFF, unsigned(key.y) & 0xFFFFFF);
    std::string narrow;
    narrow.reserve(url.size());
    for (wchar_t c : url) {
        const unsigned char byte = static_cast<unsigned char>(static_cast<unsigned>(c) & 0xFF);
        // A character such as U+010A narrows to a line feed, which would end the request line
        // and let the file write headers of its own.
        if (byte < 0x20 || byte == 0x7F)
            return std::string();
        narrow += static_cast<char>(byte);
    }
    return narrow;
}

bool CUserWMSMapSource::GetTilePath(const TileKey& key, std::wstring& folder,
                                    std::wstring& fileName, std::wstring root)
{
    // Cleared first, so that each refusal below leaves both empty.
    folder.clear();
    fileName.clear();
    const Templates& templates = TemplatesAt(key);
    const unsigned x = unsigned(key.x) & 0xFFFFFF;
    const unsigned y = unsigned(key.y) & 0xFFFFFF;
    const std::wstring file = templates.fileName.GetValue(key.level, x, y);
    // The folder name is checked as well, because SetCacheFolder takes any text.
    if (!IsSafeTileFileName(file) || !IsSafeTileFileName(m_folder))
        return false;
    if (!templates.subPath.HasParts()) {
        if (!GetDefaultTilePath(key, root, folder, m_folder)) {
            folder.clear();
            return false;
        }
        fileName = file;
        return true;
    }
    // "\" separates folders in files written for other systems; here it would be part of a
    // folder's name, so the folder created and the folder returned would differ.
    std::wstring sub = templates.subPath.GetValue(key.level, x, y);
    for (wchar_t& c : sub)
        if (c == L'\\')
            c = L'/';
    // Tested after the separators are unified, because the check allows "/" only, and before
    // CreateFolderPath makes anything on disk.
    if (!IsSafeTileSubPath(sub))
        return false;
    const std::wstring relative = m_folder + L"/" + sub;
    // An empty root gives the relative path alone and creates nothing. Root "/c", folder "My" and
    // sub-path "7/3" give "/c/My/7/3".
    if (root.empty()) {
        folder = relative;
    } else {
        CreateFolderPath(root, relative);
        folder = root + L"/" + relative;
    }
    fileName = file;
    return true;
}

bool CUserWMSMapSource::ParseFileName(TileKey& /*key*/, const std::wstring& /*fileName*/) const
{
    return true;
}

void CUserWMSMapSource::GetDemoPoint(GeoPoint& point, double& scale) const
{
    point = m_demoPoint;
    // Each zoom step halves the scale: 14 gives 4, and the limits 1 and 18 give 32768 and 0.25.
    scale = std::ldexp(1.0, 16 - m_demoZoom);
}
