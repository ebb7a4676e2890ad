// Traffic work done with the global lock held: reading a refresh reply as large as the HTTP
// client takes (the GPS and user-interface threads wait meanwhile), the leg detector at each
// fix, and the fastest-way search at each paint while navigating.
#include "foundation/Geodesy.h"
#include "online/TrafficNodes.h"

#include "display/IPainter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 3000 segments of a road grid (a way north and a way east from each of 1500 crossings),
// in the service's units: a reply near the client's limit.
std::string GridReply()
{
    std::string body;
    for (int i = 0; i < 1500; ++i) {
        const int lat = 3159000 + (i % 30) * 300, lon = 159000 + (i / 30) * 300;
        const std::string from = std::to_string(lat) + "," + std::to_string(lon) + ",";
        body += from + std::to_string(lat + 300) + "," + std::to_string(lon) + "," + std::to_string(10 + i % 90) + "\n";
        body += from + std::to_string(lat) + "," + std::to_string(lon + 300) + "," + std::to_string(10 + i % 70) + "\n";
    }
    return body;
}

const std::string kUrl = "http://traffic.test/GetTraffic2.php?lat=0&lng=0";

class NullPainter final : public IPainter {
public:
    void StartPolygon(unsigned, const wchar_t*) override {}
    void StartPolyline(unsigned, const wchar_t*) override {}
    void FinishObject() override {}
    void AddPoint(const GeoPoint&) override {}
    bool IsRectVisible(const GeoRect&) override { return true; }
    void SetCenter(const GeoPoint&, bool) override {}
    void PaintPoint(unsigned, const GeoPoint&, const wchar_t*) override {}
    void ForceLabel() override {}
    const GeoRect& GetViewRect(GeoRect& r) override { return r; }
};

void RefreshReply(benchmark::State& state)
{
    const std::string body = GridReply();
    for (auto _ : state) {
        TrafficNodes traffic;
        traffic.OnResponse(kUrl, body.data(), static_cast<int>(body.size()));
        benchmark::DoNotOptimize(traffic.AreLegsAllowed());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(RefreshReply)->Unit(benchmark::kMillisecond);

void LegDetectorFix(benchmark::State& state)
{
    const std::string body = GridReply();
    TrafficNodes traffic;
    traffic.OnResponse(kUrl, body.data(), static_cast<int>(body.size()));
    uint32_t tick = 1;
    int step = 0;
    for (auto _ : state) {
        ++step;
        tick += 1000;
        traffic.OnPosition(GeoPoint{(159000 + (step % 20000)) << 6, 3160000 << 6}, tick);
    }
}
BENCHMARK(LegDetectorFix);

void FastestWay(benchmark::State& state)
{
    const std::string body = GridReply();
    TrafficNodes traffic;
    traffic.OnResponse(kUrl, body.data(), static_cast<int>(body.size()));
    NullPainter painter;
    const GeoPoint start{(159000 << 6), (3159000 + 150) << 6};
    const GeoPoint destination{(159000 + 49 * 300) << 6, (3159000 + 29 * 300) << 6};
    for (auto _ : state)
        benchmark::DoNotOptimize(traffic.FindRoute(start, destination, painter));
}
BENCHMARK(FastestWay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
