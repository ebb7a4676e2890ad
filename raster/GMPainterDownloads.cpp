// The download side of the raster painter: the URLs the online worker fetches and what
// becomes of its replies, the download area, the commands that queue the missing tiles of the
// area or the old tiles of the cache, the view of the cached tiles as a track, and the snapping
// of the view scale to the raster zooms.
#include "raster/GMPainter.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/TranslationDictionary.h"
#include "platform/controls/MessageBox.h"
#include "platform/image/Image.h"
#include "platform/system/IdleTime.h"
#include "raster/TileArithmetic.h"
#include "tracks/TrackList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The translated text with the numbers put in place of its "%d"s, in order. A translation is
// a text with places for numbers, never a format: it must not be able to steer a printf.
std::wstring FillCounts(const wchar_t* text, std::initializer_list<long long> numbers)
{
    std::wstring result = Translate(GetTranslationDictionary(), text);
    size_t from = 0;
    for (long long n : numbers) {
        const size_t at = result.find(L"%d", from);
        if (at == std::wstring::npos)
            break;
        const std::wstring digits = std::to_wstring(n);
        result.replace(at, 2, digits);
        from = at + digits.size();
    }
    return result;
}

bool IsGoogleType(int type)
{
    return type >= 2 && type <= 4;
}

} // namespace

bool CGMPainter::Ask(const std::wstring& text)
{
    return platform::MessageBox(nullptr, text, L"Tolmo", platform::MB_YESNO | platform::MB_ICONQUESTION) ==
           platform::IDYES;
}

// ---------------------------------------------------------------------------------------
// The online worker's side

void CGMPainter::SetServiceHostSource(std::function<std::string()> host)
{
    m_ServiceHost = std::move(host);
}

std::string CGMPainter::GetMapVersionListUrl() const
{
    const std::string host = m_ServiceHost ? m_ServiceHost() : std::string(kDefaultServiceHost);
    return "http://" + host + "/GoogleMaps.txt";
}

void CGMPainter::SetClock(std::function<uint32_t()> tick)
{
    m_Tick = std::move(tick);
}

uint32_t CGMPainter::Now() const
{
    return m_Tick ? m_Tick() : uint32_t(platform::system::GetTickCount());
}

uint32_t CGMPainter::RetryPause(int failures)
{
    uint32_t pause = kFirstRetryPauseMs;
    for (int i = 1; i < failures && pause < kLastRetryPauseMs; ++i)
        pause *= 2;
    return std::min(pause, kLastRetryPauseMs);
}

bool CGMPainter::IsMapVersionListPaused() const
{
    CGlobalLock lock;
    // A list asked of another host (the setting changed) starts without a pause.
    if (m_VersionListPause.failures == 0 || m_VersionListPauseUrl != GetMapVersionListUrl())
        return false;
    return Now() - m_VersionListPause.since < RetryPause(m_VersionListPause.failures); // survives the wrap
}

uint32_t CGMPainter::UnreachablePause(int failures)
{
    constexpr uint32_t kFirst = 1000;
    constexpr uint32_t kLast = kLastUnreachablePauseMs;
    uint32_t pause = kFirst;
    for (int i = 1; i < failures && pause < kLast; ++i)
        pause *= 2;
    return std::min(pause, kLast);
}

bool CGMPainter::IsSourcePaused(int type) const
{
    CGlobalLock lock;
    const uint32_t now = Now(); // differences are unsigned: they survive the wrap
    if (m_NetworkPause.failures > 0 && now - m_NetworkPause.since < UnreachablePause(m_NetworkPause.failures))
        return true;
    const auto it = m_SlowSources.find(type);
    if (it == m_SlowSources.end())
        return false;
    const SourceState& state = it->second;
    if (state.unreachable.failures > 0 && now - state.unreachable.since < UnreachablePause(state.unreachable.failures))
        return true;
    return state.timeouts.failures > 0 && now - state.timeouts.since < RetryPause(state.timeouts.failures);
}

