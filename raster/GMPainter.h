// The raster painter: draws the raster layer of the map. For the view it chooses the tile
// level whose pixels come closest to the screen's, draws every visible tile from a cache of
// bitmaps already scaled to their size on the screen, loads and decodes the tiles it has not
// got from the tile store, and notes the screen's missing tiles, nearest the middle first, for
// the online worker. It owns the tile store and the download area, hands the online worker its
// URLs and takes its replies, and carries the commands on the download area and the cache.
#pragma once

#include "display/IPainter.h"
#include "display/SharedDC.h"
#include "foundation/AppVersion.h"
#include "foundation/GeoPoint.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiTypes.h"
#include "raster/GMFileHolder.h"
#include "raster/TileKey.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include <string>

class CTrackList;

class CGMPainter {
public:
    using Rect = platform::gdi::Rect;
    using BitmapPtr = platform::gdi::BitmapPtr;

    // Bitmaps the cache aims to hold, normally and in low-memory mode.
    static constexpr int kCapacity = 256;
    static constexpr int kLowMemoryCapacity = 16;
    // A tile whose bitmap at its screen size would take more bytes than this is cached at
    // 256 x 256 and stretched at every draw.
    static constexpr int64_t kMaxScaledBitmapBytes = 2252800;
    // Free memory that must remain after a new bitmap.
    static constexpr uint64_t kMemoryReserve = 2097152;
    // The host of the program's own web service until another source is set: a name under the
    // reserved ".invalid" domain, which reaches no one.
    static constexpr const char* kDefaultServiceHost = "tolmo.invalid";
    // Shorter replies are no tile (an error text, an empty answer).
    static constexpr size_t kMinTileBytes = 100;

    CGMPainter();
    virtual ~CGMPainter();
    CGMPainter(const CGMPainter&) = delete;
    CGMPainter& operator=(const CGMPainter&) = delete;

    // --- Set-up ---
    void SetRoot(const std::wstring& root, const AppVersion& version);
    std::wstring GetRoot() const;
    // Where boolean options come from (by command id): the program's options unless another
    // source is set (tests).
    void SetOptionSource(std::function<bool(int)> options);
    // Whether the program may use the internet now (a tile that cannot be decoded is deleted
    // for a new download only then). Until set, it may not.
    void SetInternetAllowedSource(std::function<bool()> allowed);
    // The free physical memory in bytes; the machine's unless replaced (tests).
    void SetFreeMemorySource(std::function<uint64_t()> freeMemory);
    // The host of the program's own web service, which serves the map-service version list.
    void SetServiceHostSource(std::function<std::string()> host);
    // "http://" + the service host + "/GoogleMaps.txt"
    std::string GetMapVersionListUrl() const;
    // The millisecond tick of the pauses after failed version lists and timed-out sources:
    // the system's unless replaced (tests). Set before the online worker starts.
    void SetClock(std::function<uint32_t()> tick);

    CGMFileHolder& GetFileHolder() { return m_FileHolder; }
    int GetSourceCount() const { return m_FileHolder.GetSourceCount(); }

    // --- Painting ---
    // Draws the tiles of the map type for the view (centre, scale in GDI painter units) into
    // the client rectangle of the target, and the download area's outline through the
    // overlay painter (may be null). Returns 0.
    int Paint(const CSharedDCPtr& target, const Rect& client, const GeoPoint& center, double scale, int mapType,
              bool largeFonts, IPainter* overlay);
    // 1 when the tile is neither a cached bitmap nor in the store (nothing drawn), else 0.
    int DrawTile(platform::gdi::DeviceContext& dc, const Rect& src, const Rect& dst, const TileKey& key);
    // Decodes a plain file (item -1) or an archive's item; null when that fails. An archive
    // item that cannot be unpacked sets unextractable (when given) and is reported once per
    // archive through the report source.
    BitmapPtr LoadTileImage(const std::wstring& path, int archiveItem, bool* unextractable = nullptr);
    // Where news for the user goes (shown later, without the lock): the application's pending
    // message unless replaced; nowhere until set.
    void SetReportSource(std::function<void(const std::wstring&)> report);

