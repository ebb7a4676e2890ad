#include "raster/GMFileHolder.h"

#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/TranslationDictionary.h"
#include "platform/AtomicFile.h"
#include "platform/FileInfo.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "platform/system/IdleTime.h"
#include "raster/7zArchiveCache.h"
#include "raster/BuiltInSources.h"
#include "raster/StringSchema.h"
#include "raster/TileArithmetic.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMinTileLength = 100;
constexpr uint32_t kRequestInterval = 1000;          // milliseconds between handed-out keys
constexpr int64_t kFileTimePerDay = 864000000000LL;  // 100-nanosecond units in a day

fs::path NativePath(const std::wstring& path)
{
    return fs::path(platform::ToUtf8(path));
}

bool IsPlainFile(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(NativePath(path), ec);
}

// A plain file that opens for reading (a folder of the same name is no tile).
bool CanOpenForReading(const std::wstring& path)
{
    if (!IsPlainFile(path))
        return false;
    std::ifstream in(NativePath(path), std::ios::binary);
    return in.is_open();
}

// True when the file holds exactly these bytes, compared in blocks of 1024.
bool HasSameBytes(const std::wstring& path, const unsigned char* data, size_t length)
{
    std::error_code ec;
    const fs::path native = NativePath(path);
    if (!fs::is_regular_file(native, ec) || fs::file_size(native, ec) != length || ec)
        return false;
    std::ifstream in(native, std::ios::binary);
    if (!in.is_open())
        return false;
    char block[1024];
    for (size_t done = 0; done < length;) {
        const size_t n = std::min(sizeof(block), length - done);
        if (!in.read(block, std::streamsize(n)) || std::memcmp(block, data + done, n) != 0)
            return false;
        done += n;
    }
    return true;
}

std::wstring ErrorWritingText(const std::wstring& path)
{
    // The translation is a text with a place for the path, never a format: a translation file
    // must not be able to steer a printf.
    std::wstring text = Translate(GetTranslationDictionary(), L"Error writing to file[%s]");
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, path);
    return text;
}

} // namespace

CGMFileHolder::CGMFileHolder()
{
    m_Sources = {new CNullSource, new COSMSource, new CGMapSource, new CGSatSource,
                 new CGTopoSource, new CMSMapSource, new CMSSatSource, new CMSHybSource};
}

CGMFileHolder::~CGMFileHolder()
{
    for (CRasterMapSource* source : m_Sources)
        delete source;
    m_Sources.clear();
}

void CGMFileHolder::AddSource(CRasterMapSource* source)
{
    CGlobalLock lock;
    if (source)
        m_Sources.push_back(source);
}

void CGMFileHolder::SetClock(TickFunction tick, SleepFunction sleep)
{
    CGlobalLock lock;
    m_Tick = std::move(tick);
    m_Sleep = std::move(sleep);
}

void CGMFileHolder::SetStopFlag(const std::atomic<bool>* stop)
{
    CGlobalLock lock;
    m_pStop = stop;
}

CRasterMapSource* CGMFileHolder::GetSource(int mapType) const
{
    if (mapType < 0 || mapType >= static_cast<int>(m_Sources.size()))
        return nullptr;
    return m_Sources[size_t(mapType)];
}

void CGMFileHolder::SetRoot(const std::wstring& root, const AppVersion& version)
{
    std::wstring wrongText, updateText;
    {
        CGlobalLock lock;
        m_Root = root;
        // A new cache folder (or the same one chosen again) may take tiles again.
        m_bWritingStopped = false;
        m_WriteError.clear();
        const uint32_t attributes = platform::GetFileAttributesW(m_Root + L"\\attrib") !=
                platform::INVALID_FILE_ATTRIBUTES
            ? platform::GetFileAttributesW(m_Root + L"\\attrib")
            : platform::GetFileAttributesW(m_Root + L"/attrib");
        DefaultTileAttributes = attributes != platform::INVALID_FILE_ATTRIBUTES
            ? attributes : platform::FILE_ATTRIBUTE_ARCHIVE;
        if (GetOptions().Get(optHideCacheTiles))
            DefaultTileAttributes |= platform::FILE_ATTRIBUTE_HIDDEN;
        if (!m_UserSourcesLoaded) {
            m_UserSourcesLoaded = true;
            LoadUserMaps(version, wrongText, updateText);
        }
    }
    // The boxes wait for the user: the other threads must not wait with them.
    if (!wrongText.empty())
        platform::MessageBox(nullptr, wrongText, L"Wrong maps", platform::MB_OK | platform::MB_ICONWARNING);
    if (!updateText.empty())
        platform::MessageBox(nullptr, updateText, L"Please update Tolmo",
                             platform::MB_OK | platform::MB_ICONWARNING);
}