void CGMPainter::SetWakeSource(std::function<void()> wake)
{
    CGlobalLock lock;
    m_Wake = std::move(wake);
}

void CGMPainter::CountVersionListFailure(const std::string& url)
{
    CGlobalLock lock;
    // An unreachable or broken service would otherwise be asked again before every Google
    // tile, round after round, for the whole run.
    if (m_VersionListPauseUrl != url) {
        m_VersionListPauseUrl = url;
        m_VersionListPause.failures = 0;
    }
    ++m_VersionListPause.failures;
    m_VersionListPause.since = Now();
}

bool CGMPainter::IsRequestable(const TileKey& key, uint32_t now, bool takeDeferred) const
{
    if (IsParked(key) || IsSourcePaused(key.type))
        return false;
    if (!takeDeferred && m_Deferred.count(key))
        return false;
    const auto silent = m_TileTimeouts.find(key);
    if (silent != m_TileTimeouts.end() && silent->second.failures > 1 &&
        now - silent->second.since < RetryPause(silent->second.failures - 1))
        return false;
    const auto last = m_LastFailure.find(key);
    if (last != m_LastFailure.end()) {
        const auto failures = m_Failures.find(key);
        const int count = failures == m_Failures.end() ? 1 : std::max(1, failures->second);
        if (now - last->second < kTileRetryPauseMs << std::min(count - 1, 10))
            return false;
    }
    return true;
}

bool CGMPainter::PickScreenTile(TileKey& key, bool takeDeferred)
{
    for (;;) {
        {
            CGlobalLock lock;
            const uint32_t now = Now();
            bool found = false;
            if (m_bWantedPending && IsRequestable(m_WantedTile, now, takeDeferred)) {
                key = m_WantedTile;
                found = true;
            }
            for (size_t i = 0; !found && i < m_ScreenTiles.size(); ++i)
                if (IsRequestable(m_ScreenTiles[i], now, takeDeferred)) {
                    key = m_ScreenTiles[i];
                    found = true;
                }
            if (!found)
                return false;
        }
        // Stored since the paint (it may have been queued too): not fetched twice. Looked at
        // without the lock, as the paint does.
        if (!m_FileHolder.IsTileCached(key))
            return true;
        CGlobalLock lock;
        m_ScreenTiles.erase(std::remove(m_ScreenTiles.begin(), m_ScreenTiles.end(), key), m_ScreenTiles.end());
        if (m_WantedTile == key)
            m_bWantedPending = false;
    }
}

