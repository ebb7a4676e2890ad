#include "raster/GMPainter.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Paths.h"
#include "platform/image/Image.h"
#include "platform/system/Memory.h"
#include "raster/7zArchiveCache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

int ClampZoomOne(int zoomOne)
{
    return std::clamp(zoomOne, 1, 18);
}

// floor() into an int; the poles give infinities, which saturate.
int FloorToInt(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::floor(v);
    if (v <= double(INT_MIN))
        return INT_MIN;
    if (v >= double(INT_MAX))
        return INT_MAX;
    return int(v);
}

// The Mercator row of a latitude on a grid w pixels wide.
double MercatorRow(int latUnits, double w)
{
    const double s = std::sin(UnitsToDegrees(latUnits) * 0.017453292519943295);
    return w / 2 - (w / (2 * kPi)) * 0.5 * std::log((1 + s) / (1 - s));
}

} // namespace

CGMPainter::CGMPainter() : m_SourceDC(platform::gdi::DeviceContext::CreateMemory()) {}

CGMPainter::~CGMPainter()
{
    ClearBitmapCache();
}

void CGMPainter::SetRoot(const std::wstring& root, const AppVersion& version)
{
    {
        CGlobalLock lock;
        m_TileRoot = root;
    }
    m_FileHolder.SetRoot(root, version);
}

std::wstring CGMPainter::GetRoot() const
{
    CGlobalLock lock;
    return m_TileRoot;
}

void CGMPainter::SetOptionSource(std::function<bool(int)> options)
{
    m_Options = std::move(options);
}

void CGMPainter::SetInternetAllowedSource(std::function<bool()> allowed)
{
    CGlobalLock lock;
    m_InternetAllowed = std::move(allowed);
}

void CGMPainter::SetFreeMemorySource(std::function<uint64_t()> freeMemory)
{
    CGlobalLock lock;
    m_FreeMemory = std::move(freeMemory);
}

bool CGMPainter::Option(int id) const
{
    return m_Options ? m_Options(id) : GetOptions().Get(id);
}

uint64_t CGMPainter::FreeMemory() const
{
    if (m_FreeMemory)
        return m_FreeMemory();
    platform::system::MemoryStatus status;
    // A machine that does not tell leaves the count alone to bound the cache.
    return platform::system::GetMemoryStatus(status) ? status.availablePhysical : UINT64_MAX;
}

// ---------------------------------------------------------------------------------------
// Painting

