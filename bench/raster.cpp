// The raster layer is drawn at every paint under the vector maps: a repaint at the same scale
// must cost one block transfer per tile from bitmaps cached at their screen size, a small
// part of a 16 ms frame; tiles shown enlarged between two zooms are cached at that size too.
// The first paint of a screen decodes its tiles from the cache folder.
#include "display/SharedDC.h"
#include "foundation/GeoPoint.h"
#include "platform/Paths.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GuiApplication.h"
#include "raster/GMPainter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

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

} // namespace

BENCHMARK_MAIN();
