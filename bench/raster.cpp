// The raster layer is drawn at every paint under the vector maps: a repaint at the same scale
// must cost one block transfer per tile from bitmaps cached at their screen size, a small
// part of a 16 ms frame; tiles shown enlarged between two zooms are cached at that size too.
// The first paint of a screen decodes its tiles from the cache folder. Tiles packed in a solid
// .7z archive of 10,000 tiles are reached from readers kept open at their places, not by a
// walk from the start of the archive for every tile. An empty screen fills from a tile server
// on loopback as fast as it answers: the worker asks for the screen's tiles back to back,
// without a round that finds nothing to do (each such round was a second's wait).
#include "display/SharedDC.h"
#include "foundation/GeoPoint.h"
#include "foundation/Geodesy.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GuiApplication.h"
#include "raster/7zArchive.h"
#include "online/HttpRequest.h"
#include "raster/GMPainter.h"
#include "tests/online/NetTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 640;

// A cache folder holding every tile of the screen around 0/0 at ZoomOne 12.
struct Cache {
    fs::path root;
    Cache()
    {
        platform::gdi::EnsureGuiApplication();
        char tmpl[] = "/tmp/tolmo-bench-raster-XXXXXX";
        root = ::mkdtemp(tmpl);
        const fs::path picture = fs::path(TOLMO_SOURCE_DIR) / "tests/data/raster/red.png";
        CGMFileHolder holder;
        const int centre = 1 << 10; // tiles per axis at ZoomOne 12 is 2048
        for (int x = centre - 3; x <= centre + 2; ++x)
            for (int y = centre - 3; y <= centre + 2; ++y) {
                const TileKey key(6, 2, x, y);
                std::wstring folder, file;
                holder.GetTilePath(key, folder, file, platform::FromUtf8(root.string()));
                fs::copy_file(picture, fs::path(platform::ToUtf8(folder)) / platform::ToUtf8(file),
                              fs::copy_options::overwrite_existing);
            }
    }
    ~Cache()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

struct Screen {
    CGMPainter painter;
    Screen()
    {
        painter.SetOptionSource([](int) { return false; });
        painter.GetFileHolder().SetProgramFolder(platform::FromUtf8(TheCache().root.string()) + L"/none/");
        painter.SetRoot(platform::FromUtf8(TheCache().root.string()), GetAppVersion());
        auto context = platform::gdi::DeviceContext::CreateMemory();
        auto bitmap = platform::gdi::Bitmap::Create(kWidth, kHeight);
        context->SelectBitmap(bitmap);
        target = CSharedDCPtr(new CSharedDC(std::move(context), bitmap));
    }
    void Paint(double scale)
    {
        painter.Paint(target, {0, 0, kWidth, kHeight}, GeoPoint(0, 0), scale, 2, false, nullptr);
    }
    CSharedDCPtr target;
};

// The scale at which ZoomOne 12 draws unscaled, and one between two zooms (tiles enlarged).
const double kUnscaled = std::ldexp(1.0, 17 - 12);
const double kBetween = kUnscaled * 0.8;

void BM_RepaintFromCachedBitmaps(benchmark::State& state)
{
    Screen screen;
    const double scale = state.range(0) ? kBetween : kUnscaled;
    screen.Paint(scale);
    for (auto _ : state) {
        screen.Paint(scale);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "enlarged" : "unscaled");
}
BENCHMARK(BM_RepaintFromCachedBitmaps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FirstPaintDecodesTheScreen(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state) {
        screen.painter.ClearBitmapCache();
        screen.Paint(kUnscaled);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FirstPaintDecodesTheScreen)->Unit(benchmark::kMicrosecond);

// Counting the largest area that may be downloaded (a day of downloads, 86,400 tiles) in a
// cache that has none of them: the user waits for this before the question is asked.
void BM_CountTheLargestDownloadArea(benchmark::State& state)
{
    Screen screen;
    const GeoRect area(DegreesToUnits(13.0), DegreesToUnits(52.6), DegreesToUnits(13.9), DegreesToUnits(53.0));
    int64_t tiles = 0;
    for (auto _ : state) {
        TileKeySet missing;
        int cached = 0;
        tiles = screen.painter.CountTiles(area, 18, 2, false, &missing, &cached, nullptr);
        benchmark::DoNotOptimize(missing);
    }
    state.SetLabel(std::to_string(tiles) + " tiles");
}
BENCHMARK(BM_CountTheLargestDownloadArea)->Unit(benchmark::kMillisecond);

// A solid archive of 100 x 100 tiles of a few kilobytes each, packed by 7-Zip as a user packs
// a cache folder.
struct Archive {
    fs::path folder;
    std::wstring path;
    bool ok = false;
    static constexpr int kSide = 100;
    Archive()
    {
        char tmpl[] = "/tmp/tolmo-bench-archive-XXXXXX";
        folder = ::mkdtemp(tmpl);
        std::mt19937 rng(5);
        for (int x = 0; x < kSide; ++x) {
            const fs::path column = folder / "src/gmap/level=4" / ("x=" + std::to_string(1000 + x));
            fs::create_directories(column);
            for (int y = 0; y < kSide; ++y) {
                std::string bytes(2000 + rng() % 4000, '\0');
                for (char& c : bytes)
                    c = static_cast<char>(rng() % 16); // compresses somewhat, as tiles do
                std::ofstream(column / Name(x, y), std::ios::binary) << bytes;
            }
        }
        const std::string cmd = "cd '" + (folder / "src").string() +
                                "' && 7zz a -bd -bso0 -bsp0 -t7z -ms=on ../gmap.7z gmap >/dev/null 2>&1";
        ok = std::system(cmd.c_str()) == 0;
        path = platform::FromUtf8((folder / "gmap.7z").string());
    }
    ~Archive()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static std::string Name(int x, int y)
    {
        return "x=" + std::to_string(1000 + x) + "&y=" + std::to_string(1000 + y) + "&zoom=14.png";
    }
    static std::wstring Item(int x, int y)
    {
        return platform::FromUtf8("gmap/level=4/x=" + std::to_string(1000 + x) + "/" + Name(x, y));
    }
};

Archive& TheArchive()
{
    static Archive archive;
    return archive;
}

// The archive, or null with the benchmark skipped where it could not be made.
const Archive* ArchiveOrSkip(benchmark::State& state)
{
    const Archive& a = TheArchive();
    if (!a.ok) {
        state.SkipWithError("7zz (package 7zip) is not installed");
        return nullptr;
    }
    return &a;
}

// One tile from anywhere in the archive, as a jump to another part of the map needs.
void BM_ArchiveTileAnywhere(benchmark::State& state)
{
    const Archive* a = ArchiveOrSkip(state);
    if (!a)
        return;
    C7zArchive archive(a->path);
    std::mt19937 rng(9);
    std::vector<char> buffer(8000);
    for (auto _ : state) {
        const int index = archive.FindFile(Archive::Item(int(rng() % Archive::kSide), int(rng() % Archive::kSide)));
        if (!archive.Extract(index, buffer.data(), buffer.size()))
            state.SkipWithError("extraction failed");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ArchiveTileAnywhere)->Unit(benchmark::kMillisecond);

// A screen of four by five tiles in painting order (column by column), panned one column east
// or west, or one row, at each step, as a user moves about one part of the map.
void BM_ArchiveScreenWhilePanning(benchmark::State& state)
{
    const Archive* a = ArchiveOrSkip(state);
    if (!a)
        return;
    C7zArchive archive(a->path);
    std::mt19937 rng(11);
    std::vector<char> buffer(8000);
    int left = 40, top = 40;
    for (auto _ : state) {
        switch (rng() % 4) {
        case 0: left = std::max(0, left - 1); break;
        case 1: left = std::min(Archive::kSide - 4, left + 1); break;
        case 2: top = std::max(0, top - 1); break;
        default: top = std::min(Archive::kSide - 5, top + 1); break;
        }
        for (int x = left; x < left + 4; ++x)
            for (int y = top; y < top + 5; ++y)
                if (!archive.Extract(archive.FindFile(Archive::Item(x, y)), buffer.data(), buffer.size()))
                    state.SkipWithError("extraction failed");
        benchmark::ClobberMemory();
    }
    state.SetLabel("20 tiles");
}
BENCHMARK(BM_ArchiveScreenWhilePanning)->Unit(benchmark::kMillisecond);

} // namespace

// The online worker's rounds against a tile server on loopback, from an empty cache to a full
// 480 x 640 screen: ask for the next URL, fetch it, hand the reply over; a round that finds
// nothing to fetch paints (the worker would wait for the paint) and is counted.
void BM_FillTheScreenFromALoopbackServer(benchmark::State& state)
{
    std::ifstream in(fs::path(TOLMO_SOURCE_DIR) / "tests/data/raster/red.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                              std::to_string(png.size()) + "\r\n\r\n" + png;
    LoopbackServer server(LoopbackServer::Reply(reply));
    platform::gdi::EnsureGuiApplication();
    int64_t tiles = 0, idle = 0, iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char tmpl[] = "/tmp/tolmo-bench-fill-XXXXXX";
        const fs::path root = ::mkdtemp(tmpl);
        fs::create_directories(root / "loop");
        std::ofstream(root / "loop" / "mapcfg.ini", std::ios::binary)
            << "[Tiled MAP]\r\nURL=" << server.url("/%ZOOM_00/%X/%Y.png")
            << "\r\nFilename=%Y.png\r\nSubpath=%ZOOM_00/%X\r\n";
        auto painter = std::make_unique<CGMPainter>();
        painter->SetOptionSource([](int id) { return id == optDownloadGoogleMaps; });
        painter->SetInternetAllowedSource([] { return true; });
        painter->GetFileHolder().SetProgramFolder(platform::FromUtf8(root.string()) + L"/none/");
        painter->SetRoot(platform::FromUtf8(root.string()), GetAppVersion());
        auto context = platform::gdi::DeviceContext::CreateMemory();
        auto bitmap = platform::gdi::Bitmap::Create(kWidth, kHeight);
        context->SelectBitmap(bitmap);
        const CSharedDCPtr target(new CSharedDC(std::move(context), bitmap));
        state.ResumeTiming();
        auto paint = [&] {
            // Off the tiles' corners: three columns and four rows, twelve tiles.
            painter->Paint(target, {0, 0, kWidth, kHeight}, GeoPoint(DegreesToUnits(0.05), DegreesToUnits(0.05)),
                           kUnscaled, 8, false, nullptr);
        };
        paint();
        for (int round = 0; round < 200; ++round) {
            const std::string url = painter->GetNextRequestUrl();
            if (url.empty()) {
                TileKey wanted;
                paint();
                if (!painter->GetWantedTile(wanted))
                    break;
                ++idle;
                continue;
            }
            CHttpRequest request;
            painter->OnRequestSent(url);
            request.Request(url, "bench");
            if (request.IsOk() &&
                painter->OnRequestDone(url, request.GetBody(), size_t(std::max(0, request.GetBodyLength()))))
                ++tiles;
        }
        ++iterations;
        state.PauseTiming();
        painter.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(tiles) / double(std::max<int64_t>(iterations, 1));
    state.counters["idle_rounds"] = double(idle) / double(std::max<int64_t>(iterations, 1));
}
BENCHMARK(BM_FillTheScreenFromALoopbackServer)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
