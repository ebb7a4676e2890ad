/*
 * Checks what the painter draws and keeps: the zoom it picks, how tiles are loaded and scaled, the
 * bitmap cache, tiles that are missing or broken, and the outline of the download area. Most tests
 * put a picture in the tile cache, draw it into an off-screen Target and read single pixels; the
 * blue corner and red body of red.png show position and scale at once. Paint chooses zoom and
 * tiles itself, while DrawTile takes one key and explicit rectangles. Both leave cached bitmaps
 * and a wanted tile behind in the painter, so the order of draws within a test matters. The first
 * number of a TileKey is 18 minus ZoomOne.
 */
#include "raster/GMPainter.h"

#include "foundation/GlobalLock.h"
#include "platform/image/Image.h"
#include "tests/raster/RasterTestSupport.h"
#include "tests/support/RunTool.h"

#include <cstdlib>
#include <fstream>
#include <thread>

using namespace rastertest;
using platform::gdi::Rgb;

namespace {

// The view of the tests: the centre at 0/0, where the world pixel of the centre is the
// corner of four tiles at every zoom.
const GeoPoint kCentre(0, 0);

// The scale at which ZoomOne e draws tiles unscaled (large fonts off).
double UnscaledAt(int e) { return std::ldexp(1.0, 17 - e); }

// Compares channel by channel with a margin, because a JPEG does not give back the exact colours
// it was made from. Lossless tiles drawn at their own size are compared exactly instead.
bool IsNear(platform::gdi::Color c, platform::gdi::Color want, int tolerance = 40)
{
    using platform::gdi::RedOf, platform::gdi::GreenOf, platform::gdi::BlueOf;
    // The channels become int before the subtraction, so that a darker channel gives a negative
    // difference for abs and cannot wrap round as an unsigned value.
    return std::abs(int(RedOf(c)) - int(RedOf(want))) <= tolerance &&
           std::abs(int(GreenOf(c)) - int(GreenOf(want))) <= tolerance &&
           std::abs(int(BlueOf(c)) - int(BlueOf(want))) <= tolerance;
}

// White doubles as the colour of an untouched Target, so a white pixel means that nothing was
// drawn there.
const platform::gdi::Color kRed = Rgb(255, 0, 0), kBlue = Rgb(0, 0, 255), kWhite = Rgb(255, 255, 255);

} // namespace

TEST_F(PainterTest, TheZoomWhoseTilesComeClosestToTheScreenIsDrawnUnscaled)
{
    Target target(512, 512);
    // At ZoomOne 10 the world is 512 tiles wide, so column and row 256 begin exactly at the
    // centre. On the 512-pixel screen this tile fills pixels 256 to 511 each way.
    PutTile(TileKey(8, 2, 256, 256), Picture("red.png"));
    EXPECT_EQ(painter.Paint(target.dc, {0, 0, 512, 512}, kCentre, UnscaledAt(10), 2, false, nullptr), 0);
    EXPECT_EQ(painter.GetPaintedZoomOne(), 10);
    EXPECT_EQ(painter.GetPaintedLevel(), 8);
    // The tile south-east of the centre, at its own size: its blue corner is 64 pixels wide.
    EXPECT_EQ(target.Pixel(256, 256), kBlue);
    EXPECT_EQ(target.Pixel(319, 319), kBlue);
    EXPECT_EQ(target.Pixel(320, 320), kRed);
    EXPECT_EQ(target.Pixel(511, 511), kRed);
    EXPECT_EQ(target.Pixel(100, 100), kWhite); // missing: the background shows
    EXPECT_EQ(painter.GetCachedBitmapCount(), 1);
    int cx = 0, cy = 0;
    painter.GetCenterPixel(cx, cy);
    // The centre is given in world pixels of the painted zoom: 256 tiles of 256 pixels are 65536.
    EXPECT_EQ(cx, 65536);
    EXPECT_EQ(cy, 65536);

    // The three missing tiles lie equally far from the middle: the one drawn last (further
    // right; in the same column lower) is wanted.
    TileKey wanted;
    EXPECT_TRUE(painter.GetWantedTile(wanted));
    // Tiles 255/255, 256/255 and 255/256 are missing. Column 256 is the furthest right of them,
    // which leaves 256/255 as the winner.
    EXPECT_EQ(wanted, TileKey(8, 2, 256, 255));

    // The view rectangle is half the screen each way around the centre.
    const GeoRect view = painter.GetViewRect();
    // The world is 256 * 512 pixels wide at this zoom, so 256 pixels from the centre to the edge
    // are 360 / 512, about 0.703 degrees.
    EXPECT_NEAR(UnitsToDegrees(view.maxLon), 256 * 360.0 / (256 * 512), 1e-6);
    EXPECT_EQ(view.minLon, -view.maxLon);
    EXPECT_EQ(view.minLat, -view.maxLat);
}

