// Painting a dense city view of a vector map through the atlas, as the paint routine does it
// (areas, lines, points), into a painter that only counts: the first paint of a freshly opened
// map, which reads and decodes what the view needs, and the repaint of a view that stays in
// place, which must come from the decoded-object caches alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "display/IPainter.h"
#include "vectormap/Atlas.h"
#include "vectormap/ObjectFinder.h"

namespace {

const std::string kMap = std::string(TOLMO_FIXTURE_DIR) + "/bench/synthetic-city.img";

struct CountingPainter : IPainter {
    explicit CountingPainter(const GeoRect& view) : view(view) {}
    GeoRect view;
    size_t objects = 0, points = 0, tests = 0;

    void StartPolygon(unsigned, const wchar_t*) override { ++objects; }
    void StartPolyline(unsigned, const wchar_t*) override { ++objects; }
    void FinishObject() override {}
    void AddPoint(const GeoPoint&) override { ++points; }
    bool IsRectVisible(const GeoRect& r) override
    {
        ++tests;
        return !(r.maxLat < view.minLat || r.minLat > view.maxLat || r.maxLon < view.minLon || r.minLon > view.maxLon);
    }
    void SetCenter(const GeoPoint&, bool) override {}
    void PaintPoint(unsigned, const GeoPoint&, const wchar_t*) override { ++objects; }
    void ForceLabel() override {}
    const GeoRect& GetViewRect(GeoRect& rect) override { return rect = view; }
};

// A 640 x 480 pixel view at ScaleD 1024 (25.6 map units per pixel), around the centre of the
// city; the atlas gets the view scale with normal detail (ScaleD >> 8), which picks the
// finest level.
constexpr unsigned kDetailScale = 1024 >> 8;

GeoRect CityView(const CIMGFile& file)
{
    const GeoPoint c = file.GetCentre();
    const int32_t halfWidth = 320 * 1024 / 40;
    const int32_t halfHeight = 240 * 1024 / 40;
    return GeoRect(c.lon - halfWidth, c.lat - halfHeight, c.lon + halfWidth, c.lat + halfHeight);
}

// An atlas without a settings key: its list lives in memory only.
std::unique_ptr<CAtlas> OpenAtlas()
{
    auto atlas = std::make_unique<CAtlas>();
    CountingPainter anywhere(GeoRect(-0x40000000, -0x40000000, 0x3FFFFFFF, 0x3FFFFFFF));
    if (!atlas->AddMap(std::wstring(kMap.begin(), kMap.end()), anywhere))
        return nullptr;
    return atlas;
}

void Paint(CAtlas& atlas, CountingPainter& painter, bool direct)
{
    atlas.PrepareView(kDetailScale, painter, nullptr);
    atlas.Draw(128, direct);
    atlas.Draw(64, direct);
    atlas.Draw(16, direct);
}

void Report(benchmark::State& state, const CountingPainter& painter, size_t paints)
{
    if (paints == 0)
        return;
    state.counters["objects"] = static_cast<double>(painter.objects) / paints;
    state.counters["points"] = static_cast<double>(painter.points) / paints;
}

// Each paint gets a freshly opened map: reading the tree, the RGN bytes of the subdivisions in
// view, decoding them and their labels.
void BM_FirstPaint(benchmark::State& state)
{
    size_t paints = 0;
    CountingPainter painter(GeoRect{});
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CAtlas> atlas = OpenAtlas();
        if (!atlas) {
            state.SkipWithError(("cannot open " + kMap).c_str());
            return;
        }
        painter.view = CityView(atlas->GetEntries().front().file);
        state.ResumeTiming();
        Paint(*atlas, painter, false);
        ++paints;
        state.PauseTiming();
        atlas.reset(); // closing the file is not part of the paint
        state.ResumeTiming();
    }
    Report(state, painter, paints);
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

// The same view painted again and again: nothing is read or decoded after the first paint.
void BM_Repaint(benchmark::State& state, bool direct)
{
    std::unique_ptr<CAtlas> atlas = OpenAtlas();
    if (!atlas) {
        state.SkipWithError(("cannot open " + kMap).c_str());
        return;
    }
    CIMGFile& file = const_cast<CIMGFile&>(atlas->GetEntries().front().file);
    CountingPainter painter(CityView(file));
    Paint(*atlas, painter, direct);
    const uint64_t reads = file.GetReader().GetReadCount();
    painter = CountingPainter(painter.view);
    size_t paints = 0;
    for (auto _ : state) {
        Paint(*atlas, painter, direct);
        ++paints;
    }
    Report(state, painter, paints);
    state.counters["file reads"] = static_cast<double>(file.GetReader().GetReadCount() - reads) / paints;
}
BENCHMARK_CAPTURE(BM_Repaint, cached, false)->Unit(benchmark::kMillisecond);
// With "Direct paint" every paint decodes again (no caches), from the RGN bytes kept in memory.
BENCHMARK_CAPTURE(BM_Repaint, direct, true)->Unit(benchmark::kMillisecond);

// The three searches of a hold (the nearest POI, the nearest line, the area under the finger)
// at the middle of a view just painted from a freshly opened map. The first search of a map
// works out the bounds that hold each subdivision's objects, decoding at the searched level
// what the paint has not decoded; a hold must not wait for it.
void BM_FirstHold(benchmark::State& state, std::string path, bool direct)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("no " + path).c_str());
        return;
    }
    size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CAtlas atlas;
        CountingPainter anywhere(GeoRect(-0x40000000, -0x40000000, 0x3FFFFFFF, 0x3FFFFFFF));
        if (!atlas.AddMap(std::wstring(path.begin(), path.end()), anywhere)) {
            state.SkipWithError(("cannot open " + path).c_str());
            return;
        }
        CountingPainter view(CityView(atlas.GetEntries().front().file));
        Paint(atlas, view, direct);
        const GeoPoint target = atlas.GetEntries().front().file.GetCentre();
        state.ResumeTiming();
        for (auto [kind, metres] : {std::pair<uint8_t, double>{16, 9.0}, {64, 9.0}, {128, 0.0}}) {
            CObjectFinder finder(&view, target, metres);
            atlas.PrepareView(kDetailScale, finder, nullptr);
            finder.NarrowToTarget();
            atlas.Draw(kind, direct);
            found += finder.GetResult().found;
        }
        state.PauseTiming();
        atlas.PrepareView(kDetailScale, view, nullptr);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(found);
}
const std::string kRealMap = std::string(TOLMO_SHARED_TESTDATA) + "/img/mkgmap_reference.img";
BENCHMARK_CAPTURE(BM_FirstHold, city, kMap, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstHold, city_direct, kMap, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstHold, real_map, kRealMap, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstHold, real_map_direct, kRealMap, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
