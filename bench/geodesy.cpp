// The flat distance runs for every track point, waypoint and traffic node on every fix and
// paint; it must stay far cheaper than the great circle.
#include "foundation/Geodesy.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times three distance functions over the same grid of 4096 points, so that their items per second
// can be compared directly. The grid is 64 by 64 in steps of 0.01: point 130 is (13.02, 52.02).
// Each benchmark builds it before its timed loop and sums the results over all points.
std::vector<GeoPoint> Points()
{
    std::vector<GeoPoint> points;
    for (int i = 0; i < 4096; ++i)
        points.emplace_back(13.0 + (i % 64) * 0.01, 52.0 + (i / 64) * 0.01);
    return points;
}

void FlatDistance(benchmark::State& state)
{
    const auto points = Points();
    const GeoPoint here(13.3, 52.3);
    for (auto _ : state) {
        int sum = 0;
        for (const auto& p : points)
            sum += GetFlatDistance(here, p);
        // Uses the sum, so the compiler can't drop the calls as having no effect.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(FlatDistance);

void GreatCircleDistance(benchmark::State& state)
{
    const auto points = Points();
    const GeoPoint here(13.3, 52.3);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : points)
            sum += GetGreatCircleDistance(here, p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(GreatCircleDistance);

void DistanceToSegment(benchmark::State& state)
{
    const auto points = Points();
    // The segment lies on the grid's diagonal and ends inside it, so some points lie beside it and
    // others, such as (13.0, 52.0), beyond an end.
    const GeoPoint a(13.1, 52.1), b(13.5, 52.5);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : points)
            sum += GetDistanceToGreatCircleSegment(p, a, b);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(DistanceToSegment);

} // namespace

BENCHMARK_MAIN();