TEST_F(PainterTest, LargeFontsTakeTheNextCoarserZoomAtTwiceTheSize)
{
    Target target(512, 512);
    // ZoomOne 9 has 256 tiles a side, so the tile south-east of the centre is now 128/128. Doubled
    // in size, its 64-pixel blue corner reaches from 256 to 383, and red starts at 384.
    PutTile(TileKey(9, 2, 128, 128), Picture("red.png"));
    painter.Paint(target.dc, {0, 0, 512, 512}, kCentre, UnscaledAt(10), 2, true, nullptr);
    EXPECT_EQ(painter.GetPaintedZoomOne(), 9);
    EXPECT_EQ(target.Pixel(256 + 127, 256 + 127), kBlue);
    EXPECT_EQ(target.Pixel(256 + 128, 256 + 128), kRed);
}

TEST_F(PainterTest, NothingIsDrawnAtScalesNoZoomServes)
{
    Target target(256, 256);
    // The tile at the centre of the finest zoom, ZoomOne 18, where the world is 131072 * 2 tiles
    // wide. It gives the painter something that could show if a bad scale were clamped to the
    // nearest zoom.
    PutTile(TileKey(0, 2, 131072, 131072), Picture("red.png"));
    // 0.01 is far finer than ZoomOne 18, whose unscaled value is 0.5, and 1e30 is far coarser than
    // ZoomOne 1 at 65536. Zero, negative and NaN scales have no usable logarithm. In each case a
    // painted ZoomOne of 0 stands for "nothing painted".
    for (double scale : {0.01, 0.0, -5.0, std::nan(""), 1e30}) {
        painter.Paint(target.dc, {0, 0, 256, 256}, kCentre, scale, 2, false, nullptr);
        EXPECT_EQ(painter.GetPaintedZoomOne(), 0) << scale;
    }
    // Map type 0 is no raster map.
    painter.Paint(target.dc, {0, 0, 256, 256}, kCentre, UnscaledAt(18), 0, false, nullptr);
    EXPECT_EQ(painter.GetPaintedZoomOne(), 0);
    EXPECT_EQ(target.Pixel(128, 128), kWhite);
}

TEST_F(PainterTest, TilesBeyondTheWorldAreNeitherDrawnNorWanted)
{
    // At ZoomOne 1 the whole world is one tile; the screen around it shows nothing else.
    Target target(1024, 1024);
    painter.Paint(target.dc, {0, 0, 1024, 1024}, kCentre, UnscaledAt(1), 1, false, nullptr);
    EXPECT_EQ(painter.GetPaintedZoomOne(), 1);
    TileKey wanted;
    EXPECT_TRUE(painter.GetWantedTile(wanted));
    // The 1024-pixel screen has room for neighbours on every side of the single 256-pixel tile,
    // but columns and rows other than 0 do not exist at this zoom and must not be requested.
    EXPECT_EQ(wanted, TileKey(17, 1, 0, 0));
}