    void SetLowMemory(bool on);
    void ClearBitmapCache();
    void EvictLeastRecent();
    // Drops every cached bitmap of the tile, of any size.
    void ForgetTile(const TileKey& key);
    // False when the rectangles do not meet (touching edges meet); otherwise the intersection.
    static bool IntersectRect(Rect& out, const Rect& a, const Rect& b);

    int GetCachedBitmapCount() const;
    int GetCapacity() const { return m_Capacity; }

    // What the last paint that chose a zoom found.
    GeoRect GetViewRect() const;
    int GetPaintedZoomOne() const;
    int GetPaintedMapType() const;
    int GetPaintedLevel() const;
    void GetCenterPixel(int& x, int& y) const;

    // The missing tile of the screen to download next (the nearest the middle not yet
    // answered, else the next of the last paint's missing tiles not left alone); false when
    // the screen wants none.
    bool GetWantedTile(TileKey& key) const;

    // --- The tile store ---
    int GetQueueSize() { return m_FileHolder.GetQueueSize(); }
    bool HasOldCache() { return m_FileHolder.HasOldCache(); }
    void ConvertOldCache() { m_FileHolder.ConvertOldCache(); }
    std::wstring GetUserMapName(int i) { return m_FileHolder.GetUserMapName(i); }

    // --- Downloads (the online worker's thread) ---
    // The URL of the next raster download: the screen's missing tiles, nearest the middle
    // first, then the queue (at most one queued key a second); empty when there is none that
    // may go now.
    std::string GetNextRequestUrl();
    // A successful raster reply. True when it was what was asked for: a complete map-service
    // version list, or a tile of at least kMinTileBytes that decodes as a picture and was
    // stored. Anything else is a failed download; `gaveUp` (when given) then tells whether
    // that failure was the tile's last, after which it is left alone, or was the version
    // list's, which then pauses by itself.
    bool OnRequestDone(const std::string& url, const void* bytes, size_t length, bool* gaveUp = nullptr);
    // How a raster request failed. Only a reply of the server (an error status, a cut or
    // broken body) says something about the tile; the others say that the way to the server
    // failed (its name, its connection, the proxy) or that it kept silent.
    enum class RequestFailure { Answer, TimedOut, Unreachable, ProxyUnreachable };
    // A raster request that failed. True when the tile is left alone from now on, or when the
    // failure was the version list's, which then pauses by itself: either way the next
    // request is another one. A reason (a reply an HTTP/1.0 client cannot follow) is told
    // once per source through the report source.
    bool OnRequestFailed(const std::string& url, RequestFailure failure, const std::wstring& reason = {});
    // The same for a reply of the server (timedOut false) or a time-out.
    bool OnRequestFailed(const std::string& url, bool timedOut = false);
    // The request for the URL last handed out is on its way: only such requests are in flight.
    void OnRequestSent(const std::string& url);
    // Called (without the lock) after a paint that wants tiles: the online worker, if it
    // sleeps for want of work, looks again at once.
    void SetWakeSource(std::function<void()> wake);
    // Failed downloads a tile may have before it is left alone for the rest of the run (or
    // until the user refreshes or downloads an area). Only what the server answered counts.
    static constexpr int kMaxTileFailures = 3;
    // Whether the tile has failed that often.
    bool IsParked(const TileKey& key) const;
    bool IsMapVersionListReceived() const;
    // After a failed version list, and after several different tiles of a source timed out in
    // a row, that list or source is left alone for a pause that doubles with each failure in
    // a row, from kFirstRetryPauseMs up to kLastRetryPauseMs. A refresh, an area download, and
    // for the list a change of the service host, end the pauses; for a source, its next
    // answer.
    static constexpr uint32_t kFirstRetryPauseMs = 30000;
    static constexpr uint32_t kLastRetryPauseMs = 600000;
    static uint32_t RetryPause(int failures);
    // Different tiles of a source that time out in a row before the source pauses. A single
    // silent tile is only tried again after the others; when it keeps silent, it waits a pause
    // of its own (RetryPause of its time-outs after the first), so that it does not hold the
    // worker for a whole time-out after every other tile.
    static constexpr int kTimeoutsBeforePause = 3;
    // After a server (or the proxy) could not be reached, its tiles wait a pause that doubles
    // from a second up to kLastUnreachablePauseMs, ended by its next answer. The tiles do not
    // count it. The longest pause is the longest a map stays blank after the network came
    // back, and a refused or unroutable connection costs next to nothing: a few seconds.
    static constexpr uint32_t kLastUnreachablePauseMs = 10000;
    static uint32_t UnreachablePause(int failures);
    // A tile the server refused waits this long, doubled for each of its failures, before it
    // is asked for again; the other tiles go on meanwhile.
    static constexpr uint32_t kTileRetryPauseMs = 1000;
    // Whether the version list is in its pause: the Google sources' tiles are meanwhile
    // fetched with the prefixes they have (the built-in ones until a list came).
    bool IsMapVersionListPaused() const;
    // Whether the tiles of the source wait: its server (or the proxy) could not be reached,
    // or several of its tiles timed out.
    bool IsSourcePaused(int type) const;