std::string CGMPainter::GetNextRequestUrl()
{
    {
        // A URL handed out before and not sent (no permission, a connection being made) is
        // not in flight: only the one handed out now may be.
        CGlobalLock lock;
        m_HandedOutUrl.clear();
    }
    // After the user gave up on a cache that cannot be written, downloading into it would
    // only bring the same question again after every tile.
    if (!Option(optDownloadGoogleMaps) || GetRoot().empty() || m_FileHolder.IsWritingStopped())
        return {};
    // The screen's tiles come first, nearest the middle first, then the queue (an area, a
    // refresh). A tile that timed out waits until the others had their turn; a tile the
    // server refused waits its own short pause; a source that cannot be reached waits as a
    // whole. None of them holds up a tile that may go now.
    TileKey key;
    bool found = false;
    for (const bool takeDeferred : {false, true}) {
        found = PickScreenTile(key, takeDeferred);
        if (!found) {
            // Queued keys come at most one a second (the wait happens without the lock). The
            // queue may hold an area's 100,000 keys, looked through under the lock in every
            // round and after every paint that wakes the worker: while the network or a source
            // pauses, its keys are passed over by their type alone.
            uint32_t now;
            bool networkPaused;
            std::vector<int> pausedTypes;
            {
                CGlobalLock lock;
                now = Now();
                networkPaused =
                    m_NetworkPause.failures > 0 && now - m_NetworkPause.since < UnreachablePause(m_NetworkPause.failures);
                for (const auto& entry : m_SlowSources)
                    if (IsSourcePaused(entry.first))
                        pausedTypes.push_back(entry.first);
            }
            found = !networkPaused &&
                    m_FileHolder.PopRequest(key, [this, now, takeDeferred, &pausedTypes](const TileKey& k) {
                        return std::find(pausedTypes.begin(), pausedTypes.end(), k.type) != pausedTypes.end() ||
                               !IsRequestable(k, now, takeDeferred);
                    });
        }
        if (found) {
            CGlobalLock lock;
            m_Deferred.erase(key); // its turn came
            break;
        }
    }
    if (!found)
        return {};
    {
        CGlobalLock lock;
        // Every Google tile waits for the current server prefixes; the key stays where it is.
        // While a failed list pauses, the tiles are fetched with the prefixes the sources
        // have, the built-in ones until a list came: better than a map that stays blank, and
        // than a service asked the same failing question over and over.
        if (IsGoogleType(key.type) && !m_bMapVersionsReceived && !IsMapVersionListPaused())
            return GetMapVersionListUrl();
    }
    // The tile stays wanted until its request has been sent and answered: a round that
    // sends nothing (a connection being made, a wait, no permission) must not use it up, or
    // the map would stop filling until something else repaints it.
    std::string url = m_FileHolder.GetRequestUrl(key);
    CGlobalLock lock;
    if (url.empty()) {
        // Nothing can ever fetch this tile; left wanted or queued it would be handed out for
        // ever, and every tile behind it never.
        m_Failures[key] = kMaxTileFailures;
        if (m_WantedTile == key)
            m_bWantedPending = false;
        m_ScreenTiles.erase(std::remove(m_ScreenTiles.begin(), m_ScreenTiles.end(), key), m_ScreenTiles.end());
        m_FileHolder.RemoveFromQueue(key);
        return {};
    }
    m_HandedOutUrl = url;
    m_HandedOutKey = key;
    return url;
}

void CGMPainter::OnRequestSent(const std::string& url)
{
    CGlobalLock lock;
    if (!m_HandedOutUrl.empty() && url == m_HandedOutUrl) {
        m_InFlight[url] = m_HandedOutKey;
        m_HandedOutUrl.clear();
    }
}

bool CGMPainter::IsParked(const TileKey& key) const
{
    CGlobalLock lock;
    const auto it = m_Failures.find(key);
    return it != m_Failures.end() && it->second >= kMaxTileFailures;
}

void CGMPainter::DropParkedWantedTile()
{
    CGlobalLock lock;
    // A tile given up is wanted no more: the screen's own tiles say what is wanted now.
    if (m_bWantedPending && IsParked(m_WantedTile))
        m_bWantedPending = false;
}

bool CGMPainter::CountFailure(const TileKey& key)
{
    CGlobalLock lock;
    m_LastFailure[key] = Now();
    m_TileTimeouts.erase(key); // it answered
    // A tile that keeps failing (missing on the server, an error page, a reply too short to
    // be a tile) is left alone for the rest of the run, so that the next tile gets its turn
    // instead of the server getting the same request again and again.
    if (++m_Failures[key] < kMaxTileFailures)
        return false;
    m_FileHolder.RemoveFromQueue(key);
    m_ScreenTiles.erase(std::remove(m_ScreenTiles.begin(), m_ScreenTiles.end(), key), m_ScreenTiles.end());
    m_LastFailure.erase(key);
    return true;
}

void CGMPainter::UnparkAll()
{
    CGlobalLock lock;
    m_Failures.clear();
    m_LastFailure.clear();
    m_Deferred.clear();
    m_TileTimeouts.clear();
    m_SlowSources.clear();
    m_NetworkPause = RetryPauseState();
    m_VersionListPause = RetryPauseState();
    m_ReportedSources.clear();
}

