// The tile store: the list of tile sources (map type = index), the cache root folder, the
// writing of downloaded tiles into the cache, the lookup of a tile as a plain file or inside a
// .7z archive, the queue of tiles waiting for download and the listing of tiles grown old.
// It has no thread of its own; the user-interface thread and the online worker share it under
// g_GlobalLock.
#pragma once

#include "foundation/GeoPoint.h"
#include "raster/RasterMapSource.h"
#include "raster/TileKey.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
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

    void SetRoot(const std::wstring& root, const std::wstring& appVersion);
    std::wstring GetRoot() const;

    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     const std::wstring& root);
    std::string GetRequestUrl(const TileKey& key);
    void GetDemoPoint(int mapType, GeoPoint& point, double& scale);
    std::wstring GetUserMapName(int i);

    int WriteTile(const TileKey& key, const void* data, size_t length);
    bool FindTile(const TileKey& key, std::wstring& path, int& archiveItem);
    bool IsTileCached(const TileKey& key);

    void AddToQueue(const TileKeySet& keys);
    int GetQueueSize();
    bool PopRequest(TileKey& key);

    int FindOldTiles(int mapType, TileKeySet& tiles, const GeoRect* rect);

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

    uint32_t DefaultTileAttributes = 0;
    uint64_t OldTileThreshold = 0;

private:
    CRasterMapSource* GetSource(int mapType) const;
    // The folder and file of the key, relative to the root, checked so that they stay below it.
    bool GetSafeRelativePath(const TileKey& key, std::wstring& folder, std::wstring& fileName);
    void LoadUserMaps(const std::wstring& appVersion);
    int CollectOldTiles(CRasterMapSource& source, const std::wstring& path, TileKeySet& tiles,
                        const GeoRect* rect, int depth);

    std::wstring m_Root;
    TileKeySet m_DownloadQueue;
    int m_OldTileDays = 90;
    std::vector<CRasterMapSource*> m_Sources;
    bool m_UserSourcesLoaded = false;
    uint32_t m_LastRequestTick = 0;
    TickFunction m_Tick;
    SleepFunction m_Sleep;
};
