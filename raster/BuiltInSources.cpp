/*
 * Turns tile keys into download URLs and cache file names, and reads such names back into keys,
 * for the sources that CGMFileHolder holds at its first eight places. GetTilePath and
 * ParseFileName of a source must stay inverses: a naming change in one without the other makes the
 * old-tile search miss files. Each parser ends in SetKey, which stamps the key with the source's
 * m_mapType. The Google and Live constructors also install the server prefixes that GetRequestUrl
 * later draws through GetNextServer. Key levels count down towards detail: 17 is the whole world,
 * 0 the finest.
 */
#include "raster/BuiltInSources.h"

#include "raster/TileArithmetic.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cwctype>

namespace {

// Tile server defaults: the path and query start of every server is fixed, the hosts are the
// services' public endpoints.
constexpr const char* kOsmUrl = "http://tile.openstreetmap.org/%d/%ld/%ld.png";
// The Google prefixes end in "?" or "&" because the tile's parameters are appended with nothing in
// between.
constexpr const char* kGMapServer = "http://mt%d.google.com/mt?";
constexpr const char* kGSatServer = "http://khm%d.google.com/kh?n=404&v=20&";
constexpr const char* kGTopoServer = "http://mt%d.google.com/mt?n=404&v=w2p.81&hl=en&";
// Takes a letter and a number, so it is filled by InstallServers and not by FourServers, which
// passes the number alone.
constexpr const char* kLiveServer = "http://%s%d.ortho.tiles.virtualearth.net/tiles/";

// URLs have room for 255 characters. One that would not fit (only an unusually long server
// entry can make one) is not sent cut short: the source then has nothing to download.
std::string FormatUrl(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs without its terminator, so 255 still fits
    // and 256 means it was cut.
    if (n < 0 || size_t(n) >= sizeof buffer)
        return std::string();
    return std::string(buffer, size_t(n));
}

// Keeps the low byte of each character, which is lossless for the ASCII letters and extensions
// passed here.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out += char(c & 0xFF);
    return out;
}

std::vector<std::string> FourServers(const char* format)
{
    std::vector<std::string> servers;
    for (int n = 0; n < 4; ++n)
        servers.push_back(FormatUrl(format, n));
    return servers;
}

// The first occurrence of the extension ends the name.
bool ExtensionEndsName(const std::wstring& name, const wchar_t* extension)
{
    // A doubled extension is refused: in "a.png.png" the first match ends at 5, not at the name's
    // length of 9.
    const size_t at = name.find(extension);
    return at != std::wstring::npos && at + std::char_traits<wchar_t>::length(extension) == name.size();
}

