// Recording runs on the GPS thread for every fix: keeping a point in memory must stay cheap,
// and writing it to the file at once (so a crash loses nothing) must stay far below a fix
// interval, for both formats.
#include "tracks/Track.h"
#include "tracks/TrackSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

GeoPoint PointAt(int64_t i)
{
    return GeoPoint(13.4 + static_cast<double>(i % 1000) * 0.0003, 52.5 + static_cast<double>(i / 1000) * 0.0003);
}

void RecordInMemory(benchmark::State& state)
{
    GetTrackSettings().TrackStep.Set(1);
    CTrack track;
    int64_t i = 0;
    for (auto _ : state) {
        track.AddPoint(PointAt(i), 46174.5 + static_cast<double>(i) / 86400.0, 1.0);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void RecordToFile(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tolmo-bench-tracks-" + std::to_string(state.range(0)));
    std::filesystem::create_directories(folder);
    GetTrackSettings().TrackStep.Set(1);
    GetTrackSettings().TrackFormat.Set(static_cast<int>(state.range(0)));
    GetTrackSettings().TrackFolder.Set(folder.wstring());
    {
        CTrack track;
        track.EnableFileWriting(true);
        track.SetAltitude(120.0);
        int64_t i = 0;
        for (auto _ : state) {
            track.AddPoint(PointAt(i), 46174.5 + static_cast<double>(i) / 86400.0, 1.0);
            ++i;
        }
        state.SetItemsProcessed(state.iterations());
    }
    // The writer's thread puts the points into the file after the timed loop; the folder goes
    // once it is done.
    WaitForTrackFiles();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace

BENCHMARK(RecordInMemory);
BENCHMARK(RecordToFile)->Arg(0)->Arg(1)->ArgName("gpx");
BENCHMARK_MAIN();
