#include "raster/GMPainter.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "raster/TileArithmetic.h"
#include "tests/raster/RasterTestSupport.h"
#include "tracks/TrackList.h"

#include <fstream>

using namespace rastertest;

namespace {

std::vector<unsigned char> Bytes(size_t n, unsigned char seed = 3)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(seed + i * 5);
    return v;
}

// The rectangle just inside one tile.
GeoRect Inside(const TileKey& k)
{
    const unsigned level = k.level;
    return GeoRect(DegreesToUnits(TileXToLongitude(k.x, level)) + 10,
                   DegreesToUnits(TileYToLatitude(k.y + 1, level)) + 10,
                   DegreesToUnits(TileXToLongitude(k.x + 1, level)) - 10,
                   DegreesToUnits(TileYToLatitude(k.y, level)) - 10);
}

const char kVersionList[] = "[\"http://m0/vt?a=1&hl=ru&\",\"http://m1/vt?&hl=ru&hl=ru&\"]"
                            "[\"http://s0/kh?\"][\"x\"][\"http://t0/vt?\"]";

class DownloadsTest : public PainterTest {
protected:
    void SetUp() override
    {
        PainterTest::SetUp();
        // The queue's pacing runs on a clock of the test's own.
        painter.GetFileHolder().SetClock([this] { return tick; }, [this](uint32_t ms) { tick += ms; });
    }
    // Paints once so that the painter knows a zoom, a map type and a view.
    void PaintAt(int zoomOne, int mapType, const GeoPoint& centre = GeoPoint(0, 0))
    {
        Target target(256, 256);
        painter.Paint(target.dc, {0, 0, 256, 256}, centre, std::ldexp(1.0, 17 - zoomOne), mapType, false, nullptr);
        ASSERT_EQ(painter.GetPaintedZoomOne(), zoomOne);
    }
    uint32_t tick = 100000;
};

} // namespace

TEST_F(DownloadsTest, TheWantedTileGoesFirstThenTheQueue)
{
    PaintAt(10, 1);
    TileKey wanted;
    ASSERT_TRUE(painter.GetWantedTile(wanted));
    EXPECT_EQ(wanted.level, 8);
    const std::string first = painter.GetNextRequestUrl();
    EXPECT_EQ(first, "http://tile.openstreetmap.org/9/" + std::to_string(wanted.x) + "/" +
                         std::to_string(wanted.y) + ".png");
    EXPECT_FALSE(painter.GetWantedTile(wanted));
    // Nothing queued: nothing more to fetch.
    EXPECT_EQ(painter.GetNextRequestUrl(), "");

    painter.GetFileHolder().AddToQueue({TileKey(5, 1, 1, 1), TileKey(6, 1, 2, 2)});
    EXPECT_EQ(painter.GetNextRequestUrl(), "http://tile.openstreetmap.org/11/2/2.png");
    // Still queued until its tile is stored: handed out again a second later.
    const uint32_t before = tick;
    EXPECT_EQ(painter.GetNextRequestUrl(), "http://tile.openstreetmap.org/11/2/2.png");
    EXPECT_GE(tick - before, 1000u);

    // Off, or without a cache root, nothing is fetched.
    options[optDownloadGoogleMaps] = false;
    EXPECT_EQ(painter.GetNextRequestUrl(), "");
    options[optDownloadGoogleMaps] = true;
    CGMPainter rootless;
    rootless.SetOptionSource([](int) { return true; });
    rootless.GetFileHolder().AddToQueue({TileKey(5, 1, 1, 1)});
    EXPECT_EQ(rootless.GetNextRequestUrl(), "");
}