bool CGMPainter::TakeInFlight(const std::string& url, TileKey& key)
{
    CGlobalLock lock;
    const auto it = m_InFlight.find(url);
    if (it != m_InFlight.end()) {
        key = it->second;
        m_InFlight.erase(it);
        return true;
    }
    // Handed out and answered without a word that it was sent (a caller of its own).
    if (!m_HandedOutUrl.empty() && url == m_HandedOutUrl) {
        key = m_HandedOutKey;
        m_HandedOutUrl.clear();
        return true;
    }
    return false;
}

void CGMPainter::SourceAnswered(int type)
{
    // Its server answers again, if not always with a tile: the tiles that waited for it are
    // wanted again at once, and the proxy, which passed the answer on, works too.
    m_SlowSources.erase(type);
    m_NetworkPause = RetryPauseState();
}

bool CGMPainter::OnRequestFailed(const std::string& url, bool timedOut)
{
    return OnRequestFailed(url, timedOut ? RequestFailure::TimedOut : RequestFailure::Answer);
}

bool CGMPainter::OnRequestFailed(const std::string& url, RequestFailure failure, const std::wstring& reason)
{
    if (url == GetMapVersionListUrl()) {
        CountVersionListFailure(url);
        return true;
    }
    TileKey key;
    if (!TakeInFlight(url, key))
        return false;
    bool gaveUp = false;
    bool tell = false;
    {
        CGlobalLock lock;
        switch (failure) {
        case RequestFailure::Answer:
            // What the server said about this tile: one of its few tries.
            SourceAnswered(key.type);
            gaveUp = CountFailure(key);
            tell = !reason.empty() && m_Report && m_ReportedSources.insert(key.type).second;
            break;
        case RequestFailure::TimedOut: {
            // One silent tile does not blank its source: it is asked for again after the
            // others; silent again, it waits a pause of its own, or it would hold the worker
            // for a whole time-out after every other request. Only several different tiles
            // silent in a row pause the source, as each try holds the worker as long.
            m_Deferred.insert(key);
            RetryPauseState& silent = m_TileTimeouts[key];
            ++silent.failures;
            silent.since = Now();
            SourceState& state = m_SlowSources[key.type];
            state.timedOut.insert(key);
            if (int(state.timedOut.size()) >= kTimeoutsBeforePause) {
                ++state.timeouts.failures;
                state.timeouts.since = Now();
            }
            break;
        }
        case RequestFailure::Unreachable: {
            // Nothing about the tile: the server's name or connection failed (a tunnel, a
            // server that is down). Its tiles wait, and come once it answers again. The tile
            // goes behind the others: what looks like the way failing may be this tile's
            // alone (a connection closed without a word, a proxy's 500), and tried first
            // after every pause it would keep the source's other tiles from ever coming.
            m_Deferred.insert(key);
            RetryPauseState& pause = m_SlowSources[key.type].unreachable;
            ++pause.failures;
            pause.since = Now();
            break;
        }
        case RequestFailure::ProxyUnreachable:
            ++m_NetworkPause.failures;
            m_NetworkPause.since = Now();
            break;
        }
        // Answered, if only with a failure: the next paint says what is wanted now.
        if (m_WantedTile == key)
            m_bWantedPending = false;
    }
    if (tell) {
        // Said once per source: every tile of it fails alike.
        const size_t hostEnd = url.find('/', 7);
        std::wstring text = Translate(GetTranslationDictionary(), L"Tiles cannot be downloaded from this server:");
        text += L" " + std::wstring(url.begin() + std::min<size_t>(7, url.size()),
                                    url.begin() + std::min(hostEnd, url.size()));
        text += L" (" + reason + L")";
        std::function<void(const std::wstring&)> report;
        {
            CGlobalLock lock;
            report = m_Report;
        }
        if (report)
            report(text);
    }
    return gaveUp;
}