TEST_F(PainterTest, LargeDestinationsAreCachedSmallAndStretched)
{
    Target target(1400, 800);
    const TileKey key(8, 2, 10, 10);
    PutTile(key, Picture("red.png"));
    auto& dc = *target.dc.GetDC();
    const CGMPainter::Rect src{0, 0, 256, 256};
    // 1200 x 600 would take 2,880,000 bytes: cached at 256 x 256, like 1300 x 700.
    EXPECT_EQ(painter.DrawTile(dc, src, {0, 0, 1200, 600}, key), 0);
    EXPECT_EQ(painter.DrawTile(dc, src, {0, 0, 1300, 700}, key), 0);
    // One bitmap serves both draws, since the stretching happens on the way to the screen. Were
    // each destination size cached, there would be two.
    EXPECT_EQ(painter.GetCachedBitmapCount(), 1);
    EXPECT_EQ(target.Pixel(1299, 699), kRed);
    EXPECT_EQ(target.Pixel(10, 10), kBlue);
    // 700 x 700 (1,960,000 bytes) is cached at its own size.
    EXPECT_EQ(painter.DrawTile(dc, src, {0, 0, 700, 700}, key), 0);
    EXPECT_EQ(painter.DrawTile(dc, src, {0, 0, 701, 701}, key), 0);
    // The size is part of what identifies a cached bitmap: 700 and 701 each add one to the shared
    // 256 x 256 copy, although the key is the same.
    EXPECT_EQ(painter.GetCachedBitmapCount(), 3);
    EXPECT_EQ(target.Pixel(174, 174), kBlue); // a quarter of 700
    // The blue ends at 64 / 256 * 700 = 175. The pixels tested lie just either side of it, leaving
    // room for blending at the edge.
    EXPECT_EQ(target.Pixel(177, 177), kRed);

    painter.ForgetTile(key);
    // Forgetting a tile drops its bitmaps of every size, here all three. A size left behind would
    // go on showing the old picture after a new copy arrives.
    EXPECT_EQ(painter.GetCachedBitmapCount(), 0);
    // A tile that is not there: nothing drawn, reported missing and wanted.
    EXPECT_EQ(painter.DrawTile(dc, src, {0, 0, 256, 256}, TileKey(8, 2, 11, 10)), 1);
    TileKey wanted;
    EXPECT_TRUE(painter.GetWantedTile(wanted));
    EXPECT_EQ(wanted, TileKey(8, 2, 11, 10));
}

TEST_F(PainterTest, SatelliteTilesAreInvertedOnlyWithTheOption)
{
    const TileKey sat(8, 3, 4, 4), map(8, 2, 4, 4);
    PutTile(sat, Picture("green.jpg"));
    PutTile(map, Picture("red.png"));
    const CGMPainter::Rect src{0, 0, 256, 256}, dst{0, 0, 256, 256};
    // The same painter draws both rounds at the same size, so the second round also checks that a
    // satellite bitmap cached without inversion is not shown unchanged once the option is on.
    for (bool invert : {false, true}) {
        options[optInvertSatelliteImages] = invert;
        Target a(256, 256), b(256, 256);
        painter.DrawTile(*a.dc.GetDC(), src, dst, sat);
        painter.DrawTile(*b.dc.GetDC(), src, dst, map);
        // Green 0/200/0 over white, or that XOR white.
        EXPECT_TRUE(IsNear(a.Pixel(200, 200), invert ? Rgb(255, 55, 255) : Rgb(0, 200, 0))) << invert;
        EXPECT_EQ(b.Pixel(200, 200), kRed) << invert;
    }
}