int CGMPainter::Paint(const CSharedDCPtr& target, const Rect& client, const GeoPoint& center, double scale,
                      int mapType, bool largeFonts, IPainter* overlay)
{
    using platform::gdi::DeviceContext;
    DeviceContext* dc = target.GetDC();
    if (mapType == 0 || !dc)
        return 0;
    // A scale that is no positive number would never settle on a zoom.
    if (!(scale > 0) || !std::isfinite(scale))
        return 0;

    // The finest zoom at which tiles are not shrunk below 70 % (140 % with large fonts). The
    // choice starts from the finest zoom whether downloading is on or not.
    int e = 18;
    double u = std::ldexp(1.0, 18 - e) / scale * 0.5;
    const double threshold = largeFonts ? 1.4 : 0.7;
    while (u < threshold) {
        u *= 2;
        --e;
        // Coarser than the whole world in one tile: nothing to draw.
        if (e < 1)
            return 0;
    }
    if (u >= 16)
        return 0;

    const double worldWidth = 256.0 * std::ldexp(1.0, e - 1);
    const int n = 1 << (e - 1); // tiles per axis
    const uint8_t level = uint8_t(18 - e);
    const int w = client.Width();
    const int h = client.Height();
    int cx = 0, cy = 0;
    LonLatToWorldPixel(center, e, cx, cy);

    // Half the screen in degrees, both at the longitude scale; latitudes past the poles would
    // fold back, so they stop there.
    const double degreesPerPixel = 360.0 / (u * worldWidth);
    const double k = w * degreesPerPixel / 2;
    const double m = h * degreesPerPixel / 2;
    const double lon = UnitsToDegrees(center.lon);
    const double lat = UnitsToDegrees(center.lat);
    {
        CGlobalLock lock;
        m_CenterX = cx;
        m_CenterY = cy;
        m_PaintedLevel = level;
        m_PaintedZoomOne = e;
        m_PaintedMapType = mapType;
        m_ViewRect = GeoRect(DegreesToUnits(lon - k), DegreesToUnits(std::max(lat - m, -90.0)),
                             DegreesToUnits(lon + k), DegreesToUnits(std::min(lat + m, 90.0)));
    }

    // Half the screen in tile pixels, and the first tile.
    const int hw = int(w / u / 2);
    const int hh = int(h / u / 2);
    const int firstX = std::max(0, (cx - hw) / 256);
    const int firstY = std::max(0, (cy - hh) / 256);
    auto edge = [u](int64_t worldPixel, int64_t centre, int half) {
        return int(double(worldPixel - centre) * u) + half;
    };
    const int xc = (client.left + client.right) / 2;
    const int yc = (client.top + client.bottom) / 2;
    // Missing tiles with their distance from the middle; of equal ones the later first.
    std::vector<std::pair<int64_t, TileKey>> missing;
    const Rect src{0, 0, 256, 256};
    for (int tx = firstX;; ++tx) {
        const int left = edge(256 * int64_t(tx), cx, w / 2);
        if (left >= w)
            break;
        const int right = edge(256 * int64_t(tx) + 256, cx, w / 2);
        // Beyond the world's edge there are no tiles to draw or to fetch.
        if (tx >= n)
            break;
        for (int ty = firstY;; ++ty) {
            const int top = edge(256 * int64_t(ty), cy, h / 2);
            if (top >= h || ty >= n)
                break;
            const int bottom = edge(256 * int64_t(ty) + 256, cy, h / 2);
            const Rect dst{left + client.left, top + client.top, right + client.left, bottom + client.top};
            const TileKey key(level, uint8_t(mapType), tx, ty);
            if (DrawTile(*dc, src, dst, key) != 1 || IsParked(key))
                continue;
            Rect visible;
            if (!IntersectRect(visible, dst, client))
                continue;
            const int64_t dy = yc - (dst.top + dst.bottom) / 2;
            const int64_t dx = xc - (dst.left + dst.right) / 2;
            missing.emplace_back(dy * dy + dx * dx, key);
        }
    }
    if (!missing.empty()) {
        std::reverse(missing.begin(), missing.end());
        std::stable_sort(missing.begin(), missing.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The online worker may have stored or given up a tile since it was drawn as missing:
        // asking for it again would fetch it twice. (Looked at without the lock; the worker
        // renames a tile into place before it says so under the lock.)
        const TileKey* chosen = nullptr;
        for (const auto& [distance, key] : missing)
            if (!IsParked(key) && !m_FileHolder.IsTileCached(key)) {
                chosen = &key;
                break;
            }
        {
            CGlobalLock lock;
            m_ScreenTiles.clear();
            // The worker may have given the chosen tile up since it was looked at.
            if (chosen && IsParked(*chosen))
                chosen = nullptr;
            DropParkedWantedTile();
            if (chosen) {
                m_WantedTile = *chosen;
                m_bWantedPending = true;
                // It and the others in turn; the worker looks again whether each is there.
                for (const auto& [distance, key] : missing)
                    m_ScreenTiles.push_back(key);
            } else {
                for (const auto& [distance, key] : missing)
                    if (key == m_WantedTile)
                        m_bWantedPending = false;
            }
        }
        // Nothing else would wake the worker before its next look, a second later at most:
        // tile after tile, the screen would fill at one a second, whatever the server's pace.
        // (Only when the worker could fetch it: downloading on, a cache to put it in.)
        std::function<void()> wake;
        if (chosen && Option(optDownloadGoogleMaps) && !m_FileHolder.IsWritingStopped()) {
            CGlobalLock lock;
            if (!m_TileRoot.empty())
                wake = m_Wake;
        }
        if (wake)
            wake();
    } else {
        CGlobalLock lock;
        m_ScreenTiles.clear();
        DropParkedWantedTile();
    }

    GeoRect area;
    bool areaSet;
    {
        CGlobalLock lock;
        area = m_Area;
        areaSet = m_bAreaSet;
    }
    if (areaSet && overlay) {
        overlay->StartPolyline(255, nullptr);
        overlay->AddPoint(GeoPoint(area.minLon, area.minLat));
        overlay->AddPoint(GeoPoint(area.minLon, area.maxLat));
        overlay->AddPoint(GeoPoint(area.maxLon, area.maxLat));
        overlay->AddPoint(GeoPoint(area.maxLon, area.minLat));
        overlay->AddPoint(GeoPoint(area.minLon, area.minLat));
        overlay->FinishObject();
    }
    return 0;
}

int CGMPainter::DrawTile(platform::gdi::DeviceContext& dc, const Rect& src, const Rect& dst, const TileKey& key)
{
    using platform::gdi::Rop;
    using platform::gdi::StretchMode;
    const Rop rop = Option(optInvertSatelliteImages) && m_FileHolder.IsSatellite(key.type) ? Rop::SrcInvert
                                                                                          : Rop::SrcCopy;
    int w = dst.Width();
    int h = dst.Height();
    if (w <= 0 || h <= 0)
        return 0;
    int64_t bytes = 4 * int64_t(w) * h;
    if (bytes > kMaxScaledBitmapBytes) {
        w = h = 256;
        bytes = 4 * 256 * 256;
    }

    const TileBitmapKey bitmapKey{key, w, h};
    std::unique_lock<CProcessLock> lock(g_GlobalLock);
    auto it = m_Bitmaps.find(bitmapKey);
    if (it == m_Bitmaps.end()) {
        // Finding, extracting and decoding the tile happen without the lock: the GPS thread
        // and the online worker need not wait for the card or for an archive's solid block. A
        // tile is written by a rename, so its file is never seen half-written.
        const uint64_t generation = m_ForgetCount;
        lock.unlock();
        std::wstring path;
        int item = -1;
        BitmapPtr bitmap;
        bool found = m_FileHolder.FindTile(key, path, item);
        if (found) {
            bool unextractable = false;
            bitmap = LoadTileImage(path, item, &unextractable);
            // An archive item that cannot be unpacked counts as missing, to be downloaded.
            found = !unextractable;
        }
        if (!found) {
            lock.lock();
            // A tile left alone after failures is not asked for again: the next one is.
            if (!IsParked(key)) {
                m_WantedTile = key;
                m_bWantedPending = true;
            }
            return 1;
        }
        if (!bitmap) {
            // A broken file would stay blank for ever: it goes, so that it is fetched again.
            if (item == -1 && Option(optDownloadGoogleMaps) && m_InternetAllowed && m_InternetAllowed()) {
                std::error_code ec;
                std::filesystem::remove(std::filesystem::path(platform::ToUtf8(path)), ec);
            }
            return 0;
        }
        if (bitmap->Width() != w || bitmap->Height() != h) {
            BitmapPtr scaled = platform::gdi::Bitmap::Create(w, h);
            if (!scaled)
                return 0;
            auto scaledDC = platform::gdi::DeviceContext::CreateMemory();
            auto sourceDC = platform::gdi::DeviceContext::CreateMemory();
            scaledDC->SelectBitmap(scaled);
            scaledDC->SetStretchMode(StretchMode::ColorOnColor);
            sourceDC->SelectBitmap(bitmap);
            scaledDC->StretchBlt(0, 0, w, h, sourceDC.get(), 0, 0, bitmap->Width(), bitmap->Height(), Rop::SrcCopy);
            sourceDC->SelectBitmap(nullptr);
            scaledDC->SelectBitmap(nullptr);
            bitmap = std::move(scaled);
        }
        lock.lock();
        it = m_Bitmaps.find(bitmapKey);
        if (it == m_Bitmaps.end()) {
            while (!m_Recency.empty() &&
                   (FreeMemory() < uint64_t(bytes) + kMemoryReserve || int(m_Bitmaps.size()) > m_Capacity))
                EvictLeastRecent();
            m_Recency.push_back(bitmapKey);
            it = m_Bitmaps.emplace(bitmapKey, CachedBitmap{std::move(bitmap), std::prev(m_Recency.end())}).first;
        }
        // A new copy stored while this one was decoded: drawn this once, not kept.
        if (m_ForgetCount != generation) {
            BitmapPtr once = it->second.bitmap;
            EraseCached(it);
            DrawBitmap(dc, once, src, dst, w, h, rop);
            return 0;
        }
    } else {
        m_Recency.splice(m_Recency.end(), m_Recency, it->second.recency);
    }
    DrawBitmap(dc, it->second.bitmap, src, dst, w, h, rop);
    return 0;
}

void CGMPainter::DrawBitmap(platform::gdi::DeviceContext& dc, const BitmapPtr& bitmap, const Rect& src,
                            const Rect& dst, int w, int h, platform::gdi::Rop rop)
{
    using platform::gdi::StretchMode;
    m_SourceDC->SelectBitmap(bitmap);
    if (dst.Width() == w && dst.Height() == h) {
        dc.BitBlt(dst.left, dst.top, w, h, m_SourceDC.get(), src.left, src.top, rop);
    } else {
        const StretchMode old = dc.SetStretchMode(StretchMode::Halftone);
        dc.StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), m_SourceDC.get(), src.left, src.top,
                      src.Width(), src.Height(), rop);
        dc.SetStretchMode(old);
    }
    m_SourceDC->SelectBitmap(nullptr);
}