bool CGMPainter::OnRequestDone(const std::string& url, const void* bytes, size_t length, bool* gaveUp)
{
    if (gaveUp)
        *gaveUp = false;
    if (url == GetMapVersionListUrl()) {
        std::string text;
        if (bytes && length)
            text.assign(static_cast<const char*>(bytes), length);
        // The tile URLs carry the user's own language.
        for (size_t at; (at = text.find("&hl=ru")) != std::string::npos;)
            text.erase(at, 6);
        const bool complete = m_FileHolder.ParseMapVersions(text) == 0;
        if (!complete) {
            CountVersionListFailure(url);
            if (gaveUp)
                *gaveUp = true; // the list pauses by itself
            return false;
        }
        CGlobalLock lock;
        m_bMapVersionsReceived = true;
        m_VersionListPause = RetryPauseState();
        // Google tiles that failed with the old prefixes get another chance with the new.
        for (auto at = m_Failures.begin(); at != m_Failures.end();)
            at = IsGoogleType(at->first.type) ? m_Failures.erase(at) : std::next(at);
        return true;
    }
    TileKey key;
    if (!TakeInFlight(url, key))
        return false;
    // An error page sent with status 200, or a picture cut short, would be stored, found
    // undecodable at the next paint, deleted and fetched again for ever, or shown half grey
    // for good: only a whole picture that decodes cleanly goes into the cache, also when the
    // server sent no length. Decoded here, on the worker, without the lock.
    bool stored = false;
    if (length >= kMinTileBytes && bytes && platform::image::LoadWholeImageFromBuffer(bytes, length)) {
        // The store takes the lock itself, and lets it go while it asks about a failed
        // write: the question is shown by the user-interface thread, which may be waiting
        // for the lock.
        stored = m_FileHolder.WriteTile(key, bytes, length) == CGMFileHolder::WriteStored;
    }
    CGlobalLock lock;
    SourceAnswered(key.type);
    if (stored) {
        ForgetTile(key);
        m_Failures.erase(key);
        m_LastFailure.erase(key);
        m_Deferred.erase(key);
        m_TileTimeouts.erase(key);
        m_ScreenTiles.erase(std::remove(m_ScreenTiles.begin(), m_ScreenTiles.end(), key), m_ScreenTiles.end());
    } else {
        const bool last = CountFailure(key);
        if (gaveUp)
            *gaveUp = last;
    }
    if (m_WantedTile == key)
        m_bWantedPending = false;
    return stored;
}

bool CGMPainter::IsMapVersionListReceived() const
{
    CGlobalLock lock;
    return m_bMapVersionsReceived;
}

// ---------------------------------------------------------------------------------------
// The download area

void CGMPainter::SetAreaToView()
{
    CGlobalLock lock;
    m_Area = m_ViewRect;
    m_bAreaSet = true;
}

void CGMPainter::SetAreaCorner(int corner, const GeoPoint& point)
{
    CGlobalLock lock;
    if (corner == 1) {
        m_Area.minLon = point.lon;
        m_Area.maxLat = point.lat;
    } else if (corner == 2) {
        m_Area.maxLon = point.lon;
        m_Area.minLat = point.lat;
    }
    m_bAreaSet = true;
}

void CGMPainter::ClearArea()
{
    CGlobalLock lock;
    m_bAreaSet = false;
}

bool CGMPainter::IsAreaSet() const
{
    CGlobalLock lock;
    return m_bAreaSet;
}

GeoRect CGMPainter::GetArea() const
{
    CGlobalLock lock;
    return m_Area;
}