TEST_F(DownloadsTest, GoogleTilesWaitForTheMapServiceVersionList)
{
    // The list comes from the program's own service, whose host is a setting.
    EXPECT_EQ(painter.GetMapVersionListUrl(), "http://tolmo.invalid/GoogleMaps.txt");
    painter.SetServiceHostSource([] { return std::string("service.example.org"); });
    EXPECT_EQ(painter.GetMapVersionListUrl(), "http://service.example.org/GoogleMaps.txt");
    PaintAt(10, 3);
    painter.GetFileHolder().AddToQueue({TileKey(9, 2, 3, 3)});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(painter.GetNextRequestUrl(), painter.GetMapVersionListUrl());
    TileKey wanted;
    EXPECT_TRUE(painter.GetWantedTile(wanted)); // not consumed
    EXPECT_EQ(painter.GetQueueSize(), 1);

    // An incomplete list is asked for again.
    const std::string partial = "[\"http://m/\"]";
    painter.OnRequestDone(painter.GetMapVersionListUrl(), partial.data(), partial.size());
    EXPECT_FALSE(painter.IsMapVersionListReceived());
    EXPECT_EQ(painter.GetNextRequestUrl(), painter.GetMapVersionListUrl());

    painter.OnRequestDone(painter.GetMapVersionListUrl(), kVersionList, sizeof kVersionList - 1);
    EXPECT_TRUE(painter.IsMapVersionListReceived());
    const std::string sat = painter.GetNextRequestUrl();
    EXPECT_EQ(sat.rfind("http://s0/kh?t=t", 0), 0u) << sat;
    // Every "&hl=ru" is gone from the prefixes.
    const std::string map = painter.GetNextRequestUrl();
    EXPECT_EQ(map.rfind("http://m0/vt?a=1&x=3&y=3&zoom=9&hl=", 0), 0u) << map;
    EXPECT_EQ(map.find("hl=ru"), std::string::npos);
    EXPECT_EQ(painter.GetFileHolder().GetRequestUrl(TileKey(9, 2, 3, 3)).rfind("http://m1/vt?&x=3", 0), 0u);
}

