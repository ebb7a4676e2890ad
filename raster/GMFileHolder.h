// The tile store: the list of tile sources (map type = index), the cache root folder, the
// writing of downloaded tiles into the cache, the lookup of a tile as a plain file or inside a
// .7z archive, the queue of tiles waiting for download and the listing of tiles grown old.
// It has no thread of its own; the user-interface thread and the online worker share it under
// g_GlobalLock.
#pragma once

#include "foundation/AppVersion.h"
#include "foundation/GeoPoint.h"
#include "raster/RasterMapSource.h"
#include "raster/TileKey.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using TileKeySet = std::set<TileKey, LessTileKey>;

class CGMFileHolder {
public:
    // Results of WriteTile.
    enum { WriteStored = 0, WriteTooShort = 1, WriteNoPath = 2, WriteAbandoned = 3 };

    CGMFileHolder();
    virtual ~CGMFileHolder();
    CGMFileHolder(const CGMFileHolder&) = delete;
    CGMFileHolder& operator=(const CGMFileHolder&) = delete;

    // The first call also loads the user-defined sources and then reports, in message boxes
    // shown without the lock held, the files that could not be used.
    void SetRoot(const std::wstring& root, const AppVersion& version);
    std::wstring GetRoot() const;
    // The folder whose "MapConfigs" folder holds user-defined sources (ending in "/"); the
    // folder of the executable until set.
    void SetProgramFolder(const std::wstring& folder);

    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     const std::wstring& root);
    std::string GetRequestUrl(const TileKey& key);
    void GetDemoPoint(int mapType, GeoPoint& point, double& scale);
    std::wstring GetUserMapName(int i);
    // Whether the source of the map type has photographic tiles (false without a source).
    bool IsSatellite(int mapType);

    // Stores a downloaded tile. When it cannot be written the user is asked (Retry, Cancel)
    // with the reason; after Cancel nothing more is written until SetRoot or ResumeWriting.
    int WriteTile(const TileKey& key, const void* data, size_t length);
    // Whether the user gave up writing into this cache, and the reason the write failed.
    bool IsWritingStopped() const;
    std::wstring GetWriteError() const;
    // The user asked for tiles again (a refresh, an area download): writing is tried again.
    void ResumeWriting();
    // What a series of lookups learnt about the folders and archives of the cache, so that
    // each is asked for once (a count of an area looks up thousands of tiles of a few folders).
    // Only for a series that ends before the cache can change.
    struct CTileLookupMemo {
        std::unordered_map<std::wstring, bool> exists;
    };
    bool FindTile(const TileKey& key, std::wstring& path, int& archiveItem, CTileLookupMemo* memo = nullptr);
    bool IsTileCached(const TileKey& key, CTileLookupMemo* memo = nullptr);

    void AddToQueue(const TileKeySet& keys);
    int GetQueueSize();
    // The greatest queued key that skip (when given) does not pass over, at most one a second;
    // the key stays queued until its tile is written or it is taken out. False when there is
    // none, at once.
    bool PopRequest(TileKey& key, const std::function<bool(const TileKey&)>& skip = {});
    // Takes a key out of the queue that no source can download (it would block the queue).
    void RemoveFromQueue(const TileKey& key);

    int FindOldTiles(int mapType, TileKeySet& tiles, const GeoRect* rect);

    // --- An older cache layout ---
    // True when the root, or its folder gmap, holds an entry whose name begins with "zoom".
    bool HasOldCache();
    // Moves every recognised tile below the root to the folder its source gives it today,
    // then removes the folders left empty (not the root).
    void ConvertOldCache();
    void MoveCacheFiles(const std::wstring& folder);
    // True when the folder was found empty (its sub-folders too) and removed.
    bool RemoveEmptyFolders(const std::wstring& folder, bool removeSelf);

    // --- User-defined sources ---
    using MapConfigList = std::vector<std::pair<std::wstring, std::wstring>>; // name, ini path
    // The ini files of the program's MapConfigs folder, then the folders of the root that
    // hold a "mapcfg.ini" (names beginning with "." are passed over); each search in name
    // order.
    MapConfigList FindMapConfigs(const std::wstring& root);
    // The highest map type a source can have: a tile key holds its type in 8 bits.
    static constexpr int kMaxMapType = 255;

    // Installs the prefixes of the map-service version list in the Google sources, only when
    // the text parses whole: 0 when all four lists were read and installed, 2 when the text
    // ends before the fourth is complete, 3 when a prefix of a list that is installed is no
    // http URL with a host or holds a control character or a blank (nothing is installed in
    // either case). An empty list leaves its source's servers as they were.
    int ParseMapVersions(const std::string& text);

    void SetOldTileDays(int days) { m_OldTileDays = days; }
    int GetOldTileDays() const { return m_OldTileDays; }
    uint32_t GetDefaultTileAttributes() const { return DefaultTileAttributes; }
    int GetSourceCount() const { return static_cast<int>(m_Sources.size()); }
    // Takes over a source; it gets the next map type. For the loading of user-defined sources.
    void AddSource(CRasterMapSource* source);

    // The millisecond tick and the wait of PopRequest (the system's steady clock and a real
    // sleep unless replaced, as tests do).
    using TickFunction = std::function<uint32_t()>;
    using SleepFunction = std::function<void(uint32_t milliseconds)>;
    void SetClock(TickFunction tick, SleepFunction sleep);
    // The online worker's stop flag: a question about a failed write, asked by the worker of
    // the user-interface thread, is given up (as Cancel) when it is set, since the program
    // ends and that thread may be waiting for the worker to finish.
    void SetStopFlag(const std::atomic<bool>* stop);

    uint32_t DefaultTileAttributes = 0;
    uint64_t OldTileThreshold = 0;

private:
    CRasterMapSource* GetSource(int mapType) const;
    // The folder and file of the key, relative to the root, checked so that they stay below it.
    bool GetSafeRelativePath(const TileKey& key, std::wstring& folder, std::wstring& fileName);
    // Creates the user-defined sources; the texts of the boxes to show come back (empty when
    // there is nothing to report).
    void LoadUserMaps(const AppVersion& version, std::wstring& wrongText, std::wstring& updateText);
    void MoveCacheFiles(const std::wstring& folder, int depth);
    int CollectOldTiles(CRasterMapSource& source, int mapType, const std::wstring& path, TileKeySet& tiles,
                        const GeoRect* rect, int depth);

    std::wstring m_Root;
    TileKeySet m_DownloadQueue;
    int m_OldTileDays = 90;
    std::vector<CRasterMapSource*> m_Sources;
    bool m_UserSourcesLoaded = false;
    std::wstring m_ProgramFolder;
    uint32_t m_LastRequestTick = 0;
    bool m_bWritingStopped = false;
    std::wstring m_WriteError;
    TickFunction m_Tick;
    SleepFunction m_Sleep;
    const std::atomic<bool>* m_pStop = nullptr;
};

// The name of a user-defined source from its ini file's name: without its last four
// characters (the ".ini").
std::wstring GetMapConfigName(const std::wstring& fileName);
// True when root/folderName/mapcfg.ini is a file (not a folder).
bool MapConfigExists(const std::wstring& root, const std::wstring& folderName);