TEST_F(PainterTest, TheCacheKeepsTheMostRecentlyUsedBitmaps)
{
    Target target(256, 256);
    auto& dc = *target.dc.GetDC();
    const CGMPainter::Rect r{0, 0, 256, 256};
    for (int x = 0; x < 200; ++x) {
        PutTile(TileKey(8, 2, x, 0), Picture("red.png"));
        ASSERT_EQ(painter.DrawTile(dc, r, r, TileKey(8, 2, x, 0)), 0);
    }
    EXPECT_EQ(painter.GetCachedBitmapCount(), 200);
    painter.SetLowMemory(true);
    EXPECT_EQ(painter.GetCapacity(), 16);
    // Lowering the capacity trims at once, from 200 to 16, and leaves columns 184 to 199.
    EXPECT_EQ(painter.GetCachedBitmapCount(), 16);
    // The last used is still there; the first is loaded again, one over the capacity.
    painter.DrawTile(dc, r, r, TileKey(8, 2, 199, 0));
    // Column 199 survived the trim, so this draw is a hit and the count stays.
    EXPECT_EQ(painter.GetCachedBitmapCount(), 16);
    painter.DrawTile(dc, r, r, TileKey(8, 2, 0, 0));
    EXPECT_EQ(painter.GetCachedBitmapCount(), 17);
    painter.DrawTile(dc, r, r, TileKey(8, 2, 1, 0));
    // Trimming comes before the new bitmap is added: the cache goes down to 16, then column 1
    // makes it 17 again. The count can therefore stand one above the capacity but does not climb
    // further.
    EXPECT_EQ(painter.GetCachedBitmapCount(), 17);
    painter.SetLowMemory(false);
    EXPECT_EQ(painter.GetCachedBitmapCount(), 17);

    // Short of memory, every new bitmap first pushes all others out.
    freeMemory = 1 << 20;
    painter.DrawTile(dc, r, r, TileKey(8, 2, 50, 0));
    // Column 50 was trimmed long ago and has to be loaded, which is what triggers the clearing;
    // only the new bitmap remains.
    EXPECT_EQ(painter.GetCachedBitmapCount(), 1);
    painter.ClearBitmapCache();
    EXPECT_EQ(painter.GetCachedBitmapCount(), 0);
}