    // --- The download area and the commands (the user-interface thread) ---
    void SetAreaToView();
    void SetAreaCorner(int corner, const GeoPoint& point);
    void ClearArea();
    void SetAreaToCentreTile(int zoom);
    bool IsAreaSet() const;
    GeoRect GetArea() const;

    // The number of missing tiles of the rectangle at ZoomOne zoomOne (and every coarser
    // ZoomOne down to 2 when coarser is set); the out parameters may be null.
    int CountTiles(const GeoRect& rect, int zoomOne, int mapType, bool coarser, TileKeySet* missing,
                   int* cachedCount, TileKeySet* cached);
    // The number of tiles of the rectangle, cached or not, worked out without looking any up.
    static int64_t CountAreaTiles(const GeoRect& rect, int zoomOne, bool coarser);
    // The most tiles an area may have to be downloaded or shown: what the worker fetches in a
    // day at its pace of one a second.
    static constexpr int64_t kMaxAreaTiles = 86400;
    void DownloadArea(bool coarser);
    void ShowAvailableTiles(CTrackList& tracks);
    void RefreshTiles(const GeoRect* rect);
    void RefreshAll() { RefreshTiles(nullptr); }
    void RefreshInsideView();
    // The nearest scale at which some raster zoom draws its tiles unscaled.
    static double SnapScaleToZoom(double scale);

    // --- Projection helpers; they use no state of the painter ---
    // Column and row at level 18 - zoomOne (ZoomOne 1..18; others are taken as the nearest of
    // these) of the tile that holds the point. Points beyond about 85.0511 degrees give rows
    // outside the map (negative in the north); at the poles the row saturates.
    static void LonLatToTile(const GeoPoint& point, int zoomOne, int& x, int& y);
    // Position of the point on the world pixel grid of ZoomOne zoomOne (256 x 2^(zoomOne - 1)
    // pixels wide); the tile that holds a pixel is the pixel / 256.
    static void LonLatToWorldPixel(const GeoPoint& point, int zoomOne, int& px, int& py);

private:
    struct CachedBitmap {
        BitmapPtr bitmap;
        std::list<TileBitmapKey>::iterator recency;
    };