std::wstring CGMFileHolder::GetRoot() const
{
    CGlobalLock lock;
    return m_Root;
}

void CGMFileHolder::SetProgramFolder(const std::wstring& folder)
{
    CGlobalLock lock;
    m_ProgramFolder = folder;
}

bool CGMFileHolder::GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                                const std::wstring& root)
{
    CGlobalLock lock;
    CRasterMapSource* source = GetSource(key.type);
    return source && source->GetTilePath(key, folder, fileName, root);
}

bool CGMFileHolder::GetSafeRelativePath(const TileKey& key, std::wstring& folder,
                                        std::wstring& fileName)
{
    if (!GetTilePath(key, folder, fileName, std::wstring()))
        return false;
    for (wchar_t& c : folder)
        if (c == L'\\')
            c = L'/';
    return !folder.empty() && IsSafeTileSubPath(folder) && IsSafeTileFileName(fileName);
}

std::string CGMFileHolder::GetRequestUrl(const TileKey& key)
{
    CGlobalLock lock;
    CRasterMapSource* source = GetSource(key.type);
    return source ? source->GetRequestUrl(key) : std::string();
}

void CGMFileHolder::GetDemoPoint(int mapType, GeoPoint& point, double& scale)
{
    CGlobalLock lock;
    if (CRasterMapSource* source = GetSource(mapType))
        source->GetDemoPoint(point, scale);
}

std::wstring CGMFileHolder::GetUserMapName(int i)
{
    CGlobalLock lock;
    CRasterMapSource* source = i >= 0 ? GetSource(8 + i) : nullptr;
    return source ? source->GetName() : std::wstring();
}

bool CGMFileHolder::IsSatellite(int mapType)
{
    CGlobalLock lock;
    CRasterMapSource* source = GetSource(mapType);
    return source && source->IsSatellite();
}

int CGMFileHolder::WriteTile(const TileKey& key, const void* data, size_t length)
{
    if (length < kMinTileLength || !data)
        return WriteTooShort;
    // Only the shared state is read and written under the lock; the file work (folders, the
    // comparison, the write and its syncs) is done without it, so that the painter and the
    // GPS thread do not wait for the card. The tile takes its place by a rename, so a painter
    // never sees half a tile.
    std::wstring root, relFolder, relFile;
    uint32_t attributes;
    {
        CGlobalLock lock;
        if (m_bWritingStopped)
            return WriteAbandoned;
        root = m_Root;
        // The relative path is checked first: a source's names must not lead out of the cache.
        if (root.empty() || !GetSafeRelativePath(key, relFolder, relFile))
            return WriteNoPath;
        attributes = DefaultTileAttributes;
    }
    // The folders below the root, one by one (the root itself is not created); a failure shows
    // when the tile is written, with the reason the folder could not be made: the file's own
    // error would only say that its folder is missing.
    std::wstring folder = root;
    std::wstring folderError;
    for (size_t start = 0; start < relFolder.size();) {
        size_t end = relFolder.find(L'/', start);
        if (end == std::wstring::npos)
            end = relFolder.size();
        if (end > start) {
            folder += L"/" + relFolder.substr(start, end - start);
            std::error_code ec;
            if (!fs::create_directory(NativePath(folder), ec) && ec && folderError.empty())
                folderError = platform::FromUtf8(ec.message());
        }
        start = end + 1;
    }
    const std::wstring target = folder + L"/" + relFile;
    const auto* bytes = static_cast<const unsigned char*>(data);

    if (HasSameBytes(target, bytes, length)) {
        platform::SetFileLastWriteTime(target, platform::GetSystemTimeAsFileTime());
    } else {
        for (;;) {
            // The tile goes to a temporary file beside the target and replaces it by a rename,
            // so a painter, a crash or a full card never leaves a half-written tile in its place.
            platform::CAtomicFile file;
            std::wstring error;
            if (file.Open(target, error) && file.Write(bytes, length, error) && file.Commit(error)) {
                if (attributes != platform::FILE_ATTRIBUTE_ARCHIVE)
                    platform::SetFileAttributesW(target, attributes);
                break;
            }
            file.Discard();
            // Why it failed (the card is full, read-only, ...) follows the path.
            const size_t colon = error.rfind(L": ");
            std::wstring reason = colon == std::wstring::npos ? error : error.substr(colon + 2);
            std::error_code ec;
            if (!folderError.empty() && !fs::is_directory(NativePath(folder), ec))
                reason = folderError;
            const std::wstring text = ErrorWritingText(target) + (reason.empty() ? L"" : L"\n" + reason);
            const std::atomic<bool>* stop;
            {
                CGlobalLock lock;
                stop = m_pStop;
            }
            const int answer = platform::MessageBoxStoppable(
                nullptr, text, L"Tolmo", platform::MB_RETRYCANCEL | platform::MB_ICONERROR, stop);
            if (answer != platform::IDRETRY) {
                // Every further download would end in the same box: none is written into this
                // cache until its folder is set again or the user refreshes.
                CGlobalLock lock;
                if (m_Root == root) {
                    m_bWritingStopped = true;
                    m_WriteError = reason;
                }
                return WriteAbandoned;
            }
        }
    }
    CGlobalLock lock;
    m_DownloadQueue.erase(key);
    return WriteStored;
}

