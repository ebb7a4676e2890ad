// The tile store's upkeep of its root folder: moving a cache of an older folder layout into
// today's, removing the folders that leaves empty, and finding and creating the user-defined
// tile sources.
#include "raster/GMFileHolder.h"

#include "foundation/GlobalLock.h"
#include "platform/FileInfo.h"
#include "platform/Paths.h"
#include "raster/StringSchema.h"
#include "raster/UserWMSMapSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path NativePath(const std::wstring& path)
{
    return fs::path(platform::ToUtf8(path));
}

struct Entry {
    std::wstring name;
    bool folder = false; // a real folder; a link to one is not walked (it could lead back up)
    bool file = false;   // anything else that is there: a file, a link, a device
};

// The entries of a folder other than "." and "..", in name order, so that a walk and the map
// types given to user-defined sources do not depend on the file system's order. An empty list
// for a folder that cannot be read.
std::vector<Entry> ListFolder(const std::wstring& folder)
{
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(NativePath(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        Entry e;
        e.name = platform::FromUtf8(it->path().filename().string());
        if (e.name.empty() || e.name == L"." || e.name == L"..")
            continue;
        std::error_code typeError;
        const fs::file_status status = it->symlink_status(typeError);
        if (typeError)
            continue;
        e.folder = fs::is_directory(status);
        e.file = !e.folder;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

bool CanOpenForReading(const std::wstring& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(NativePath(path), ec))
        return false;
    std::ifstream in(NativePath(path), std::ios::binary);
    return in.is_open();
}

bool DeleteFile(const std::wstring& path)
{
    std::error_code ec;
    return fs::remove(NativePath(path), ec);
}

// Moves the file; never over an existing one.
bool MoveFile(const std::wstring& from, const std::wstring& to)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(NativePath(to), ec)))
        return false;
    fs::rename(NativePath(from), NativePath(to), ec);
    return !ec;
}

bool EndsWithIni(const std::wstring& name)
{
    if (name.size() < 4)
        return false;
    std::wstring ext = name.substr(name.size() - 4);
    for (wchar_t& c : ext)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return ext == L".ini";
}

// Walks go no deeper than this: cache folders are a few levels deep.
constexpr int kMaxDepth = 32;

} // namespace

std::wstring GetMapConfigName(const std::wstring& fileName)
{
    return fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::wstring();
}

bool MapConfigExists(const std::wstring& root, const std::wstring& folderName)
{
    std::error_code ec;
    return fs::is_regular_file(NativePath(root + L"/" + folderName + L"/mapcfg.ini"), ec);
}

bool CGMFileHolder::HasOldCache()
{
    const std::wstring root = GetRoot();
    if (root.empty())
        return false;
    for (const std::wstring& folder : {root, root + L"/gmap"})
        for (const Entry& e : ListFolder(folder))
            if (e.name.compare(0, 4, L"zoom") == 0)
                return true;
    return false;
}

void CGMFileHolder::ConvertOldCache()
{
    const std::wstring root = GetRoot();
    if (root.empty())
        return;
    MoveCacheFiles(root);
    RemoveEmptyFolders(root, false);
}

void CGMFileHolder::MoveCacheFiles(const std::wstring& folder)
{
    MoveCacheFiles(folder, 0);
}

void CGMFileHolder::MoveCacheFiles(const std::wstring& folder, int depth)
{
    for (const Entry& e : ListFolder(folder)) {
        if (e.folder) {
            if (depth < kMaxDepth)
                MoveCacheFiles(folder + L"/" + e.name, depth + 1);
            continue;
        }
        // The first source (from Google map on; the null and OpenStreetMap sources are not
        // asked) that knows the name gives the key.
        TileKey key;
        bool known = false;
        {
            CGlobalLock lock;
            for (size_t t = 2; t < m_Sources.size() && !known; ++t)
                known = m_Sources[t]->ParseFileName(key, e.name);
        }
        if (!known)
            continue;
        // Only a name that comes back unchanged is a tile of that source.
        std::wstring relFolder, relFile;
        if (!GetSafeRelativePath(key, relFolder, relFile) || relFile != e.name)
            continue;
        std::wstring target, fileName;
        {
            CGlobalLock lock;
            if (m_Root.empty() || !GetTilePath(key, target, fileName, m_Root))
                continue;
        }
        if (target == folder)
            continue;
        const std::wstring s = folder + L"/" + e.name;
        const std::wstring t = target + L"/" + e.name;
        std::error_code ec;
        if (CanOpenForReading(t)) {
            if (!CanOpenForReading(s))
                continue;
            // The newer of the two stays, in the new place.
            uint64_t sTime = 0, tTime = 0;
            if (platform::GetFileLastWriteTime(s, sTime) && platform::GetFileLastWriteTime(t, tTime) &&
                sTime > tTime) {
                if (DeleteFile(t))
                    MoveFile(s, t);
            } else {
                DeleteFile(s);
            }
        } else if (!fs::exists(fs::symlink_status(NativePath(t), ec))) {
            // Something other than a readable file in the tile's place stays, and so does
            // the old tile.
            MoveFile(s, t);
        }
    }
}

