#include "raster/GMPainter.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "raster/TileArithmetic.h"
#include "tests/raster/RasterTestSupport.h"
#include "tracks/TrackList.h"

#include <fstream>
#include <set>
#include <thread>

using namespace rastertest;

namespace {

std::vector<unsigned char> Bytes(size_t n, unsigned char seed = 3)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(seed + i * 5);
    return v;
}

std::string ReadPicture(const char* name)
{
    std::ifstream in(Picture(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
        // And so do the pauses after failures.
        painter.SetClock([this] { return tick; });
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
    // Wanted until its request has been answered: a round that could not send it (while a
    // connection is made, say) does not use it up.
    EXPECT_TRUE(painter.GetWantedTile(wanted));
    EXPECT_EQ(painter.GetNextRequestUrl(), first);
    painter.OnRequestFailed(first);
    // Answered: the other tiles of the screen come one after the other without a paint
    // between, while the refused one waits its short pause.
    std::set<std::string> others;
    for (std::string url = painter.GetNextRequestUrl(); !url.empty(); url = painter.GetNextRequestUrl()) {
        EXPECT_NE(url, first);
        EXPECT_TRUE(others.insert(url).second) << url;
        painter.OnRequestFailed(url);
    }
    EXPECT_EQ(others.size(), 3u); // the view's four tiles
    // Nothing queued, every tile in its pause: nothing more to fetch now.
    EXPECT_EQ(painter.GetNextRequestUrl(), "");
    tick += CGMPainter::kTileRetryPauseMs;
    EXPECT_EQ(painter.GetNextRequestUrl(), first);
    tick -= CGMPainter::kTileRetryPauseMs;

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

    // An incomplete list is asked for again, after a pause; meanwhile the tiles come with
    // the built-in prefixes.
    const std::string partial = "[\"http://m/\"]";
    bool gaveUp = false;
    EXPECT_FALSE(painter.OnRequestDone(painter.GetMapVersionListUrl(), partial.data(), partial.size(), &gaveUp));
    EXPECT_TRUE(gaveUp);
    EXPECT_FALSE(painter.IsMapVersionListReceived());
    const std::string builtIn = painter.GetNextRequestUrl();
    EXPECT_EQ(builtIn.rfind("http://khm0.google.com/kh?", 0), 0u) << builtIn;
    tick += CGMPainter::kFirstRetryPauseMs;
    EXPECT_EQ(painter.GetNextRequestUrl(), painter.GetMapVersionListUrl());

    painter.OnRequestDone(painter.GetMapVersionListUrl(), kVersionList, sizeof kVersionList - 1);
    EXPECT_TRUE(painter.IsMapVersionListReceived());
    const std::string sat = painter.GetNextRequestUrl();
    EXPECT_EQ(sat.rfind("http://s0/kh?t=t", 0), 0u) << sat;
    // The screen's tiles answered (if with a refusal): the queue's turn.
    std::string map = sat;
    for (int i = 0; i < 10 && map.rfind("http://s0/", 0) == 0; ++i) {
        painter.OnRequestFailed(map);
        map = painter.GetNextRequestUrl();
    }
    // Every "&hl=ru" is gone from the prefixes.
    EXPECT_EQ(map.rfind("http://m0/vt?a=1&x=3&y=3&zoom=9&hl=", 0), 0u) << map;
    EXPECT_EQ(map.find("hl=ru"), std::string::npos);
    EXPECT_EQ(painter.GetFileHolder().GetRequestUrl(TileKey(9, 2, 3, 3)).rfind("http://m1/vt?&x=3", 0), 0u);
}

// A service that cannot give the list (unreachable, an error page, a cut text) is not asked
// before every Google tile: it is left alone for a pause that doubles up to ten minutes, and
// the tiles go on meanwhile with the prefixes the sources have.
TEST_F(DownloadsTest, AFailingVersionListPausesLongerEachTimeWhileTheTilesGoOn)
{
    std::string host = "service.example.org";
    painter.SetServiceHostSource([&host] { return host; });
    PaintAt(10, 3);
    const std::string html = "<html><body>Internal error</body></html>";
    const std::string cut = "[\"http://m0/\"][\"http://s0/";
    struct Failure {
        const char* name;
        const std::string* body; // null: the request itself failed
        bool timedOut;
    } const failures[] = {
        {"status 500", nullptr, false}, {"an HTML page", &html, false}, {"a cut list", &cut, false},
        {"no answer", nullptr, true},   {"status 500", nullptr, false}, {"an HTML page", &html, false},
        {"a cut list", &cut, false},
    };
    const uint32_t pauses[] = {30000, 60000, 120000, 240000, 480000, 600000, 600000};
    int listRequests = 0;
    for (size_t i = 0; i < std::size(failures); ++i) {
        const Failure& f = failures[i];
        ASSERT_EQ(painter.GetNextRequestUrl(), painter.GetMapVersionListUrl()) << i << " " << f.name;
        ++listRequests;
        if (f.body) {
            bool gaveUp = false;
            EXPECT_FALSE(painter.OnRequestDone(painter.GetMapVersionListUrl(), f.body->data(), f.body->size(),
                                               &gaveUp));
            EXPECT_TRUE(gaveUp) << f.name; // the worker's own back-off need not grow for it
        } else {
            EXPECT_TRUE(painter.OnRequestFailed(painter.GetMapVersionListUrl(), f.timedOut)) << f.name;
        }
        EXPECT_EQ(CGMPainter::RetryPause(int(i) + 1), pauses[i]);
        // Through the pause the wanted tile goes out with the built-in prefixes, and stays
        // wanted until it is answered.
        for (const uint32_t step : {0u, pauses[i] / 2, pauses[i] / 2 - 1}) {
            tick += step;
            const std::string url = painter.GetNextRequestUrl();
            EXPECT_EQ(url.rfind("http://khm", 0), 0u) << f.name << ": " << url;
            EXPECT_TRUE(painter.IsMapVersionListPaused());
        }
        tick += 1;
        EXPECT_FALSE(painter.IsMapVersionListPaused()) << f.name;
    }
    // Seven lists in some 36 minutes: not one before every tile.
    EXPECT_EQ(listRequests, 7);
    EXPECT_FALSE(painter.IsMapVersionListReceived());

    // Another service host is asked at once; so is the same one after a refresh.
    ASSERT_EQ(painter.GetNextRequestUrl(), painter.GetMapVersionListUrl());
    painter.OnRequestFailed(painter.GetMapVersionListUrl());
    EXPECT_NE(painter.GetNextRequestUrl(), painter.GetMapVersionListUrl());
    host = "other.example.org";
    EXPECT_EQ(painter.GetNextRequestUrl(), "http://other.example.org/GoogleMaps.txt");
    painter.OnRequestFailed(painter.GetMapVersionListUrl());
    EXPECT_TRUE(painter.IsMapVersionListPaused());
    painter.RefreshAll();
    EXPECT_FALSE(painter.IsMapVersionListPaused());
    EXPECT_EQ(painter.GetNextRequestUrl(), painter.GetMapVersionListUrl());

    // Google tiles that failed with the built-in prefixes are tried again with the list's.
    TileKey wanted;
    ASSERT_TRUE(painter.GetWantedTile(wanted));
    painter.OnRequestFailed(painter.GetMapVersionListUrl());
    for (int i = 0; i < 100 && !painter.IsParked(wanted); ++i) {
        const std::string url = painter.GetNextRequestUrl();
        if (url.empty()) {
            tick += 4 * CGMPainter::kTileRetryPauseMs; // every tile in its short pause
            continue;
        }
        ASSERT_EQ(url.rfind("http://khm", 0), 0u) << url;
        painter.OnRequestFailed(url);
        PaintAt(10, 3);
    }
    EXPECT_TRUE(painter.IsParked(wanted));
    tick += CGMPainter::kFirstRetryPauseMs;
    painter.OnRequestDone(painter.GetMapVersionListUrl(), kVersionList, sizeof kVersionList - 1);
    EXPECT_TRUE(painter.IsMapVersionListReceived());
    EXPECT_FALSE(painter.IsParked(wanted));
    PaintAt(10, 3);
    EXPECT_EQ(painter.GetNextRequestUrl().rfind("http://s0/kh?", 0), 0u);
}

// A silent tile is tried again after the others of its source; only several different tiles
// silent in a row pause the source, and only until it answers. A server that cannot be reached
// pauses its source without counting against any tile; its next answer ends the pause.
TEST_F(DownloadsTest, SilentAndUnreachableServersPauseTheirSourceNotTheTile)
{
    using Failure = CGMPainter::RequestFailure;
    PaintAt(10, 1);
    TileKey centre;
    ASSERT_TRUE(painter.GetWantedTile(centre));
    const std::string first = painter.GetNextRequestUrl();
    EXPECT_FALSE(painter.OnRequestFailed(first, Failure::TimedOut));
    EXPECT_FALSE(painter.IsSourcePaused(1));
    PaintAt(10, 1);
    // The others of the screen go at once, the silent one after them.
    std::vector<std::string> order;
    for (std::string url = painter.GetNextRequestUrl(); !url.empty() && order.size() < 4;
         url = painter.GetNextRequestUrl()) {
        order.push_back(url);
        if (url == first)
            break;
        painter.OnRequestFailed(url, Failure::TimedOut);
        if (order.size() < size_t(CGMPainter::kTimeoutsBeforePause) - 1) {
            EXPECT_FALSE(painter.IsSourcePaused(1)) << order.size();
        }
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_NE(order.front(), first);
    // Three different tiles silent in a row: the source pauses.
    EXPECT_TRUE(painter.IsSourcePaused(1));
    EXPECT_FALSE(painter.IsSourcePaused(5));
    EXPECT_FALSE(painter.IsParked(centre)); // time-outs are no failures of the tile
    painter.GetFileHolder().AddToQueue({TileKey(6, 5, 1, 1)});
    const std::string live = painter.GetNextRequestUrl();
    EXPECT_NE(live.find(".virtualearth.net/tiles/r"), std::string::npos) << live;
    painter.GetFileHolder().RemoveFromQueue(TileKey(6, 5, 1, 1));
    painter.OnRequestFailed(live, Failure::Answer);
    tick += CGMPainter::kFirstRetryPauseMs - 1;
    EXPECT_TRUE(painter.IsSourcePaused(1));
    tick += 1;
    EXPECT_FALSE(painter.IsSourcePaused(1));
    // An answer of the server, if only with no tile, ends the series.
    const std::string probe = painter.GetNextRequestUrl();
    ASSERT_NE(probe, "");
    EXPECT_FALSE(painter.OnRequestDone(probe, "short", 5));
    EXPECT_FALSE(painter.IsSourcePaused(1));

    // Unreachable: a pause of a second, doubling, and no count against the tiles.
    for (int i = 0; i < 10; ++i) {
        tick += 60000;
        const std::string url = painter.GetNextRequestUrl();
        ASSERT_NE(url, "") << i;
        EXPECT_FALSE(painter.OnRequestFailed(url, Failure::Unreachable));
        EXPECT_TRUE(painter.IsSourcePaused(1));
        EXPECT_EQ(CGMPainter::UnreachablePause(i + 1), std::min(1000u << i, CGMPainter::kLastUnreachablePauseMs));
    }
    EXPECT_FALSE(painter.IsParked(centre));
    tick += 60000;
    const std::string back = painter.GetNextRequestUrl();
    ASSERT_NE(back, "");
    const std::string png = ReadPicture("red.png");
    EXPECT_TRUE(painter.OnRequestDone(back, png.data(), png.size()));
    EXPECT_FALSE(painter.IsSourcePaused(1));
    // The proxy unreachable: every source waits, until an answer comes through it.
    const std::string next = painter.GetNextRequestUrl();
    ASSERT_NE(next, "");
    painter.OnRequestFailed(next, Failure::ProxyUnreachable);
    EXPECT_TRUE(painter.IsSourcePaused(1));
    EXPECT_TRUE(painter.IsSourcePaused(5));
    EXPECT_EQ(painter.GetNextRequestUrl(), "");
    tick += 1000;
    EXPECT_FALSE(painter.IsSourcePaused(5));
    // A refresh ends every pause at once.
    painter.OnRequestFailed(painter.GetNextRequestUrl(), Failure::ProxyUnreachable);
    EXPECT_TRUE(painter.IsSourcePaused(5));
    painter.RefreshAll();
    EXPECT_FALSE(painter.IsSourcePaused(5));
}

// An area's queue of many keys of a source that cannot be reached: they stay queued and are
// passed over, a key of another source goes; while the proxy cannot be reached
// nothing is handed out; once the pauses are over the source's keys come again.
TEST_F(DownloadsTest, APausedSourcesQueuedKeysArePassedOverAndComeBack)
{
    using Failure = CGMPainter::RequestFailure;
    const std::string png = ReadPicture("red.png");
    PaintAt(10, 1);
    for (std::string url = painter.GetNextRequestUrl(); !url.empty(); url = painter.GetNextRequestUrl())
        ASSERT_TRUE(painter.OnRequestDone(url, png.data(), png.size())) << url;
    TileKeySet area;
    for (int i = 0; i < 2000; ++i)
        area.insert(TileKey(4, 1, i % 50, i / 50));
    painter.GetFileHolder().AddToQueue(area);
    const std::string failed = painter.GetNextRequestUrl();
    ASSERT_NE(failed.find("tile.openstreetmap.org/13/"), std::string::npos) << failed;
    painter.OnRequestFailed(failed, Failure::Unreachable);
    ASSERT_TRUE(painter.IsSourcePaused(1));
    painter.GetFileHolder().AddToQueue({TileKey(6, 5, 1, 1)});
    const std::string other = painter.GetNextRequestUrl();
    EXPECT_NE(other.find(".virtualearth.net/tiles/r"), std::string::npos) << other;
    painter.GetFileHolder().RemoveFromQueue(TileKey(6, 5, 1, 1));
    EXPECT_EQ(painter.GetQueueSize(), 2000);

    tick += CGMPainter::kLastUnreachablePauseMs;
    const std::string again = painter.GetNextRequestUrl();
    ASSERT_NE(again.find("tile.openstreetmap.org/13/"), std::string::npos) << again;
    EXPECT_NE(again, failed); // it waits behind the others
    painter.OnRequestFailed(again, Failure::ProxyUnreachable);
    EXPECT_EQ(painter.GetNextRequestUrl(), "");
    tick += CGMPainter::UnreachablePause(1);
    const std::string back = painter.GetNextRequestUrl();
    ASSERT_NE(back.find("tile.openstreetmap.org/13/"), std::string::npos) << back;
    EXPECT_TRUE(painter.OnRequestDone(back, png.data(), png.size()));
    EXPECT_EQ(painter.GetQueueSize(), 1999);
}

// A tile that keeps silent, its source answering for the others: after its second time-out it
// waits a pause of its own, growing, instead of holding the worker for a whole time-out after
// every other request; the source's other tiles go at once meanwhile.
TEST_F(DownloadsTest, ATileThatKeepsSilentWaitsAPauseOfItsOwn)
{
    using Failure = CGMPainter::RequestFailure;
    const std::string png = ReadPicture("red.png");
    PaintAt(10, 1);
    const std::string silent = painter.GetNextRequestUrl();
    ASSERT_NE(silent, "");
    EXPECT_FALSE(painter.OnRequestFailed(silent, Failure::TimedOut));
    // The others of the screen first, then the silent one again, at once.
    std::string url = painter.GetNextRequestUrl();
    for (int i = 0; i < 20 && !url.empty() && url != silent; ++i, url = painter.GetNextRequestUrl())
        EXPECT_TRUE(painter.OnRequestDone(url, png.data(), png.size())) << url;
    ASSERT_EQ(url, silent);
    int x = 1;
    for (const uint32_t pause : {CGMPainter::RetryPause(1), CGMPainter::RetryPause(2)}) {
        EXPECT_FALSE(painter.OnRequestFailed(silent, Failure::TimedOut));
        EXPECT_FALSE(painter.IsSourcePaused(1));
        // Its source's other tiles go on.
        painter.GetFileHolder().AddToQueue({TileKey(6, 1, x++, 1)});
        const std::string queued = painter.GetNextRequestUrl();
        EXPECT_NE(queued, silent);
        EXPECT_TRUE(painter.OnRequestDone(queued, png.data(), png.size())) << queued;
        tick += pause - 1;
        EXPECT_EQ(painter.GetNextRequestUrl(), "");
        tick += 1;
        ASSERT_EQ(painter.GetNextRequestUrl(), silent);
    }
    // Once it answers, it is a tile like the others.
    EXPECT_TRUE(painter.OnRequestDone(silent, png.data(), png.size()));
    EXPECT_EQ(painter.GetNextRequestUrl(), "");
}

// Only the requests really sent are in flight: rounds that sent nothing leave no entry, and
// a reply to a URL that was handed out but never sent is not taken.
TEST_F(DownloadsTest, OnlyRequestsSentAreInFlight)
{
    PaintAt(10, 1);
    const std::string a = painter.GetNextRequestUrl();
    ASSERT_NE(a, "");
    painter.OnRequestSent(a);
    const std::string png = ReadPicture("red.png");
    EXPECT_TRUE(painter.OnRequestDone(a, png.data(), png.size()));
    const std::string b = painter.GetNextRequestUrl();
    const std::string c = painter.GetNextRequestUrl(); // b was never sent
    EXPECT_EQ(b, c);
    painter.OnRequestSent(c);
    EXPECT_TRUE(painter.OnRequestDone(c, png.data(), png.size()));
    EXPECT_FALSE(painter.OnRequestDone(b, png.data(), png.size())); // no longer anything
}

// Only a picture received whole is stored: a JPEG without its end, a GIF without its
// trailer, a PNG without IEND, whatever the decoder makes of them.
TEST_F(DownloadsTest, OnlyWholePicturesAreStored)
{
    const std::string jpeg = ReadPicture("green.jpg");
    ASSERT_GT(jpeg.size(), 200u);
    const std::string png = ReadPicture("red.png");
    const std::string gif = ReadPicture("blue.gif");
    ASSERT_GT(gif.size(), 100u);
    struct Case {
        const char* name;
        std::string body;
        bool stored;
    } const cases[] = {
        {"a whole GIF", gif, true},
        {"a GIF without its trailer", gif.substr(0, gif.size() - 1), false},
        {"a whole JPEG padded with zeros", jpeg + std::string(16, '\0'), true},
        {"a whole JPEG", jpeg, true},
        {"a JPEG cut before its end", jpeg.substr(0, jpeg.size() - 2), false},
        {"a JPEG cut in the middle", jpeg.substr(0, jpeg.size() * 2 / 3), false},
        {"a whole PNG", png, true},
        {"a PNG without IEND", png.substr(0, png.size() - 12), false},
    };
    int column = 100;
    for (const Case& c : cases) {
        const TileKey key(6, 1, column++, 100);
        painter.GetFileHolder().AddToQueue({key});
        tick += 2000;
        const std::string url = painter.GetNextRequestUrl();
        ASSERT_FALSE(url.empty()) << c.name;
        EXPECT_EQ(painter.OnRequestDone(url, c.body.data(), c.body.size()), c.stored) << c.name;
        EXPECT_EQ(painter.GetFileHolder().IsTileCached(key), c.stored) << c.name;
        painter.GetFileHolder().RemoveFromQueue(key);
    }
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
    const std::string tile = ReadPicture("red.png");
    EXPECT_FALSE(painter.OnRequestDone("http://tile.openstreetmap.org/1/0/0.png", tile.data(), tile.size()));
    EXPECT_FALSE(painter.GetFileHolder().IsTileCached(TileKey(16, 1, 0, 0)));

    // A short reply is not stored; the flag is cleared all the same and the next paint
    // wants the tile again.
    painter.GetFileHolder().AddToQueue({wanted});
    EXPECT_FALSE(painter.OnRequestDone(url, tile.data(), 99));
    EXPECT_FALSE(painter.GetFileHolder().IsTileCached(wanted));
    EXPECT_EQ(painter.GetQueueSize(), 1);
    PaintAt(10, 1);
    EXPECT_TRUE(painter.GetWantedTile(wanted));
    tick += CGMPainter::kTileRetryPauseMs; // its short pause after the refusal

    EXPECT_EQ(painter.GetNextRequestUrl(), url);
    EXPECT_TRUE(painter.OnRequestDone(url, tile.data(), tile.size()));
    EXPECT_TRUE(painter.GetFileHolder().IsTileCached(wanted));
    TileKey next;
    EXPECT_FALSE(painter.GetWantedTile(next) && next == wanted);
    EXPECT_EQ(painter.GetQueueSize(), 0);
    // The same reply again: no longer in flight, ignored.
    EXPECT_FALSE(painter.OnRequestDone(url, tile.data(), tile.size()));

    // A new copy of a cached tile replaces its bitmaps.
    const TileKey cached(8, 1, 256, 256);
    EXPECT_EQ(painter.GetCachedBitmapCount(), 1);
    painter.GetFileHolder().AddToQueue({cached});
    // The screen's other missing tiles come first.
    const std::string cachedUrl = painter.GetFileHolder().GetRequestUrl(cached);
    std::string again = painter.GetNextRequestUrl();
    for (int i = 0; i < 5 && again != cachedUrl; ++i) {
        EXPECT_TRUE(painter.OnRequestDone(again, tile.data(), tile.size()));
        again = painter.GetNextRequestUrl();
    }
    ASSERT_EQ(again, cachedUrl);
    const std::string jpeg = ReadPicture("green.jpg");
    EXPECT_TRUE(painter.OnRequestDone(again, jpeg.data(), jpeg.size()));
    EXPECT_EQ(painter.GetCachedBitmapCount(), 0);
}

// Only what the painter can decode reaches the cache: an error page sent with status 200, a
// picture cut short or plain noise would be deleted at the next paint and fetched for ever.
TEST_F(DownloadsTest, ARepliedBodyThatIsNoPictureIsNotStored)
{
    const std::string png = ReadPicture("red.png");
    const std::string html = "<!DOCTYPE html><html><head><title>Service unavailable</title></head><body>"
                             "<p>The tile server is busy. Please try again later.</p></body></html>";
    const auto noise = Bytes(3000);
    struct Case {
        const char* name;
        std::string body;
    } const cases[] = {
        {"an HTML page", html},
        {"a PNG cut in half", png.substr(0, png.size() / 2)},
        {"noise", std::string(noise.begin(), noise.end())},
    };
    int column = 100;
    for (const Case& c : cases) {
        const TileKey key(6, 1, column++, 100);
        painter.GetFileHolder().AddToQueue({key});
        const std::string url = painter.GetNextRequestUrl();
        ASSERT_FALSE(url.empty()) << c.name;
        EXPECT_FALSE(painter.OnRequestDone(url, c.body.data(), c.body.size())) << c.name;
        EXPECT_FALSE(painter.GetFileHolder().IsTileCached(key)) << c.name;
        EXPECT_EQ(painter.GetQueueSize(), 1) << c.name;
        painter.GetFileHolder().RemoveFromQueue(key);
    }
    EXPECT_FALSE(fs::exists(root.path() / "osm"));
}

// A tile that never comes (missing on the server, or a reply too short to be a tile) is asked
// for a few times, then left alone: the next tile of the screen and the next queued key get
// their turn. Downloading an area gives it another chance.
TEST_F(DownloadsTest, ATileThatKeepsFailingIsLeftAloneAndTheNextOneComes)
{
    const std::string png = [] {
        std::ifstream in(Picture("red.png"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    PaintAt(10, 1);
    TileKey centre;
    ASSERT_TRUE(painter.GetWantedTile(centre));
    const std::string url = painter.GetNextRequestUrl();
    for (int i = 1; i <= CGMPainter::kMaxTileFailures; ++i) {
        EXPECT_FALSE(painter.IsParked(centre)) << i;
        // Alternately an error status and a 50-byte reply: both count.
        if (i % 2)
            painter.OnRequestFailed(url);
        else
            EXPECT_FALSE(painter.OnRequestDone(url, png.data(), 50));
        PaintAt(10, 1);
        TileKey next;
        ASSERT_TRUE(painter.GetWantedTile(next));
        if (i < CGMPainter::kMaxTileFailures) {
            EXPECT_EQ(next, centre) << i;
            tick += CGMPainter::kTileRetryPauseMs << (i - 1);
            EXPECT_EQ(painter.GetNextRequestUrl(), url) << i;
        } else {
            EXPECT_NE(next, centre);
        }
    }
    EXPECT_TRUE(painter.IsParked(centre));
    EXPECT_NE(painter.GetNextRequestUrl(), url);

    // A queued key that keeps failing leaves the queue; the one after it comes next.
    const TileKey bad(5, 1, 9, 9), after(5, 1, 8, 8);
    painter.GetFileHolder().AddToQueue({bad, after});
    PutTile(TileKey(8, 1, 256, 256), Picture("red.png"));
    for (int i = 0; i < CGMPainter::kMaxTileFailures; ++i) {
        // The screen's tiles all come meanwhile or are left alone: the queue's turn.
        TileKey wanted;
        tick += 4 * CGMPainter::kTileRetryPauseMs;
        while (painter.GetWantedTile(wanted)) {
            const std::string tile = painter.GetNextRequestUrl();
            painter.OnRequestDone(tile, png.data(), png.size());
        }
        const std::string queued = painter.GetNextRequestUrl();
        EXPECT_EQ(queued, "http://tile.openstreetmap.org/12/9/9.png") << i;
        painter.OnRequestFailed(queued);
    }
    EXPECT_EQ(painter.GetQueueSize(), 1);
    EXPECT_EQ(painter.GetNextRequestUrl(), "http://tile.openstreetmap.org/12/8/8.png");

    // The user asks for the area: the tiles left alone are tried again.
    const GeoRect area = Inside(centre);
    painter.SetAreaCorner(1, GeoPoint(area.minLon, area.maxLat));
    painter.SetAreaCorner(2, GeoPoint(area.maxLon, area.minLat));
    answer = platform::IDYES;
    painter.DownloadArea(false);
    EXPECT_FALSE(painter.IsParked(centre));
    EXPECT_FALSE(painter.IsParked(bad));
}

// A cache that cannot take a tile asks once, says why, and after Cancel nothing more is
// downloaded into it (each download would end in the same question) until the cache folder is
// set again or the user refreshes. The question waits without the lock.
TEST_F(DownloadsTest, ACacheThatCannotBeWrittenIsGivenUpAfterCancel)
{
    std::ifstream in(Picture("red.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const TileKey a(5, 1, 9, 9), b(5, 1, 8, 8);
    // A folder where the tile belongs: the new file cannot take its place.
    fs::create_directories(root.path() / "osm/level=13/x=9/osm-x=9&y=9&zoom=5.png");
    std::vector<std::wstring> boxes;
    bool lockFree = false;
    platform::SetMessageBoxHandler([&](const std::wstring& text, const std::wstring&, unsigned type) {
        if (type != (platform::MB_RETRYCANCEL | platform::MB_ICONERROR))
            return platform::IDYES; // the refresh's question
        boxes.push_back(text);
        // Another thread can take the lock while the user reads.
        std::thread other([&] {
            lockFree = g_GlobalLock.try_lock();
            if (lockFree)
                g_GlobalLock.unlock();
        });
        other.join();
        return platform::IDCANCEL;
    });
    painter.GetFileHolder().AddToQueue({a, b});
    const std::string url = painter.GetNextRequestUrl();
    ASSERT_EQ(url, "http://tile.openstreetmap.org/12/9/9.png");
    EXPECT_FALSE(painter.OnRequestDone(url, png.data(), png.size()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(L"Error writing to file["), std::wstring::npos);
    EXPECT_NE(boxes[0].find(L"\nIs a directory"), std::wstring::npos) << platform::ToUtf8(boxes[0]);
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(painter.GetFileHolder().GetWriteError(), L"Is a directory");

    // Given up: nothing more is handed out, neither queued keys nor the screen's tiles.
    PaintAt(10, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(painter.GetNextRequestUrl(), "");
    EXPECT_EQ(painter.GetQueueSize(), 2);
    EXPECT_EQ(boxes.size(), 1u);

    // The user refreshes: downloading is tried again.
    painter.RefreshAll();
    EXPECT_FALSE(painter.GetFileHolder().IsWritingStopped());
    const std::string again = painter.GetNextRequestUrl();
    EXPECT_NE(again, "");
    EXPECT_TRUE(painter.OnRequestDone(again, png.data(), png.size()));
    EXPECT_EQ(painter.GetFileHolder().WriteTile(a, png.data(), png.size()), CGMFileHolder::WriteAbandoned);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(painter.GetNextRequestUrl(), "");

    // Setting the cache folder (here: the same one again) takes tiles again too.
    painter.SetRoot(W(root.path()), GetAppVersion());
    EXPECT_NE(painter.GetNextRequestUrl(), "");
    platform::SetMessageBoxHandler({});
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

// An area is counted from its corners before any tile is looked up: one that the worker could
// not download in a day is refused with its count, instead of the program freezing while it
// collects millions of tiles (whose number would not even fit an int).
TEST_F(DownloadsTest, AnAreaTooLargeToDownloadInADayIsRefusedWithItsCount)
{
    const int64_t worldAt18 = int64_t(1) << 34;
    const GeoRect world(DegreesToUnits(-180.0), DegreesToUnits(-90.0), DegreesToUnits(179.9999),
                        DegreesToUnits(90.0));
    EXPECT_EQ(CGMPainter::CountAreaTiles(world, 18, false), worldAt18);
    // ZoomOne 18 down to 2: 4^17 + ... + 4^1.
    EXPECT_EQ(CGMPainter::CountAreaTiles(world, 18, true), (worldAt18 * 4 - 4) / 3);
    const TileKey one(8, 2, 300, 200);
    EXPECT_EQ(CGMPainter::CountAreaTiles(Inside(one), 10, true), 9);

    // One degree by one at the finest zoom: about 130 thousand tiles.
    PaintAt(18, 2, GeoPoint(DegreesToUnits(13.5), DegreesToUnits(52.5)));
    painter.SetAreaCorner(1, GeoPoint(DegreesToUnits(13.0), DegreesToUnits(53.0)));
    painter.SetAreaCorner(2, GeoPoint(DegreesToUnits(14.0), DegreesToUnits(52.0)));
    const int64_t tiles = CGMPainter::CountAreaTiles(painter.GetArea(), 18, false);
    ASSERT_GT(tiles, CGMPainter::kMaxAreaTiles);
    painter.DownloadArea(false);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"The area holds " + std::to_wstring(tiles) +
                                L" segments, more than can be downloaded in a day (86400). Choose a smaller area "
                                L"or a coarser zoom.");
    EXPECT_EQ(painter.GetQueueSize(), 0);
    CTrackList tracks;
    painter.ShowAvailableTiles(tracks);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(tracks.GetTrackCount(), 0);

    // Just within the bound, the tiles are looked up and queued.
    painter.SetAreaCorner(2, GeoPoint(DegreesToUnits(13.9), DegreesToUnits(52.6)));
    const int64_t within = CGMPainter::CountAreaTiles(painter.GetArea(), 18, false);
    ASSERT_LE(within, CGMPainter::kMaxAreaTiles);
    ASSERT_GT(within, CGMPainter::kMaxAreaTiles / 2);
    answer = platform::IDYES;
    painter.DownloadArea(false);
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[2], L"" + std::to_wstring(within) + L" new segments to download (0 in cache). Proceed?");
    EXPECT_EQ(painter.GetQueueSize(), within);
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