// A decimal number read as the C library's %d conversion reads it: blanks, a sign, digits.
// A number that does not fit an int is no number.
bool ReadNumber(const std::wstring& text, size_t& pos, int& value)
{
    while (pos < text.size() && std::iswspace(wint_t(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-'))
        negative = text[pos++] == L'-';
    // On failure the value stays untouched, but pos may already have moved past blanks, a sign or
    // digits, so a caller cannot retry from it.
    long long v = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
        v = v * 10 + (text[pos++] - L'0');
        // Lets 2147483648 through because with a minus sign it is INT_MIN; the check after the
        // sign is applied refuses the positive one. Leaving here also keeps a long run of digits
        // from overflowing v.
        if (v > (long long)INT_MAX + 1)
            return false;
        ++digits;
    }
    if (!digits)
        return false;
    v = negative ? -v : v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

bool ReadLiteral(const std::wstring& text, size_t& pos, const wchar_t* literal)
{
    const size_t n = std::char_traits<wchar_t>::length(literal);
    // A text that ends early counts as a mismatch, and an empty literal always matches, which is
    // how the Google names pass without a prefix. pos must not be beyond the end, or compare
    // throws; it only ever advances over matched characters.
    if (text.compare(pos, n, literal) != 0)
        return false;
    pos += n;
    return true;
}

// The three numbers of "<prefix>x=%d&y=%d&zoom=%d" (what follows the last is not compared).
bool ReadCoordinateName(const std::wstring& name, const wchar_t* prefix, int& x, int& y, int& zoom)
{
    size_t pos = 0;
    return ReadLiteral(name, pos, prefix) && ReadLiteral(name, pos, L"x=") && ReadNumber(name, pos, x)
        && ReadLiteral(name, pos, L"&y=") && ReadNumber(name, pos, y)
        && ReadLiteral(name, pos, L"&zoom=") && ReadNumber(name, pos, zoom);
}

// A key from a file name only when the name's numbers fit the key: a level the maps have
// and a column and row within the key's 24 bits. Anything else names no tile we could fetch.
bool SetKey(TileKey& key, int level, int type, long long x, long long y)
{
    // The range is -8388608 to 8388607. It is checked before the casts, so no number is silently
    // wrapped into another tile's key, and a refused name leaves the key unchanged.
    constexpr long long kMin = -(1 << 23), kMax = (1 << 23) - 1;
    if (level < 0 || level > 17 || x < kMin || x > kMax || y < kMin || y > kMax)
        return false;
    key = TileKey(uint8_t(level), uint8_t(type), int32_t(x), int32_t(y));
    return true;
}

bool ParseCoordinateName(TileKey& key, const std::wstring& name, const wchar_t* prefix,
                         const wchar_t* extension, int type)
{
    int x = 0, y = 0, zoom = 0;
    if (!ExtensionEndsName(name, extension) || !ReadCoordinateName(name, prefix, x, y, zoom))
        return false;
    return SetKey(key, zoom, type, x, y);
}

std::wstring CoordinateName(const wchar_t* prefix, const TileKey& key, const wchar_t* extension)
{
    // The inner parentheses make a std::wstring first; the prefix and a literal are both pointers
    // and cannot be added. The level is written as the key holds it, also for OpenStreetMap, whose
    // URL counts the other way.
    return prefix + (L"x=" + std::to_wstring(int(key.x))) + L"&y=" + std::to_wstring(int(key.y))
        + L"&zoom=" + std::to_wstring(int(key.level)) + extension;
}

// The Google map and terrain URL, which only the file extension tells apart.
std::string GoogleCoordinateUrl(CRasterMapSource& source, const TileKey& key)
{
    const std::string server = source.GetNextServer();
    // The casts to long match %ld: variable arguments are not converted to what the format
    // expects. Map and terrain differ here only in the server prefix.
    return FormatUrl("%sx=%ld&y=%ld&zoom=%d&hl=%s", server.c_str(), long(key.x), long(key.y),
                     int(key.level), source.GetLanguageCode());
}

} // namespace

// ---- no map ----

const std::wstring& CNullSource::GetName() const
{
    // Static because a reference is returned, which must outlive the call; the other sources do
    // the same.
    static const std::wstring name;
    return name;
}

std::string CNullSource::GetRequestUrl(const TileKey&)
{
    return std::string();
}

bool CNullSource::GetTilePath(const TileKey&, std::wstring&, std::wstring&, std::wstring)
{
    // This makes CGMFileHolder find no tile of type 0 and answer WriteNoPath when one is to be
    // written.
    return false;
}

bool CNullSource::ParseFileName(TileKey&, const std::wstring&) const
{
    return false;
}

// ---- OpenStreetMap ----

COSMSource::COSMSource()
{
    // The type must equal the source's place in CGMFileHolder::m_Sources: GetSource uses it as the
    // index, and the old-tile search drops keys whose type differs. No servers are installed, as
    // the host is part of kOsmUrl.
    m_mapType = 1;
}

const std::wstring& COSMSource::GetName() const
{
    static const std::wstring name = L"osm";
    return name;
}

std::string COSMSource::GetRequestUrl(const TileKey& key)
{
    // The server counts zoom from 0 for the whole world, so level 17 asks for zoom 0 and level 3
    // for zoom 14.
    return FormatUrl(kOsmUrl, 17 - int(key.level), long(key.x), long(key.y));
}

bool COSMSource::GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                             std::wstring root)
{
    fileName = CoordinateName(L"osm-", key, L".png");
    return GetDefaultTilePath(key, root, folder, GetName());
}

bool COSMSource::ParseFileName(TileKey& key, const std::wstring& fileName) const
{
    return ParseCoordinateName(key, fileName, L"osm-", L".png", m_mapType);
}

// ---- Google map ----

CGMapSource::CGMapSource()
{
    m_mapType = 2;
    std::vector<std::string> servers = FourServers(kGMapServer);
    // These are starting values: CGMFileHolder::ParseMapVersions can replace the lists of the
    // three Google sources later.
    SetServerList(servers);
}

const std::wstring& CGMapSource::GetName() const
{
    static const std::wstring name = L"gmap";
    return name;
}

std::string CGMapSource::GetRequestUrl(const TileKey& key)
{
    return GoogleCoordinateUrl(*this, key);
}

bool CGMapSource::GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                              std::wstring root)
{
    fileName = CoordinateName(L"", key, L".png");
    return GetDefaultTilePath(key, root, folder, GetName());
}