TEST_F(DownloadsTest, AReplyIsStoredAndTheTileDrawnAnew)
{
    PutTile(TileKey(8, 1, 256, 256), Picture("red.png"));
    PaintAt(10, 1);
    TileKey wanted;
    ASSERT_TRUE(painter.GetWantedTile(wanted));
    const std::string url = painter.GetNextRequestUrl();
    ASSERT_FALSE(url.empty());

    // A reply for a URL nobody asked for is dropped.
    const auto tile = Bytes(300);
    painter.OnRequestDone("http://tile.openstreetmap.org/1/0/0.png", tile.data(), tile.size());
    EXPECT_FALSE(painter.GetFileHolder().IsTileCached(TileKey(16, 1, 0, 0)));

    // A short reply is not stored; the flag is cleared all the same and the next paint
    // wants the tile again.
    painter.GetFileHolder().AddToQueue({wanted});
    painter.OnRequestDone(url, tile.data(), 99);
    EXPECT_FALSE(painter.GetFileHolder().IsTileCached(wanted));
    EXPECT_FALSE(painter.GetWantedTile(wanted));
    EXPECT_EQ(painter.GetQueueSize(), 1);
    PaintAt(10, 1);
    EXPECT_TRUE(painter.GetWantedTile(wanted));

    EXPECT_EQ(painter.GetNextRequestUrl(), url);
    painter.OnRequestDone(url, tile.data(), tile.size());
    EXPECT_TRUE(painter.GetFileHolder().IsTileCached(wanted));
    EXPECT_FALSE(painter.GetWantedTile(wanted));
    EXPECT_EQ(painter.GetQueueSize(), 0);
    // The same reply again: no longer in flight, ignored.
    painter.OnRequestDone(url, tile.data(), 150);

    // A new copy of a cached tile replaces its bitmaps.
    const TileKey cached(8, 1, 256, 256);
    EXPECT_EQ(painter.GetCachedBitmapCount(), 1);
    painter.GetFileHolder().AddToQueue({cached});
    const std::string again = painter.GetNextRequestUrl();
    std::ifstream in(Picture("green.jpg"), std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    painter.OnRequestDone(again, jpeg.data(), jpeg.size());
    EXPECT_EQ(painter.GetCachedBitmapCount(), 0);
}

TEST_F(DownloadsTest, AKeyNoSourceCanFetchDoesNotBlockTheQueue)
{
    painter.GetFileHolder().AddToQueue({TileKey(9, 0, 1, 1), TileKey(3, 1, 4, 4)});
    EXPECT_EQ(painter.GetNextRequestUrl(), "");
    EXPECT_EQ(painter.GetQueueSize(), 1);
    EXPECT_EQ(painter.GetNextRequestUrl(), "http://tile.openstreetmap.org/14/4/4.png");
}

TEST_F(DownloadsTest, TilesOfAnAreaAreCountedDownToZoomTwo)
{
    const TileKey tile(8, 2, 300, 200);
    const GeoRect area = Inside(tile);
    int cached = -1;
    TileKeySet missing;
    EXPECT_EQ(painter.CountTiles(area, 10, 2, false, &missing, &cached, nullptr), 1);
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(*missing.begin(), tile);
    missing.clear();
    EXPECT_EQ(painter.CountTiles(area, 10, 2, true, &missing, &cached, nullptr), 9);
    EXPECT_EQ(missing.count(TileKey(16, 2, 1, 0)), 1u); // ZoomOne 2 contains it
    EXPECT_EQ(missing.count(TileKey(17, 2, 0, 0)), 0u); // the whole world never counts

    PutTile(TileKey(9, 2, 150, 100), Picture("red.png"));
    TileKeySet found;
    EXPECT_EQ(painter.CountTiles(area, 10, 2, true, nullptr, &cached, &found), 8);
    EXPECT_EQ(cached, 1);
    EXPECT_EQ(*found.begin(), TileKey(9, 2, 150, 100));

    // Corners the wrong way round hold no tile.
    const int ten = DegreesToUnits(10.0);
    EXPECT_EQ(painter.CountTiles(GeoRect(ten, ten, -ten, -ten), 10, 2, true, nullptr, nullptr, nullptr), 0);
    // The whole world, poles and all, is just the tiles of the world.
    const GeoRect world(DegreesToUnits(-180.0), DegreesToUnits(-90.0), DegreesToUnits(179.99),
                        DegreesToUnits(90.0));
    EXPECT_EQ(painter.CountTiles(world, 3, 2, false, nullptr, nullptr, nullptr), 16);
    // A narrow strip from pole to pole: one column, every row.
    EXPECT_EQ(painter.CountTiles(GeoRect(10, DegreesToUnits(-90.0), 20, DegreesToUnits(90.0)), 5, 2, false, nullptr,
                                 nullptr, nullptr),
              16);
}

TEST_F(DownloadsTest, DownloadingTheAreaAsksAndQueuesTheMissingTiles)
{
    PaintAt(10, 2);
    painter.DownloadArea(false); // no area: no question
    EXPECT_TRUE(questions.empty());

    const TileKey tile(8, 2, 300, 200);
    const GeoRect area = Inside(tile);
    painter.SetAreaCorner(1, GeoPoint(area.minLon, area.maxLat));
    painter.SetAreaCorner(2, GeoPoint(area.maxLon, area.minLat));
    ASSERT_TRUE(painter.IsAreaSet());
    PutTile(TileKey(10, 2, 75, 50), Picture("red.png"));
    answer = platform::IDNO;
    painter.DownloadArea(true);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"8 new segments to download (1 in cache). Proceed?");
    EXPECT_EQ(painter.GetQueueSize(), 0);
    answer = platform::IDYES;
    painter.DownloadArea(true);
    EXPECT_EQ(painter.GetQueueSize(), 8);

    painter.ClearArea();
    painter.DownloadArea(false);
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(DownloadsTest, RefreshQueuesTheOldTilesAfterAsking)
{
    painter.GetFileHolder().SetOldTileDays(0);
    PutTile(TileKey(8, 2, 256, 256), Picture("red.png"));
    PutTile(TileKey(8, 2, 10, 10), Picture("red.png"));
    PaintAt(10, 2);
    painter.RefreshInsideView();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"1 segments to refresh. Proceed?");
    EXPECT_EQ(painter.GetQueueSize(), 1);
    painter.RefreshAll();
    EXPECT_EQ(questions[1], L"2 segments to refresh. Proceed?");
    EXPECT_EQ(painter.GetQueueSize(), 2);
}

