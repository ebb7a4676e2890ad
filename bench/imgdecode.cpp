// Decoding speed of IMG map objects: every record of every subdivision of a large map compiled
// by mkgmap, decoded into objects, painted straight away, and with every label decoded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/IPainter.h"
#include "vectormap/IMGFile.h"
#include "vectormap/RGNSubfile.h"

namespace {

// Times three ways of turning the RGN bytes of a map into objects. Two benchmarks share one map,
// loaded at first use with its bytes held in memory, so file access stays outside their loops; the
// third opens the file again in every iteration. Objects go subdivision by subdivision into three
// reused vectors, or straight into a painter that only counts. Totals run over all iterations and
// become rates at the end. If the map cannot be opened, the benchmark is skipped with an error and
// the program goes on.
const std::string kMap = std::string(TOLMO_FIXTURE_DIR) + "/bench/synthetic-city.img";

struct CountingPainter : IPainter {
    size_t objects = 0, points = 0;
    void StartPolygon(unsigned, const wchar_t*) override { ++objects; }
    void StartPolyline(unsigned, const wchar_t*) override { ++objects; }
    void FinishObject() override {}
    void AddPoint(const GeoPoint&) override { ++points; }
    // Claims every rectangle is in view, so this painter gives no reason to leave an object out.
    bool IsRectVisible(const GeoRect&) override { return true; }
    void SetCenter(const GeoPoint&, bool) override {}
    void PaintPoint(unsigned, const GeoPoint&, const wchar_t*) override { ++objects; ++points; }
    void ForceLabel() override {}
    const GeoRect& GetViewRect(GeoRect& rect) override { return rect; }
};

// The map opened once, with the RGN bytes of every subdivision read ahead, so that the
// benchmarks time the decoding alone.
struct LoadedMap {
    std::unique_ptr<CIMGFile> file = std::make_unique<CIMGFile>();
    struct Sub {
        // Borrowed, not owned: the address of an element in the list from GetSubdivisions, so that
        // list must stay unchanged, and the file alive, while subs is in use.
        const CTRESubdivision* sub;
        std::vector<uint8_t> bytes;
    };
    std::vector<Sub> subs;
    // Sum over all subs, that is, the bytes of one pass over the map.
    size_t bytes = 0;

    // On failure subs stays empty, and that is what the benchmarks test before they start.
    bool Load()
    {
        if (!file->Open(std::wstring(kMap.begin(), kMap.end())))
            return false;
        for (const auto& map : file->GetMaps()) {
            // Has to come before the loop below, which keeps pointers to the list's elements.
            map->GetTRE().ReadSubdivisions(nullptr, 0);
            for (const CTRESubdivision& s : map->GetTRE().GetSubdivisions()) {
                Sub sub{&s, {}};
                map->GetRGN().ReadSubdivision(s, sub.bytes);
                // Counted before the move on the next line, which takes the buffer out of sub.
                bytes += sub.bytes.size();
                subs.push_back(std::move(sub));
            }
        }
        return true;
    }
};

LoadedMap& Map()
{
    static LoadedMap map;
    // A static, so the load runs once however often the library calls a benchmark function; a
    // failed load is not tried again.
    static bool loaded = map.Load();
    if (!loaded)
        std::fprintf(stderr, "cannot open %s\n", kMap.c_str());
    return map;
}

void BM_DecodeObjects(benchmark::State& state)
{
    LoadedMap& m = Map();
    if (m.subs.empty()) {
        state.SkipWithError("no map");
        return;
    }
    size_t objects = 0;
    std::vector<CMapObject> lines, areas;
    std::vector<CMapPoint> points;
    for (auto _ : state) {
        for (const auto& s : m.subs) {
            // Clearing keeps the capacity, so later passes hardly allocate, and the sizes added
            // below are those of this subdivision alone.
            lines.clear();
            areas.clear();
            points.clear();
            CRGNSubfile::DecodeSubdivision(*s.sub, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), lines,
                                           areas, points);
            objects += lines.size() + areas.size() + points.size();
        }
        benchmark::DoNotOptimize(objects);
    }
    // A rate divides the total by the measured time, so the count must cover all iterations: 50
    // passes of 1,000 objects in 2 s give 25,000 objects/s.
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes));
}
BENCHMARK(BM_DecodeObjects)->Unit(benchmark::kMillisecond);

void BM_PaintDirect(benchmark::State& state)
{
    LoadedMap& m = Map();
    if (m.subs.empty()) {
        state.SkipWithError("no map");
        return;
    }
    CountingPainter painter;
    for (auto _ : state) {
        for (const auto& s : m.subs)
            for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}})
                CRGNSubfile::PaintSubdivision(*s.sub, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), kind,
                                              painter);
    }
    state.counters["objects/s"] =
        benchmark::Counter(static_cast<double>(painter.objects), benchmark::Counter::kIsRate);
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(painter.points), benchmark::Counter::kIsRate);
    // The bytes count once per pass although each subdivision is walked three times, once for each
    // kind, so the figure compares directly with BM_DecodeObjects.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.bytes));
}
BENCHMARK(BM_PaintDirect)->Unit(benchmark::kMillisecond);

// Opening the file and reading its tree, then decoding every object with its label once: what
// the first paint of the whole map costs.
void BM_OpenDecodeAndLabel(benchmark::State& state)
{
    size_t objects = 0, bytes = 0;
    for (auto _ : state) {
        CIMGFile file;
        if (!file.Open(std::wstring(kMap.begin(), kMap.end()))) {
            state.SkipWithError("no map");
            return;
        }
        // Made anew in each iteration, so the growth of the buffers is timed too, then reused from
        // one subdivision to the next.
        std::vector<uint8_t> data;
        std::vector<CMapObject> lines, areas;
        std::vector<CMapPoint> points;
        for (const auto& map : file.GetMaps()) {
            map->GetTRE().ReadSubdivisions(nullptr, 0);
            for (const CTRESubdivision& s : map->GetTRE().GetSubdivisions()) {
                map->GetRGN().ReadSubdivision(s, data);
                bytes += data.size();
                lines.clear();
                areas.clear();
                points.clear();
                CRGNSubfile::DecodeSubdivision(s, data.data(), s.rgnLength, lines, areas, points);
                // The labels are not used otherwise; DoNotOptimize keeps the compiler from
                // dropping the work of making them.
                for (const auto& o : lines)
                    benchmark::DoNotOptimize(o.GetLabel());
                for (const auto& o : areas)
                    benchmark::DoNotOptimize(o.GetLabel());
                for (const auto& p : points)
                    benchmark::DoNotOptimize(p.GetLabel(s));
                objects += lines.size() + areas.size() + points.size();
            }
        }
    }
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
    // Already summed inside the loop, so it is not multiplied by the iterations as in the other
    // two.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_OpenDecodeAndLabel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