bool CGMFileHolder::IsWritingStopped() const
{
    CGlobalLock lock;
    return m_bWritingStopped;
}

std::wstring CGMFileHolder::GetWriteError() const
{
    CGlobalLock lock;
    return m_WriteError;
}

void CGMFileHolder::ResumeWriting()
{
    CGlobalLock lock;
    m_bWritingStopped = false;
    m_WriteError.clear();
}

bool CGMFileHolder::FindTile(const TileKey& key, std::wstring& path, int& archiveItem, CTileLookupMemo* memo)
{
    // The lock guards the root and the sources; the files and archives are looked at without
    // it (an archive opened for the first time is listed, which takes a while).
    std::wstring root, folder, fileName;
    {
        CGlobalLock lock;
        root = m_Root;
        if (root.empty() || !GetSafeRelativePath(key, folder, fileName))
            return false;
    }
    // Whether a folder or an archive is there, asked once per lookup series when a memo is
    // given (counting an area asks for thousands of tiles of a few folders).
    const auto exists = [memo](const std::wstring& p, bool directory) {
        if (!memo)
            return directory ? true : IsPlainFile(p);
        const auto it = memo->exists.find(p);
        if (it != memo->exists.end())
            return it->second;
        std::error_code ec;
        const bool there = directory ? fs::is_directory(NativePath(p), ec) : IsPlainFile(p);
        memo->exists.emplace(p, there);
        return there;
    };
    const std::wstring plainFolder = root + L"/" + folder;
    const std::wstring plain = plainFolder + L"/" + fileName;
    if (exists(plainFolder, true) && CanOpenForReading(plain)) {
        path = plain;
        archiveItem = -1;
        return true;
    }
    std::vector<std::wstring> parts;
    for (size_t start = 0; start <= folder.size();) {
        size_t end = folder.find(L'/', start);
        if (end == std::wstring::npos)
            end = folder.size();
        if (end > start)
            parts.push_back(folder.substr(start, end - start));
        start = end + 1;
    }
    std::wstring archiveBase = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        archiveBase += L"/" + parts[i];
        const std::wstring archivePath = archiveBase + L".7z";
        if (!exists(archivePath, false))
            continue;
        const std::shared_ptr<C7zArchive> archive = g_7zArchiveCache.Share(archivePath);
        if (!archive->IsOpen())
            continue;
        std::wstring item;
        for (size_t j = i; j < parts.size(); ++j)
            item += parts[j] + L"/";
        item += fileName;
        const int index = archive->FindFile(item);
        if (index >= 0) {
            path = archivePath;
            archiveItem = index;
            return true;
        }
    }
    return false;
}

bool CGMFileHolder::IsTileCached(const TileKey& key, CTileLookupMemo* memo)
{
    std::wstring path;
    int item = -1;
    return FindTile(key, path, item, memo);
}

void CGMFileHolder::AddToQueue(const TileKeySet& keys)
{
    CGlobalLock lock;
    m_DownloadQueue.insert(keys.begin(), keys.end());
}

int CGMFileHolder::GetQueueSize()
{
    CGlobalLock lock;
    return static_cast<int>(m_DownloadQueue.size());
}

