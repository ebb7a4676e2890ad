/*
 * Gives tile sources their shared parts: a language code taken once from the user's locale, a
 * server list handed out in turn, and the name/level/column folder path of a cached tile, whose
 * folders are made from the top down.
 */
#include "raster/RasterMapSource.h"

#include "platform/Locale.h"
#include "platform/Paths.h"

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <system_error>

CRasterMapSource::CRasterMapSource()
{
    const std::string code = MakeLanguageCode(platform::GetUserLanguageAbbreviation());
    // The code has at most two characters, so with its terminator it takes at most 3 of the 16
    // bytes.
    std::memcpy(m_language, code.c_str(), code.size() + 1);
}

CRasterMapSource::~CRasterMapSource() = default;

void CRasterMapSource::SetServerList(std::vector<std::string>& servers)
{
    m_servers = std::move(servers);
    servers.clear();
    m_next = 0;
}

bool CRasterMapSource::IsSatellite() const
{
    return false;
}

void CRasterMapSource::GetDemoPoint(GeoPoint& point, double& /*scale*/) const
{
    point = GeoPoint(0, 0);
}

std::string CRasterMapSource::GetNextServer()
{
    if (m_servers.empty())
        return std::string();
    // The wrap comes before the read: with two servers, position 2 goes back to 0.
    if (m_next >= m_servers.size())
        m_next = 0;
    return m_servers[m_next++];
}

std::string CRasterMapSource::MakeLanguageCode(const std::wstring& abbreviation)
{
    std::string code;
    for (wchar_t c : abbreviation) {
        if (code.size() == 2)
            break;
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
        code += char(c & 0xFF);
    }
    return code;
}

void CreateTileFolder(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(platform::ToUtf8(path)), ec);
}

bool CRasterMapSource::GetDefaultTilePath(const TileKey& key, const std::wstring& root,
                                          std::wstring& folder, const std::wstring& sourceName)
{
    // Levels count down as the zoom rises: key level 17 gives level=1, key level 0 gives level=18.
    const std::wstring level = L"level=" + std::to_wstring(18 - int(key.level));
    const std::wstring column = L"x=" + std::to_wstring(int(key.x));
    if (root.empty()) {
        folder = sourceName + L"/" + level + L"/" + column;
        return true;
    }
    const std::wstring source = root + L"/" + sourceName;
    const std::wstring levelFolder = source + L"/" + level;
    folder = levelFolder + L"/" + column;
    // Parents come first, because create_directory makes only the last folder of a path.
    CreateTileFolder(source);
    CreateTileFolder(levelFolder);
    CreateTileFolder(folder);
    return true;
}