TEST_F(PainterTest, TilePicturesOfEveryFormatAreDecoded)
{
    struct Case {
        const char* file;
        int size;
        platform::gdi::Color corner, middle;
    } cases[] = {
        {"red.png", 256, kBlue, kRed},
        {"green.jpg", 256, kWhite, Rgb(0, 200, 0)},
        {"blue.gif", 32, Rgb(255, 255, 0), kBlue},
        {"yellow512.png", 512, Rgb(0, 0, 0), Rgb(255, 255, 0)},
    };
    for (const Case& c : cases) {
        // An index of -1 means that the path is the picture file itself; 0 and above select an
        // item inside an archive.
        auto bitmap = painter.LoadTileImage(W(Picture(c.file)), -1);
        ASSERT_TRUE(bitmap) << c.file;
        // The loader keeps the picture's own size, 32 or 512 included. Fitting it to a tile is
        // left to the drawing.
        EXPECT_EQ(bitmap->Width(), c.size) << c.file;
        EXPECT_TRUE(IsNear(bitmap->GetPixel(1, 1), c.corner)) << c.file;
        EXPECT_TRUE(IsNear(bitmap->GetPixel(c.size / 2, c.size / 2), c.middle)) << c.file;
    }
    // Not a picture, empty, truncated, missing.
    TempDir dir;
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the file is loaded.
    std::ofstream(dir / "text.png") << std::string(500, 'x');
    std::ofstream(dir / "empty.png");
    {
        std::ifstream in(Picture("red.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first 60 bytes are still the start of a real PNG, so this one fails while decoding
        // and not because its type is unknown.
        std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, 60);
    }
    for (const char* name : {"text.png", "empty.png", "cut.png", "missing.png"})
        EXPECT_FALSE(painter.LoadTileImage(W(dir / name), -1)) << name;
    EXPECT_FALSE(platform::image::LoadImageFromBuffer(nullptr, 10));
}

TEST_F(PainterTest, APictureLargerThanATileIsScaledToItsPlace)
{
    Target target(256, 256);
    PutTile(TileKey(8, 2, 1, 1), Picture("yellow512.png"));
    const CGMPainter::Rect r{0, 0, 256, 256};
    EXPECT_EQ(painter.DrawTile(*target.dc.GetDC(), r, r, TileKey(8, 2, 1, 1)), 0);
    // The source rectangle counts in tile units, not picture pixels: the whole 512-pixel picture
    // lands on 256 pixels, and screen pixel 60 comes from about picture pixel 120.
    EXPECT_EQ(target.Pixel(60, 60), Rgb(0, 0, 0));
    EXPECT_EQ(target.Pixel(200, 200), Rgb(255, 255, 0));
}

TEST_F(PainterTest, TilesInArchivesAreDecodedFromMemory)
{
    if (!ToolExists("7zz"))
        GTEST_SKIP() << "7zz is not installed";
    TempDir stage;
    // The folder carries ZoomOne and the file name the level: level=10 goes with zoom=8, as 18 - 8
    // = 10.
    fs::create_directories(stage / "gmap/level=10/x=3");
    fs::copy_file(Picture("red.png"), stage / "gmap/level=10/x=3/x=3&y=4&zoom=8.png");
    // Packing from inside the stage folder makes the stored paths start at "gmap", with no
    // temporary folder in front. The quotes keep paths with spaces whole.
    const std::string cmd = "cd '" + stage.path().string() + "' && 7zz a -bd '" + (root / "gmap.7z").string() +
                            "' gmap > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    Target target(256, 256);
    const CGMPainter::Rect r{0, 0, 256, 256};
    EXPECT_EQ(painter.DrawTile(*target.dc.GetDC(), r, r, TileKey(8, 2, 3, 4)), 0);
    EXPECT_EQ(target.Pixel(10, 10), kBlue);
    EXPECT_EQ(target.Pixel(100, 100), kRed);
    // An item index the archive does not have gives nothing.
    EXPECT_FALSE(painter.LoadTileImage(W(root / "gmap.7z"), 99));
    EXPECT_FALSE(painter.LoadTileImage(W(root / "nothing.7z"), 0));
}

// An archive that lists its tiles but cannot have them unpacked (a method the archive library
// does not know) shows them as missing, so that they are downloaded, and is reported once.
TEST_F(PainterTest, TilesAnArchiveCannotUnpackAreMissingAndTheArchiveIsReportedOnce)
{
    if (!ToolExists("7zz"))
        GTEST_SKIP() << "7zz is not installed";
    TempDir stage;
    fs::create_directories(stage / "gmap/level=10/x=3");
    fs::copy_file(Picture("red.png"), stage / "gmap/level=10/x=3/x=3&y=4&zoom=8.png");
    fs::copy_file(Picture("red.png"), stage / "gmap/level=10/x=3/x=3&y=5&zoom=8.png");
    // Deflate64 affects only the packed data; the names can still be listed, which is why the tile
    // first counts as cached.
    const std::string cmd = "cd '" + stage.path().string() + "' && 7zz a -bd -m0=Deflate64 '" +
                            (root / "gmap.7z").string() + "' gmap > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::wstring> reports;
    bool lockFree = false;
    painter.SetReportSource([&](const std::wstring& text) {
        reports.push_back(text);
        // The archive is read without the global lock: another thread takes it meanwhile.
        std::thread other([&] {
            // The attempt has to come from another thread: one made here could say nothing about a
            // lock that this very thread might be holding.
            lockFree = g_GlobalLock.try_lock();
            if (lockFree)
                g_GlobalLock.unlock();
        });
        // Joined before returning, because the thread writes to a local through a reference and a
        // std::thread destroyed while joinable ends the program.
        other.join();
    });

    Target target(256, 256);
    const CGMPainter::Rect r{0, 0, 256, 256};
    const TileKey first(8, 2, 3, 4), second(8, 2, 3, 5);
    EXPECT_TRUE(painter.GetFileHolder().IsTileCached(first)); // listed
    EXPECT_EQ(painter.DrawTile(*target.dc.GetDC(), r, r, first), 1);
    TileKey wanted;
    ASSERT_TRUE(painter.GetWantedTile(wanted));
    EXPECT_EQ(wanted, first);
    EXPECT_FALSE(painter.GetFileHolder().IsTileCached(first)); // missing from now on
    // A second tile of the same archive and a repeat of the first are both missing too, yet the
    // report count below stays at one.
    EXPECT_EQ(painter.DrawTile(*target.dc.GetDC(), r, r, second), 1);
    EXPECT_EQ(painter.DrawTile(*target.dc.GetDC(), r, r, first), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(W(root / "gmap.7z")), std::wstring::npos) << platform::ToUtf8(reports[0]);
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(target.Pixel(100, 100), kWhite);
    // A downloaded copy is a plain file, found before the archive and drawn.
    PutTile(first, Picture("red.png"));
    EXPECT_EQ(painter.DrawTile(*target.dc.GetDC(), r, r, first), 0);
    EXPECT_EQ(target.Pixel(100, 100), kRed);
}

TEST_F(PainterTest, AnUndecodableTileIsDeletedOnlyWhenItCanBeFetchedAgain)
{
    const TileKey key(8, 2, 7, 7);
    const CGMPainter::Rect r{0, 0, 256, 256};
    Target target(256, 256);
    struct Case {
        bool download, internet, deleted;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        // Each case starts from a new file, which is then overwritten with 300 bytes that are no
        // picture. The last case deletes it.
        const fs::path path = PutTile(key, Picture("red.png"));
        std::ofstream(path, std::ios::binary) << std::string(300, 'z');
        options[optDownloadGoogleMaps] = c.download;
        painter.SetInternetAllowedSource([&c] { return c.internet; });
        // The result is 0 even though nothing appears: a file that exists but cannot be decoded is
        // not counted as missing, unlike an absent one, which gives 1.
        EXPECT_EQ(painter.DrawTile(*target.dc.GetDC(), r, r, key), 0);
        EXPECT_EQ(fs::exists(path), !c.deleted) << c.download << c.internet;
        EXPECT_EQ(target.Pixel(100, 100), kWhite);
    }
}

TEST_F(PainterTest, TheDownloadAreaIsOutlinedThroughTheOverlayPainter)
{
    // Keeps only what an outline needs: the line type, the points in order and how often an object
    // was finished. The other calls do nothing, and every rectangle counts as visible.
    struct Recorder : IPainter {
        void StartPolygon(unsigned, const wchar_t*) override {}
        void StartPolyline(unsigned t, const wchar_t*) override { type = t; }
        void FinishObject() override { ++finished; }
        void AddPoint(const GeoPoint& p) override { points.push_back(p); }
        bool IsRectVisible(const GeoRect&) override { return true; }
        void SetCenter(const GeoPoint&, bool) override {}
        void PaintPoint(unsigned, const GeoPoint&, const wchar_t*) override {}
        void ForceLabel() override {}
        const GeoRect& GetViewRect(GeoRect& rect) override { return rect; }
        unsigned type = 0;
        int finished = 0;
        std::vector<GeoPoint> points;
    } overlay;
    Target target(64, 64);
    painter.Paint(target.dc, {0, 0, 64, 64}, kCentre, UnscaledAt(10), 2, false, &overlay);
    // Without both corners set there is no area, so the overlay is not used for an outline.
    EXPECT_EQ(overlay.finished, 0);
    painter.SetAreaCorner(1, GeoPoint(-100, 200));
    painter.SetAreaCorner(2, GeoPoint(300, -400));
    painter.Paint(target.dc, {0, 0, 64, 64}, kCentre, UnscaledAt(10), 2, false, &overlay);
    EXPECT_EQ(overlay.type, 255u);
    EXPECT_EQ(overlay.finished, 1);
    // The two corners are expanded to a closed line of five points, from the south-west corner
    // north, east, south and back to the start.
    const std::vector<GeoPoint> corners{{-100, -400}, {-100, 200}, {300, 200}, {300, -400}, {-100, -400}};
    EXPECT_EQ(overlay.points, corners);
}

TEST(GMPainterRects, TouchingRectanglesMeet)
{
    using R = CGMPainter::Rect;
    // Edges that coincide count as meeting, and the result then has no width: 0 to 10 against 10
    // to 20 gives left = right = 10. A gap of one unit is enough to part them, in either
    // direction.
    struct Case {
        R a, b;
        bool meet;
        R out;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 0, 10, 10}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false, {}},
        {{0, 0, 10, 10}, {0, -5, 10, -1}, false, {}},
    };
    for (const Case& c : cases) {
        // Starts with values that no case expects, so a result that was never written cannot pass.
        // When the rectangles do not meet, the contents are left unchecked.
        R out{-1, -1, -1, -1};
        EXPECT_EQ(CGMPainter::IntersectRect(out, c.a, c.b), c.meet);
        if (c.meet) {
            EXPECT_EQ(out, c.out);
        }
    }
}