TEST_F(DownloadsTest, TheCachedTilesOfTheAreaBecomeATrackOfSquares)
{
    PaintAt(10, 2);
    const GeoRect area = Inside(TileKey(8, 2, 300, 200));
    painter.SetAreaCorner(1, GeoPoint(area.minLon - 300000, area.maxLat));
    painter.SetAreaCorner(2, GeoPoint(area.maxLon, area.minLat));
    PutTile(TileKey(8, 2, 300, 200), Picture("red.png"));
    PutTile(TileKey(8, 2, 299, 200), Picture("red.png"));
    CTrackList tracks;
    painter.ShowAvailableTiles(tracks);
    CGlobalLock lock;
    ASSERT_EQ(tracks.GetTrackCount(), 1);
    const CTrack& track = tracks.GetTrack(0);
    EXPECT_EQ(track.GetName(), L"Tiles for selected view at Z0=9");
    ASSERT_EQ(track.GetSegments().size(), 2u);
    const auto& square = track.GetSegments().front();
    ASSERT_EQ(square.size(), 5u);
    EXPECT_EQ(square.front().pt, square.back().pt);
    EXPECT_EQ(square.front().pt.lon, DegreesToUnits(TileXToLongitude(299, 8)));
    EXPECT_EQ(square.front().pt.lat, DegreesToUnits(TileYToLatitude(200, 8)));
}

TEST_F(DownloadsTest, TheAreaOfTheCentreTileStaysInsideIt)
{
    const GeoPoint centre(DegreesToUnits(13.4), DegreesToUnits(52.5));
    PaintAt(13, 2, centre); // zoom 12
    int cx, cy;
    painter.GetCenterPixel(cx, cy);
    painter.SetAreaToCentreTile(8);
    const GeoRect area = painter.GetArea();
    const int column = (cx >> 4) / 256, row = (cy >> 4) / 256;
    EXPECT_EQ(area.minLon, DegreesToUnits(TileXToLongitude(column, 9)));
    EXPECT_EQ(area.maxLat, DegreesToUnits(TileYToLatitude(row, 9)));
    EXPECT_LT(area.maxLon, DegreesToUnits(TileXToLongitude(column + 1, 9)));
    EXPECT_GT(area.minLat, DegreesToUnits(TileYToLatitude(row + 1, 9)));
    EXPECT_TRUE(area.Contains(centre));
    // Counted at zoom 8 it is that one tile.
    EXPECT_EQ(painter.CountTiles(area, 9, 2, false, nullptr, nullptr, nullptr), 1);

    // A finer zoom than the painted one.
    painter.SetAreaToCentreTile(14);
    EXPECT_TRUE(painter.GetArea().Contains(centre));
    EXPECT_EQ(painter.CountTiles(painter.GetArea(), 15, 2, false, nullptr, nullptr, nullptr), 1);
}

TEST(GMPainterSnap, ScalesSnapToTheUnscaledZooms)
{
    struct Case {
        double scale, snapped;
    } cases[] = {{131072, 131072}, {100000, 131072}, {60000, 65536}, {200000, 262144},
                 {1, 1}, {0.6, 0.5}, {3e6, 4194304}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CGMPainter::SnapScaleToZoom(c.scale), c.snapped) << c.scale;
    EXPECT_EQ(CGMPainter::SnapScaleToZoom(0), 0);
    EXPECT_EQ(CGMPainter::SnapScaleToZoom(-3), -3);
}