CGMPainter::BitmapPtr CGMPainter::LoadTileImage(const std::wstring& path, int archiveItem, bool* unextractable)
{
    if (unextractable)
        *unextractable = false;
    if (archiveItem == -1)
        return platform::image::LoadImageFile(path);
    const std::shared_ptr<C7zArchive> archive = g_7zArchiveCache.Share(path);
    if (!archive->IsOpen())
        return nullptr;
    const uint64_t size = archive->GetFileSize(archiveItem);
    if (size == 0 || size > platform::image::kMaxImageBytes)
        return nullptr;
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!archive->Extract(archiveItem, buffer.data(), buffer.size())) {
        if (unextractable)
            *unextractable = true;
        // Said once per archive: its tiles are downloaded into plain files instead.
        std::wstring reason;
        if (archive->TakeExtractionFailure(reason) && m_Report) {
            std::wstring text = Translate(GetTranslationDictionary(),
                                          L"Tiles of this archive cannot be extracted and are downloaded again:");
            text += L" " + path;
            if (!reason.empty())
                text += L" (" + reason + L")";
            m_Report(text);
        }
        return nullptr;
    }
    return platform::image::LoadImageFromBuffer(buffer.data(), buffer.size());
}

void CGMPainter::SetReportSource(std::function<void(const std::wstring&)> report)
{
    CGlobalLock lock;
    m_Report = std::move(report);
}