    bool Option(int id) const;
    uint64_t FreeMemory() const;
    void EraseCached(std::map<TileBitmapKey, CachedBitmap>::iterator it);
    bool Ask(const std::wstring& text);
    void DrawBitmap(platform::gdi::DeviceContext& dc, const BitmapPtr& bitmap, const Rect& src, const Rect& dst,
                    int w, int h, platform::gdi::Rop rop);
    bool CountFailure(const TileKey& key);
    // Under the lock: whether the tile may be asked for now.
    bool IsRequestable(const TileKey& key, uint32_t now, bool takeDeferred) const;
    // The next tile of the screen to ask for (wanted first, then the rest of the last
    // paint's missing tiles, nearest the middle first); false when none may be asked now.
    bool PickScreenTile(TileKey& key, bool takeDeferred);
    // Ends the wish for the wanted tile once it has been given up.
    void DropParkedWantedTile();
    // Under the lock: the source, or the network, answered.
    void SourceAnswered(int type);
    uint32_t Now() const;
    // A version list that failed (no answer, an error, a text that does not parse whole).
    void CountVersionListFailure(const std::string& url);
    // True, after telling the user, when the area holds more than kMaxAreaTiles tiles.
    bool IsAreaTooLarge(const GeoRect& area, int zoomOne, bool coarser);
    void UnparkAll();
    // The tile a request was sent for, taken out of the requests in flight; false for a URL
    // that is none of them.
    bool TakeInFlight(const std::string& url, TileKey& key);

    std::map<TileBitmapKey, CachedBitmap> m_Bitmaps;
    std::list<TileBitmapKey> m_Recency; // least recently used first
    std::map<std::string, TileKey> m_InFlight; // the online worker's alone
    // The URL last handed out and its tile, until the worker sends it or asks for another.
    std::string m_HandedOutUrl;
    TileKey m_HandedOutKey;
    std::map<TileKey, int, LessTileKey> m_Failures; // failed downloads by tile
    std::map<TileKey, uint32_t, LessTileKey> m_LastFailure; // the tick of a tile's last failure
    TileKeySet m_Deferred; // timed out: asked for again after the others
    std::set<int> m_ReportedSources; // whose reason was told
    // Failures in a row and the tick of the last one, of a pause after failures.
    struct RetryPauseState {
        int failures = 0;
        uint32_t since = 0;
    };
    // What keeps a source's tiles waiting; gone with its next answer.
    struct SourceState {
        RetryPauseState unreachable;
        RetryPauseState timeouts; // pauses after kTimeoutsBeforePause tiles timed out
        TileKeySet timedOut;      // the different tiles that timed out in a row
    };
    std::map<int, SourceState> m_SlowSources; // by map type
    // Time-outs in a row of a tile, and the tick of the last one: from the second on, the
    // tile waits a pause of its own.
    std::map<TileKey, RetryPauseState, LessTileKey> m_TileTimeouts;
    RetryPauseState m_NetworkPause;           // the proxy could not be reached
    RetryPauseState m_VersionListPause;
    std::string m_VersionListPauseUrl; // the list URL that failed (its host may change)
    std::function<uint32_t()> m_Tick;
    int m_Capacity = kCapacity;
    CGMFileHolder m_FileHolder;
    bool m_bMapVersionsReceived = false;
    GeoRect m_ViewRect{0, 0, 0, 0};
    int m_CenterX = 0;
    int m_CenterY = 0;
    uint8_t m_PaintedLevel = 0;
    GeoRect m_Area{0, 0, 0, 0};
    bool m_bAreaSet = false;
    int m_PaintedZoomOne = 0;
    int m_PaintedMapType = 0;
    bool m_bLowMemory = false;

    // The missing tile to download next; pending while not handed to the online worker.
    TileKey m_WantedTile;
    bool m_bWantedPending = false;
    // The missing tiles of the last paint, nearest the middle first: the worker fetches them
    // one after the other without waiting for a paint between.
    std::vector<TileKey> m_ScreenTiles;
    std::function<void()> m_Wake;
    std::wstring m_TileRoot;

    // Selects a cached bitmap as the source of a transfer.
    std::unique_ptr<platform::gdi::DeviceContext> m_SourceDC;
    std::function<bool(int)> m_Options;
    std::function<bool()> m_InternetAllowed;
    std::function<std::string()> m_ServiceHost;
    std::function<uint64_t()> m_FreeMemory;
    std::function<void(const std::wstring&)> m_Report;
    // Counts ForgetTile calls, so that a bitmap decoded from an older copy is not kept.
    uint64_t m_ForgetCount = 0;
};