bool CGMFileHolder::RemoveEmptyFolders(const std::wstring& folder, bool removeSelf)
{
    struct Walk {
        static bool Run(const std::wstring& path, bool removeSelf, int depth)
        {
            bool empty = true;
            for (const Entry& e : ListFolder(path)) {
                if (e.file) {
                    // Whatever follows a file in the listing is not looked at.
                    empty = false;
                    break;
                }
                if (depth >= kMaxDepth || !Run(path + L"/" + e.name, true, depth + 1))
                    empty = false;
            }
            if (!empty || !removeSelf)
                return false;
            std::error_code ec;
            return fs::remove(NativePath(path), ec) && !ec;
        }
    };
    return Walk::Run(folder, removeSelf, 0);
}

CGMFileHolder::MapConfigList CGMFileHolder::FindMapConfigs(const std::wstring& root)
{
    MapConfigList configs;
    std::wstring programFolder;
    {
        CGlobalLock lock;
        programFolder = m_ProgramFolder;
    }
    if (programFolder.empty())
        programFolder = platform::ProgramFolder() + L"/";
    const std::wstring configFolder = programFolder + L"MapConfigs/";
    for (const Entry& e : ListFolder(configFolder)) {
        std::error_code ec;
        if (!EndsWithIni(e.name) || !fs::is_regular_file(NativePath(configFolder + e.name), ec))
            continue;
        configs.emplace_back(GetMapConfigName(e.name), configFolder + e.name);
    }
    if (root.empty())
        return configs;
    for (const Entry& e : ListFolder(root)) {
        if (!e.folder || e.name[0] == L'.' || !MapConfigExists(root, e.name))
            continue;
        configs.emplace_back(e.name, root + L"/" + e.name + L"/mapcfg.ini");
    }
    return configs;
}

void CGMFileHolder::LoadUserMaps(const AppVersion& version, std::wstring& wrongText, std::wstring& updateText)
{
    std::wstring wrong = L"Following maps won't be loaded (wrong configuration):";
    std::wstring update = L"Following maps are for a newer version of Tolmo:";
    bool anyWrong = false, anyUpdate = false;
    // Cache folders already taken, their letters folded as a card's file system folds them:
    // those of the built-in maps first.
    const auto fold = [](std::wstring text) {
        for (wchar_t& c : text)
            if (c >= L'A' && c <= L'Z')
                c = wchar_t(c - L'A' + L'a');
        return text;
    };
    std::set<std::wstring> taken;
    for (CRasterMapSource* builtIn : m_Sources)
        if (!builtIn->GetName().empty())
            taken.insert(fold(builtIn->GetName()));
    const MapConfigList configs = FindMapConfigs(m_Root);
    // A source that lives in a folder of the root owns that folder and the tiles in it: a
    // "MapConfigs" source of the same name, though loaded first, takes a folder beside it.
    const auto isFolderSource = [this](const std::wstring& name, const std::wstring& path) {
        return path == m_Root + L"/" + name + L"/mapcfg.ini";
    };
    std::set<std::wstring> owned;
    for (const auto& [name, path] : configs)
        if (isFolderSource(name, path))
            owned.insert(fold(name));
    int type = 8;
    for (const auto& [name, path] : configs) {
        // A name that is no folder name ("." or "..", from a file named "..ini") would give a
        // map that can never store a tile.
        if (!IsSafeTileFileName(name)) {
            wrong += L" " + name;
            anyWrong = true;
            continue;
        }
        auto* source = new CUserWMSMapSource(type, name, path, m_Root, version.major, version.minor, version.build);
        // A source named like a built-in map (a "gmap.ini") or like another source would
        // write into that map's folder and mix its tiles with the other's: it gets a folder of
        // its own, beside.
        const bool ownsFolder = isFolderSource(name, path);
        std::wstring folder = name;
        for (int n = 2; taken.count(fold(folder)) || (!ownsFolder && owned.count(fold(folder))); ++n)
            folder = name + L"~" + std::to_wstring(n);
        taken.insert(fold(folder));
        source->SetCacheFolder(folder);
        switch (source->GetState()) {
        case CUserWMSMapSource::StateWrongConfig:
            wrong += L" " + name;
            anyWrong = true;
            delete source;
            continue;
        case CUserWMSMapSource::StateNewerVersion:
            update += L" " + name;
            anyUpdate = true;
            break;
        default:
            break;
        }
        m_Sources.push_back(source);
        ++type;
        if (type > kMaxMapType)
            break;
    }
    wrongText = anyWrong ? wrong : std::wstring();
    updateText = anyUpdate ? update : std::wstring();
}
