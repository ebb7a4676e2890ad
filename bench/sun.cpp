// The sun's rise, set and azimuth are worked out on every fix, about once a second, on the
// GPS thread while the global lock is held: one computation must stay a small fraction of a
// millisecond.
#include "foundation/SunPosition.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

void SunriseSunset(benchmark::State& state)
{
    int day = 0;
    for (auto _ : state) {
        std::tm date{};
        date.tm_year = 124;
        date.tm_mday = 1 + (day++ % 366);
        date.tm_hour = 12;
        double rise = 0, set = 0, azimuth = 0;
        benchmark::DoNotOptimize(ComputeSunriseSunset(date, 0, 52.5, 13.4, rise, set, azimuth));
        benchmark::DoNotOptimize(rise + set + azimuth);
    }
}
BENCHMARK(SunriseSunset);

} // namespace

BENCHMARK_MAIN();