bool CGMFileHolder::PopRequest(TileKey& key, const std::function<bool(const TileKey&)>& skip)
{
    for (;;) {
        uint32_t wait = 0;
        SleepFunction sleep;
        {
            CGlobalLock lock;
            auto next = m_DownloadQueue.rbegin();
            while (skip && next != m_DownloadQueue.rend() && skip(*next))
                ++next;
            if (next == m_DownloadQueue.rend())
                return false;
            const uint32_t now = m_Tick ? m_Tick() : uint32_t(platform::system::GetTickCount());
            const uint32_t passed = now - m_LastRequestTick; // unsigned: survives the wrap
            if (passed >= kRequestInterval) {
                m_LastRequestTick = now;
                key = *next;
                return true;
            }
            wait = kRequestInterval - passed;
            sleep = m_Sleep;
        }
        // The wait happens without the lock, and the queue is looked at again afterwards.
        if (sleep)
            sleep(wait);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

void CGMFileHolder::RemoveFromQueue(const TileKey& key)
{
    CGlobalLock lock;
    m_DownloadQueue.erase(key);
}

int CGMFileHolder::FindOldTiles(int mapType, TileKeySet& tiles, const GeoRect* rect)
{
    CRasterMapSource* source = nullptr;
    std::wstring root;
    std::wstring folder, fileName;
    {
        CGlobalLock lock;
        source = GetSource(mapType);
        root = m_Root;
        if (!source || root.empty())
            return 0;
        if (!source->GetTilePath(TileKey(1, uint8_t(mapType), 1, 1), folder, fileName, std::wstring()))
            return 0;
    }
    for (wchar_t& c : folder)
        if (c == L'\\')
            c = L'/';
    const std::wstring top = folder.substr(0, folder.find(L'/'));
    if (!IsSafeTileFileName(top))
        return 0;
    const int64_t now = int64_t(platform::GetSystemTimeAsFileTime());
    const int64_t threshold = now - int64_t(m_OldTileDays) * kFileTimePerDay;
    OldTileThreshold = threshold < 0 ? 0 : uint64_t(threshold);
    return CollectOldTiles(*source, mapType, root + L"/" + top, tiles, rect, 0);
}

int CGMFileHolder::CollectOldTiles(CRasterMapSource& source, int mapType, const std::wstring& path,
                                   TileKeySet& tiles, const GeoRect* rect, int depth)
{
    // Cache folders are a few levels deep; the limit only stops a pathological tree.
    if (depth > 32)
        return 0;
    int count = 0;
    std::error_code ec;
    fs::directory_iterator it(NativePath(path), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::wstring name = platform::FromUtf8(it->path().filename().string());
        if (name == L"." || name == L"..")
            continue;
        std::error_code typeError;
        const fs::file_status link = it->symlink_status(typeError);
        if (typeError)
            continue;
        const std::wstring child = path + L"/" + name;
        if (fs::is_directory(link)) {
            count += CollectOldTiles(source, mapType, child, tiles, rect, depth + 1);
            continue;
        }
        // A link to a folder is not walked: a link back up would make the walk endless.
        if (fs::is_symlink(link) && fs::is_directory(it->status(typeError)))
            continue;
        // A source that accepts a name without giving a key (the user-defined sources, whose
        // templates have no inverse) contributes no tile: its files are no keys to queue.
        TileKey key(0, 0, 0, 0);
        if (!source.ParseFileName(key, name) || key.type != mapType)
            continue;
        if (rect && !TileIntersectsRect(key, *rect))
            continue;
        if (!CanOpenForReading(child))
            continue;
        uint64_t written = 0;
        if (platform::GetFileLastWriteTime(child, written) && written < OldTileThreshold) {
            tiles.insert(key);
            ++count;
        }
    }
    return count;
}

namespace {

// A server prefix from the version list becomes the start of every tile URL of its map: it
// must be a plain http URL (the scheme of the service that sent it) with a host, and hold no
// byte that would end or split the request line.
bool IsUsablePrefix(const std::string& prefix)
{
    static const char kScheme[] = "http://";
    const size_t schemeLength = sizeof(kScheme) - 1;
    if (prefix.compare(0, schemeLength, kScheme) != 0)
        return false;
    const size_t hostEnd = prefix.find_first_of("/?:#", schemeLength);
    if (hostEnd == schemeLength || prefix.size() == schemeLength)
        return false;
    return std::none_of(prefix.begin(), prefix.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

} // namespace

int CGMFileHolder::ParseMapVersions(const std::string& text)
{
    // The lists in their order, and the map type each is installed in (0: read and dropped).
    static constexpr int kTargets[4] = {2, 3, 0, 4};
    // The whole text is read before anything is installed: a reply cut short or holding a
    // prefix that is no http URL changes no source.
    std::vector<std::string> lists[4];
    size_t pos = 0;
    for (auto& entries : lists) {
        const size_t open = text.find('[', pos);
        if (open == std::string::npos)
            return 2;
        pos = open + 1;
        if (pos >= text.size() || text[pos] != ']') {
            for (;;) {
                const size_t begin = text.find('"', pos);
                if (begin == std::string::npos)
                    return 2;
                const size_t end = text.find('"', begin + 1);
                if (end == std::string::npos)
                    return 2;
                entries.push_back(text.substr(begin + 1, end - begin - 1));
                pos = end + 1;
                if (pos < text.size() && text[pos] == ']')
                    break;
            }
        }
        ++pos;
    }
    for (int i = 0; i < 4; ++i)
        if (kTargets[i] != 0 && !std::all_of(lists[i].begin(), lists[i].end(), IsUsablePrefix))
            return 3;
    CGlobalLock lock;
    for (int i = 0; i < 4; ++i) {
        // A source left without servers would request nothing at all: an empty list keeps
        // the prefixes it has.
        if (kTargets[i] != 0 && !lists[i].empty())
            if (CRasterMapSource* source = GetSource(kTargets[i]))
                source->SetServerList(lists[i]);
    }
    return 0;
}