void CGMPainter::SetLowMemory(bool on)
{
    CGlobalLock lock;
    if (on == m_bLowMemory)
        return;
    m_bLowMemory = on;
    m_Capacity = on ? kLowMemoryCapacity : kCapacity;
    while (int(m_Bitmaps.size()) > m_Capacity && !m_Recency.empty())
        EvictLeastRecent();
}

void CGMPainter::EraseCached(std::map<TileBitmapKey, CachedBitmap>::iterator it)
{
    m_Recency.erase(it->second.recency);
    m_Bitmaps.erase(it);
}

void CGMPainter::EvictLeastRecent()
{
    CGlobalLock lock;
    if (m_Recency.empty())
        return;
    auto it = m_Bitmaps.find(m_Recency.front());
    if (it != m_Bitmaps.end())
        EraseCached(it);
    else
        m_Recency.pop_front();
}

void CGMPainter::ForgetTile(const TileKey& key)
{
    CGlobalLock lock;
    ++m_ForgetCount;
    // The bitmaps of one tile lie together: the map is ordered by the tile first.
    auto it = m_Bitmaps.lower_bound(TileBitmapKey{key, INT32_MIN, INT32_MIN});
    while (it != m_Bitmaps.end() && it->first.key == key)
        EraseCached(it++);
}

void CGMPainter::ClearBitmapCache()
{
    CGlobalLock lock;
    m_Recency.clear();
    m_Bitmaps.clear();
}

bool CGMPainter::IntersectRect(Rect& out, const Rect& a, const Rect& b)
{
    if (a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top)
        return false;
    out = Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    return true;
}

int CGMPainter::GetCachedBitmapCount() const
{
    CGlobalLock lock;
    return int(m_Bitmaps.size());
}

GeoRect CGMPainter::GetViewRect() const
{
    CGlobalLock lock;
    return m_ViewRect;
}

int CGMPainter::GetPaintedZoomOne() const
{
    CGlobalLock lock;
    return m_PaintedZoomOne;
}

int CGMPainter::GetPaintedMapType() const
{
    CGlobalLock lock;
    return m_PaintedMapType;
}

int CGMPainter::GetPaintedLevel() const
{
    CGlobalLock lock;
    return m_PaintedLevel;
}

void CGMPainter::GetCenterPixel(int& x, int& y) const
{
    CGlobalLock lock;
    x = m_CenterX;
    y = m_CenterY;
}

bool CGMPainter::GetWantedTile(TileKey& key) const
{
    CGlobalLock lock;
    key = m_WantedTile;
    if (m_bWantedPending)
        return true;
    // The next of the screen's missing tiles, once the nearest has been answered.
    for (const TileKey& next : m_ScreenTiles)
        if (!IsParked(next)) {
            key = next;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------
// Projection

void CGMPainter::LonLatToTile(const GeoPoint& point, int zoomOne, int& x, int& y)
{
    const int z = ClampZoomOne(zoomOne);
    const int64_t n = int64_t(1) << (z - 1);
    // The world is 2^30 units wide from -2^29 (180 degrees west). Rounding down, not toward
    // zero: a point west of the meridian lies in the column west of the one truncation gives.
    x = int((int64_t(point.lon) + (int64_t(1) << 29)) >> (31 - z));
    const int p = FloorToInt(MercatorRow(point.lat, 256.0 * double(n)));
    // Likewise a pixel row north of the map belongs to a negative row.
    y = int(std::floor(p / 256.0));
}

void CGMPainter::LonLatToWorldPixel(const GeoPoint& point, int zoomOne, int& px, int& py)
{
    const int z = ClampZoomOne(zoomOne);
    const double w = 256.0 * std::ldexp(1.0, z - 1);
    px = FloorToInt(UnitsToDegrees(point.lon) * w / 360 + w / 2);
    py = FloorToInt(MercatorRow(point.lat, w));
}
