// Loading a long GPX recording: a track of 500,000 points (about 50 MB), generated once, read
// by our track loader and by gpsbabel in the same run. The goal is five times gpsbabel's speed
// with no more memory at the peak than gpsbabel takes. Each side is also run as a process of
// its own, so that its peak resident memory is measured alone; the figures are printed at the
// end.
#include "tracks/TrackList.h"

#include "foundation/Options.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kPoints = 500000;

// Written once, as a receiver's recording: one point a second along a slow curve, with
// elevation and time, one trkpt per line.
const std::filesystem::path& TrackFile()
{
    static const std::filesystem::path path = [] {
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("tolmo-bench-gpxread-" + std::to_string(::getpid()) + ".gpx");
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f)
            return p;
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                   "<trk><name>Long recording</name>\n<trkseg>\n",
                   f);
        for (int i = 0; i < kPoints; ++i) {
            const int s = i % 86400;
            std::fprintf(f,
                         "<trkpt lat=\"%.8f\" lon=\"%.8f\"><ele>%.1f</ele>"
                         "<time>2026-%02d-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                         47.0 + i * 0.0000131, 11.0 + (i % 5000) * 0.0000173, 500.0 + (i % 3000) * 0.1,
                         6 + i / 86400 / 28, 1 + i / 86400 % 28, s / 3600, s / 60 % 60, s % 60);
        }
        std::fputs("</trkseg></trk></gpx>\n", f);
        std::fclose(f);
        return p;
    }();
    return path;
}

struct RunResult {
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
};

// Runs the command as a process of its own: its wall time and its peak resident memory.
RunResult Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    RunResult r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return r;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

std::string SelfPath()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

RunResult g_Ours, g_Gpsbabel;

void Report(benchmark::State& state, const RunResult& r)
{
    state.counters["peak_MB"] = r.peakMB;
    state.counters["points"] = kPoints;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(TrackFile())) / (1 << 20);
}

// The command run at each step, timed by hand; the last run kept in `last` and reported.
void RunTimed(benchmark::State& state, const std::vector<std::string>& command, const char* failure,
              RunResult& last)
{
    for (auto _ : state) {
        const RunResult r = Run(command);
        if (!r.ok) {
            state.SkipWithError(failure);
            break;
        }
        state.SetIterationTime(r.seconds);
        last = r;
    }
    Report(state, last);
}

// Our loader in this process.
void LoadGpxTrack(benchmark::State& state)
{
    const std::wstring path = TrackFile().wstring();
    for (auto _ : state) {
        CTrackList list;
        const int index = list.LoadGpxFile(path);
        if (index < 0 || list.GetTrack(index).GetPointCount() != kPoints) {
            state.SkipWithError("the track did not load whole");
            break;
        }
        benchmark::DoNotOptimize(list.GetTrack(index).GetPointCount());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Our loader as a process of its own, as gpsbabel runs.
void LoadGpxTrackProcess(benchmark::State& state)
{
    RunTimed(state, {SelfPath(), "--load-gpx", TrackFile().string()}, "the loading process failed", g_Ours);
}

void Gpsbabel(benchmark::State& state)
{
    RunTimed(state, {"gpsbabel", "-i", "gpx", "-f", TrackFile().string(), "-o", "unicsv", "-F", "/dev/null"},
             "gpsbabel is not installed or failed", g_Gpsbabel);
}

void Options()
{
    GetOptions().Add(L"Quick read gpx (no time, no elevation)", L"QuickReadGPX", false, optQuickReadGPX);
    GetOptions().Add(L"Read multitrack file as single track", L"MultitrackAsSingle", true, optMultitrackAsSingle);
}

} // namespace

BENCHMARK(LoadGpxTrack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadGpxTrackProcess)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Gpsbabel)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    Options();
    if (argc == 3 && std::string(argv[1]) == "--load-gpx") {
        CTrackList list;
        const int index = list.LoadGpxFile(std::filesystem::path(argv[2]).wstring());
        return index >= 0 && list.GetTrack(index).GetPointCount() == kPoints ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_Ours.ok && g_Gpsbabel.ok) {
        std::printf("GPX track of %d points (%.1f MB): ours %.3f s, peak %.1f MB; gpsbabel %.3f s, peak %.1f MB; "
                    "%.1fx gpsbabel's speed, %.0f%% of its peak memory\n",
                    kPoints, static_cast<double>(std::filesystem::file_size(TrackFile())) / (1 << 20), g_Ours.seconds,
                    g_Ours.peakMB, g_Gpsbabel.seconds, g_Gpsbabel.peakMB, g_Gpsbabel.seconds / g_Ours.seconds,
                    100.0 * g_Ours.peakMB / g_Gpsbabel.peakMB);
    }
    std::error_code ec;
    std::filesystem::remove(TrackFile(), ec);
    return 0;
}