void CGMPainter::SetAreaToCentreTile(int zoom)
{
    if (zoom < 0 || zoom > 17)
        return;
    CGlobalLock lock;
    // The centre pixel of the last paint, moved to the asked zoom.
    const int painted = 17 - int(m_PaintedLevel);
    int64_t px = m_CenterX;
    int64_t py = m_CenterY;
    if (zoom < painted) {
        const int shift = std::min(painted - zoom, 31);
        px >>= shift;
        py >>= shift;
    } else {
        // In 32 bits, as the pixel position is kept.
        const int shift = zoom - painted;
        px = shift >= 32 ? 0 : int32_t(uint32_t(uint64_t(px) << shift));
        py = shift >= 32 ? 0 : int32_t(uint32_t(uint64_t(py) << shift));
    }
    const int column = std::max<int64_t>(0, px / 256);
    const int row = std::max<int64_t>(0, py / 256);
    const unsigned level = unsigned(17 - zoom);
    // The east and south edges are those of the last zoom-18 column and row inside the tile
    // (level 255 stands for 2^18 tiles per axis), so the area stays off the neighbours' edges.
    const int64_t subTiles = int64_t(1) << (18 - zoom);
    const double west = TileXToLongitude(column, level);
    const double north = TileYToLatitude(row, level);
    const double east = TileXToLongitude(int((column + 1) * subTiles - 1), 255);
    const double south = TileYToLatitude(int((row + 1) * subTiles - 1), 255);
    m_Area = GeoRect(DegreesToUnits(std::min(west, east)), DegreesToUnits(std::min(north, south)),
                     DegreesToUnits(std::max(west, east)), DegreesToUnits(std::max(north, south)));
    m_bAreaSet = true;
}

// ---------------------------------------------------------------------------------------
// Counting and the commands

namespace {

// The column and row range of the rectangle at each ZoomOne from zoomOne down to the lowest,
// kept to the tiles of the world: a view past its edges or poles adds none (and the poles'
// rows would be a loop without end).
template <typename F>
void ForEachZoomRange(const GeoRect& rect, int zoomOne, bool coarser, F f)
{
    int west, south, east, north;
    CGMPainter::LonLatToTile(GeoPoint(rect.minLon, rect.minLat), zoomOne, west, south);
    CGMPainter::LonLatToTile(GeoPoint(rect.maxLon, rect.maxLat), zoomOne, east, north);
    const int lowest = coarser ? 2 : zoomOne;
    for (int z = zoomOne; z >= lowest; --z) {
        const int last = (1 << (z - 1)) - 1;
        f(z, std::max(west, 0), std::min(east, last), std::max(north, 0), std::min(south, last));
        west /= 2;
        east /= 2;
        north /= 2;
        south /= 2;
    }
}

} // namespace

int64_t CGMPainter::CountAreaTiles(const GeoRect& rect, int zoomOne, bool coarser)
{
    if (zoomOne < 1 || zoomOne > 18)
        return 0;
    int64_t count = 0;
    ForEachZoomRange(rect, zoomOne, coarser, [&](int, int x0, int x1, int y0, int y1) {
        if (x1 >= x0 && y1 >= y0)
            count += int64_t(x1 - x0 + 1) * int64_t(y1 - y0 + 1);
    });
    return count;
}

int CGMPainter::CountTiles(const GeoRect& rect, int zoomOne, int mapType, bool coarser, TileKeySet* missing,
                           int* cachedCount, TileKeySet* cached)
{
    int64_t missingCount = 0;
    int64_t cachedTiles = 0;
    CGMFileHolder::CTileLookupMemo memo;
    if (zoomOne >= 1 && zoomOne <= 18 && mapType >= 0 && mapType <= 255) {
        ForEachZoomRange(rect, zoomOne, coarser, [&](int z, int x0, int x1, int y0, int y1) {
            for (int x = x0; x <= x1; ++x) {
                for (int y = y0; y <= y1; ++y) {
                    const TileKey key(uint8_t(18 - z), uint8_t(mapType), x, y);
                    if (m_FileHolder.IsTileCached(key, &memo)) {
                        ++cachedTiles;
                        if (cached)
                            cached->insert(key);
                    } else {
                        ++missingCount;
                        if (missing)
                            missing->insert(key);
                    }
                }
            }
        });
    }
    if (cachedCount)
        *cachedCount = int(std::min<int64_t>(cachedTiles, INT_MAX));
    return int(std::min<int64_t>(missingCount, INT_MAX));
}

