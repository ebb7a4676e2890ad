// Loading a long GPX recording: a track of 500,000 points (about 50 MB), generated once, read
// by our track loader and by gpsbabel in the same run. The goal is five times gpsbabel's speed
// with no more memory at the peak than gpsbabel takes. Each side is also run as a process of
// its own, so that its peak resident memory is measured alone; the figures are printed at the
// end. The same track written in Latin-1 (converted as it is read) and a waypoint file of
// 500,000 points (about 60 MB) are measured alike: no more memory than gpsbabel either.
#include "tracks/TrackList.h"
#include "tracks/Waypoints.h"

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

enum Kind { kTrack, kLatin1Track, kWaypoints, kKinds };
const char* const kKindNames[kKinds] = {"track", "Latin-1 track", "waypoints"};

std::filesystem::path TempFile(const char* name)
{
    return std::filesystem::temp_directory_path() /
           ("tolmo-bench-gpxread-" + std::to_string(::getpid()) + "-" + name + ".gpx");
}

// Written once, as a receiver's recording: one point a second along a slow curve, with
// elevation and time, one trkpt per line. In Latin-1 the track's name holds letters of it.
std::filesystem::path WriteTrack(const char* name, bool latin1)
{
    const std::filesystem::path p = TempFile(name);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        return p;
    std::fprintf(f,
                 "<?xml version=\"1.0\" encoding=\"%s\" standalone=\"yes\"?>\n"
                 "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                 "<trk><name>%s</name>\n<trkseg>\n",
                 latin1 ? "ISO-8859-1" : "UTF-8", latin1 ? "Lange Aufzeichnung \xFC\xE4\xDF" : "Long recording");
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
}

// A waypoint file of the program's own kind with as many points, each with a name, an
// elevation, a time, a description and the program's extensions.
std::filesystem::path WriteWaypoints()
{
    const std::filesystem::path p = TempFile("waypoints");
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        return p;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
               "xmlns:Tolmo=\"http://example.org/tolmo\">\n"
               "<metadata><desc>Tolmo file only for waypoints</desc></metadata>\n",
               f);
    for (int i = 0; i < kPoints; ++i)
        std::fprintf(f,
                     "<wpt lat=\"%.8f\" lon=\"%.8f\"><ele>%d</ele><time>2026-06-01T12:00:00Z</time>"
                     "<name>Point %d</name><desc>bench</desc><extensions><Tolmo:radius>%d</Tolmo:radius>"
                     "</extensions></wpt>\n",
                     47.0 + (i % 1000) * 0.001, 11.0 + (i / 1000) * 0.001, 500 + i % 300, i, i % 7 * 50);
    std::fputs("</gpx>\n", f);
    std::fclose(f);
    return p;
}

// The files written so far (each on its first use).
std::filesystem::path g_Files[kKinds];

const std::filesystem::path& FileOf(Kind kind)
{
    if (g_Files[kind].empty())
        g_Files[kind] = kind == kTrack         ? WriteTrack("track", false)
                        : kind == kLatin1Track ? WriteTrack("latin1", true)
                                               : WriteWaypoints();
    return g_Files[kind];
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

RunResult g_Ours[kKinds], g_Gpsbabel[kKinds];

void Report(benchmark::State& state, Kind kind, const RunResult& r)
{
    state.counters["peak_MB"] = r.peakMB;
    state.counters["points"] = kPoints;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(FileOf(kind))) / (1 << 20);
}

// The command run at each step, timed by hand; the last run kept in `last` and reported.
void RunTimed(benchmark::State& state, Kind kind, const std::vector<std::string>& command, const char* failure,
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
    Report(state, kind, last);
}

// Whether our loader reads the file whole: the track's points or the waypoints.
bool LoadWhole(Kind kind, const std::filesystem::path& file)
{
    if (kind == kWaypoints) {
        std::list<CWaypoints::CPoint> points;
        bool own = false;
        std::wstring reason;
        return CWaypoints::ReadGpx(file.wstring(), points, own, reason) && own &&
               points.size() == static_cast<size_t>(kPoints);
    }
    CTrackList list;
    const int index = list.LoadGpxFile(file.wstring());
    return index >= 0 && list.GetTrack(index).GetPointCount() == kPoints;
}

// Our loader in this process.
void Load(benchmark::State& state, Kind kind)
{
    const std::filesystem::path& file = FileOf(kind);
    for (auto _ : state) {
        if (!LoadWhole(kind, file)) {
            state.SkipWithError("the file did not load whole");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Our loader as a process of its own, as gpsbabel runs.
void LoadProcess(benchmark::State& state, Kind kind)
{
    RunTimed(state, kind, {SelfPath(), "--load", std::to_string(kind), FileOf(kind).string()},
             "the loading process failed", g_Ours[kind]);
}

void Gpsbabel(benchmark::State& state, Kind kind)
{
    RunTimed(state, kind, {"gpsbabel", "-i", "gpx", "-f", FileOf(kind).string(), "-o", "unicsv", "-F", "/dev/null"},
             "gpsbabel is not installed or failed", g_Gpsbabel[kind]);
}

void Options()
{
    GetOptions().Add(L"Quick read gpx (no time, no elevation)", L"QuickReadGPX", false, optQuickReadGPX);
    GetOptions().Add(L"Read multitrack file as single track", L"MultitrackAsSingle", true, optMultitrackAsSingle);
}

} // namespace

BENCHMARK_CAPTURE(Load, track, kTrack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadProcess, track, kTrack)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(Gpsbabel, track, kTrack)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(Load, latin1_track, kLatin1Track)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadProcess, latin1_track, kLatin1Track)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(Gpsbabel, latin1_track, kLatin1Track)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(Load, waypoints, kWaypoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LoadProcess, waypoints, kWaypoints)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(Gpsbabel, waypoints, kWaypoints)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    Options();
    if (argc == 4 && std::string(argv[1]) == "--load") {
        const int kind = std::atoi(argv[2]);
        if (kind < 0 || kind >= kKinds)
            return 2;
        return LoadWhole(static_cast<Kind>(kind), argv[3]) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int k = 0; k < kKinds; ++k) {
        if (!g_Ours[k].ok || !g_Gpsbabel[k].ok)
            continue;
        std::printf("GPX %s of %d points (%.1f MB): ours %.3f s, peak %.1f MB; gpsbabel %.3f s, peak %.1f MB; "
                    "%.1fx gpsbabel's speed, %.0f%% of its peak memory\n",
                    kKindNames[k], kPoints, static_cast<double>(std::filesystem::file_size(FileOf(Kind(k)))) / (1 << 20),
                    g_Ours[k].seconds, g_Ours[k].peakMB, g_Gpsbabel[k].seconds, g_Gpsbabel[k].peakMB,
                    g_Gpsbabel[k].seconds / g_Ours[k].seconds, 100.0 * g_Ours[k].peakMB / g_Gpsbabel[k].peakMB);
    }
    for (const std::filesystem::path& file : g_Files) {
        std::error_code ec;
        if (!file.empty())
            std::filesystem::remove(file, ec);
    }
    return 0;
}