bool CGMapSource::ParseFileName(TileKey& key, const std::wstring& fileName) const
{
    return ParseCoordinateName(key, fileName, L"", L".png", m_mapType);
}

// ---- Google satellite ----

CGSatSource::CGSatSource()
{
    m_mapType = 3;
    std::vector<std::string> servers = FourServers(kGSatServer);
    SetServerList(servers);
}

const std::wstring& CGSatSource::GetName() const
{
    static const std::wstring name = L"gsat";
    return name;
}

std::string CGSatSource::GetRequestUrl(const TileKey& key)
{
    const std::string server = GetNextServer();
    // One letter for level 17, up to 18 letters for level 0; ParseFileName relies on the same
    // count.
    const std::string letters = MakeQuadtreeString<char>(key.x, key.y, 18 - int(key.level), 0, 0);
    return FormatUrl("%st=%s", server.c_str(), letters.c_str());
}

bool CGSatSource::GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                              std::wstring root)
{
    fileName = MakeQuadtreeString<wchar_t>(key.x, key.y, 18 - int(key.level), 0, 0) + L".jpg";
    return GetDefaultTilePath(key, root, folder, GetName());
}

bool CGSatSource::ParseFileName(TileKey& key, const std::wstring& fileName) const
{
    if (!ExtensionEndsName(fileName, L".jpg"))
        return false;
    // Cannot wrap below zero, since the name is known to end in the four characters of ".jpg".
    const size_t c = fileName.size() - 4;
    // One letter per level: 1 (the whole world) to 18 of them.
    if (c < 1 || c > 18)
        return false;
    long long x = 0, y = 0;
    // The first letter stands for the whole world and is skipped without being compared. Each
    // further one doubles both numbers, then r adds a column, t a row and s both: "tqrs.jpg" gives
    // x 0, 1, 3 and y 0, 0, 1, at level 18 - 4 = 14.
    for (size_t i = 1; i < c; ++i) {
        x *= 2;
        y *= 2;
        switch (fileName[i]) {
        case L'q': break;
        case L'r': x += 1; break;
        case L's': x += 1; y += 1; break;
        case L't': y += 1; break;
        default: return false;
        }
    }
    return SetKey(key, 18 - int(c), m_mapType, x, y);
}

bool CGSatSource::IsSatellite() const
{
    return true;
}

// ---- Google terrain ----

CGTopoSource::CGTopoSource()
{
    m_mapType = 4;
    std::vector<std::string> servers = FourServers(kGTopoServer);
    SetServerList(servers);
}

const std::wstring& CGTopoSource::GetName() const
{
    static const std::wstring name = L"gtopo";
    return name;
}

std::string CGTopoSource::GetRequestUrl(const TileKey& key)
{
    return GoogleCoordinateUrl(*this, key);
}

bool CGTopoSource::GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                               std::wstring root)
{
    // The stem is the same as a Google map tile's, so only the extension keeps ParseFileName of
    // one source from accepting the other's files.
    fileName = CoordinateName(L"", key, L".jpg");
    return GetDefaultTilePath(key, root, folder, GetName());
}

bool CGTopoSource::ParseFileName(TileKey& key, const std::wstring& fileName) const
{
    return ParseCoordinateName(key, fileName, L"", L".jpg", m_mapType);
}

// ---- Live maps ----

void CMSSource::InstallServers()
{
    // GetPrefixLetter is pure virtual in this class, so this must be called from the constructors
    // of the derived classes, where their override is already in effect, and never from a
    // constructor of CMSSource itself.
    const std::string letter = Narrow(GetPrefixLetter());
    std::vector<std::string> servers;
    for (int n = 0; n < 4; ++n)
        servers.push_back(FormatUrl(kLiveServer, letter.c_str(), n));
    SetServerList(servers);
}