bool CGMPainter::IsAreaTooLarge(const GeoRect& area, int zoomOne, bool coarser)
{
    const int64_t tiles = CountAreaTiles(area, zoomOne, coarser);
    if (tiles <= kMaxAreaTiles)
        return false;
    // Looking up every tile would hold the program for seconds and take memory by the hundred
    // megabytes, for a download that could not end in a day at the worker's pace.
    platform::MessageBox(nullptr,
                         FillCounts(L"The area holds %d segments, more than can be downloaded in a day (%d). "
                                    L"Choose a smaller area or a coarser zoom.",
                                    {tiles, kMaxAreaTiles}),
                         L"Tolmo", platform::MB_OK | platform::MB_ICONWARNING);
    return true;
}

void CGMPainter::DownloadArea(bool coarser)
{
    GeoRect area;
    int zoomOne, mapType;
    {
        CGlobalLock lock;
        if (!m_bAreaSet)
            return;
        area = m_Area;
        zoomOne = m_PaintedZoomOne;
        mapType = m_PaintedMapType;
    }
    if (IsAreaTooLarge(area, zoomOne, coarser))
        return;
    TileKeySet missing;
    int cached = 0;
    const int count = CountTiles(area, zoomOne, mapType, coarser, &missing, &cached, nullptr);
    if (Ask(FillCounts(L"%d new segments to download (%d in cache). Proceed?", {count, cached}))) {
        // The user asks again: tiles left alone after failures get another chance, and a
        // cache given up after a failed write is tried again.
        UnparkAll();
        m_FileHolder.ResumeWriting();
        m_FileHolder.AddToQueue(missing);
    }
}

void CGMPainter::ShowAvailableTiles(CTrackList& tracks)
{
    GeoRect area;
    int zoomOne, mapType;
    {
        CGlobalLock lock;
        area = m_Area;
        zoomOne = m_PaintedZoomOne;
        mapType = m_PaintedMapType;
    }
    if (IsAreaTooLarge(area, zoomOne, false))
        return;
    const std::wstring name =
        Translate(GetTranslationDictionary(), L"Tiles for selected view at Z0=") + std::to_wstring(zoomOne - 1);
    TileKeySet cached;
    CountTiles(area, zoomOne, mapType, false, nullptr, nullptr, &cached);
    CGlobalLock lock;
    CTrack& track = tracks.GetTrack(tracks.AddTrack(name));
    for (const TileKey& key : cached) {
        const unsigned level = key.level;
        const int west = DegreesToUnits(TileXToLongitude(key.x, level));
        const int east = DegreesToUnits(TileXToLongitude(key.x + 1, level));
        const int north = DegreesToUnits(TileYToLatitude(key.y, level));
        const int south = DegreesToUnits(TileYToLatitude(key.y + 1, level));
        for (const GeoPoint& p : {GeoPoint(west, north), GeoPoint(east, north), GeoPoint(east, south),
                                  GeoPoint(west, south), GeoPoint(west, north)})
            track.AddPoint(p, 0, 1.0);
        track.StartNewSegment();
    }
}

void CGMPainter::RefreshTiles(const GeoRect* rect)
{
    TileKeySet old;
    const int count = m_FileHolder.FindOldTiles(GetPaintedMapType(), old, rect);
    if (Ask(FillCounts(L"%d segments to refresh. Proceed?", {count}))) {
        UnparkAll();
        m_FileHolder.ResumeWriting();
        m_FileHolder.AddToQueue(old);
    }
}

void CGMPainter::RefreshInsideView()
{
    const GeoRect view = GetViewRect();
    RefreshTiles(&view);
}

double CGMPainter::SnapScaleToZoom(double scale)
{
    // Anything but a positive number has no zoom to snap to.
    if (!(scale > 0) || !std::isfinite(scale))
        return scale;
    double v = 131072 / scale;
    if (v >= 1) {
        double e = 1;
        while (e < 0.7 * v)
            e *= 2;
        v /= e;
    } else {
        while (v < 0.7)
            v *= 2;
    }
    return v * scale;
}