std::string CMSSource::GetRequestUrl(const TileKey& key)
{
    const std::string server = GetNextServer();
    const std::string digits = MakeQuadKey<char>(key.x, key.y, 18 - int(key.level), 0, 0);
    // The letter appears twice, in the host and again before the digits. The strings from Narrow
    // are temporaries that live until FormatUrl has returned, so their c_str pointers stay valid
    // for the call.
    return FormatUrl("%s%s%s%s?g=45", server.c_str(), Narrow(GetPrefixLetter()).c_str(),
                     digits.c_str(), Narrow(GetExtension()).c_str());
}

bool CMSSource::GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                            std::wstring root)
{
    fileName = GetPrefixLetter() + MakeQuadKey<wchar_t>(key.x, key.y, 18 - int(key.level), 0, 0)
        + GetExtension();
    return GetDefaultTilePath(key, root, folder, GetName());
}

bool CMSSource::ParseFileName(TileKey& key, const std::wstring& fileName) const
{
    const std::wstring& letter = GetPrefixLetter();
    if (fileName.compare(0, letter.size(), letter) != 0 || fileName.empty())
        return false;
    // Skips exactly one character, so a prefix must be a single letter, as in the three derived
    // classes.
    const std::wstring rest = fileName.substr(1);
    const size_t c = rest.find(L'.');
    // No more than the extension's length may follow the digits; its letters are not compared.
    if (c == std::wstring::npos || c + GetExtension().size() < rest.size())
        return false;
    // Seventeen digits already reach level 0; the limit also keeps x and y below 131072.
    if (c > 17)
        return false;
    long long x = 0, y = 0;
    for (size_t i = 0; i < c; ++i) {
        const wchar_t d = rest[i];
        if (d < L'0' || d > L'3')
            return false;
        // The low bit of a digit is the column and the high bit the row. "r213.png" gives x 0, 1,
        // 3 and y 1, 2, 5, at level 17 - 3 = 14. No digits at all is the whole world, level 17.
        x = x * 2 + ((d - L'0') & 1);
        y = y * 2 + ((d - L'0') >> 1);
    }
    return SetKey(key, 17 - int(c), m_mapType, x, y);
}

CMSMapSource::CMSMapSource()
{
    m_mapType = 5;
    InstallServers();
}

const std::wstring& CMSMapSource::GetName() const
{
    static const std::wstring name = L"msmap";
    return name;
}

const std::wstring& CMSMapSource::GetExtension() const
{
    static const std::wstring extension = L".png";
    return extension;
}

const std::wstring& CMSMapSource::GetPrefixLetter() const
{
    static const std::wstring letter = L"r";
    return letter;
}

CMSSatSource::CMSSatSource()
{
    m_mapType = 6;
    InstallServers();
}

const std::wstring& CMSSatSource::GetName() const
{
    static const std::wstring name = L"mssat";
    return name;
}

const std::wstring& CMSSatSource::GetExtension() const
{
    // ParseFileName uses only the length of this, so "a012.jpg" is read as well as "a012.jpeg".
    static const std::wstring extension = L".jpeg";
    return extension;
}

const std::wstring& CMSSatSource::GetPrefixLetter() const
{
    static const std::wstring letter = L"a";
    return letter;
}

bool CMSSatSource::IsSatellite() const
{
    return true;
}

CMSHybSource::CMSHybSource()
{
    // The last built-in type: GetUserMapName counts the user's maps from 8, so another source
    // placed before them would shift their numbers.
    m_mapType = 7;
    InstallServers();
}

const std::wstring& CMSHybSource::GetName() const
{
    static const std::wstring name = L"mshyb";
    return name;
}

const std::wstring& CMSHybSource::GetExtension() const
{
    static const std::wstring extension = L".jpeg";
    return extension;
}

const std::wstring& CMSHybSource::GetPrefixLetter() const
{
    // Aerial and hybrid files share their extension, so this letter alone tells their names apart.
    static const std::wstring letter = L"h";
    return letter;
}

bool CMSHybSource::IsSatellite() const
{
    return true;
}
