// Loading and merging a large waypoint list happen on the interface thread while the GPS
// thread waits for nothing but the final swap: both must stay linear in the number of points.
// gpsbabel reading the same GPX file is timed beside ours as the yardstick. The waypoints
// dialog's list is filled as the dialog fills it: names taken under the lock, then the sorted
// list view filled without it.
#include "foundation/GlobalLock.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Window.h"
#include "tracks/Waypoints.h"
#include "ui/ListView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kPoints = 100000;

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() / "tolmo-bench-waypoints";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

double Lat(int i)
{
    return 47.0 + (i % 1000) * 0.001;
}

double Lon(int i)
{
    return 11.0 + (i / 1000) * 0.001;
}

// A GPX waypoint file of the program's own kind with kPoints distinct points.
std::filesystem::path GpxFile()
{
    static const std::filesystem::path path = [] {
        const auto p = Folder() / "points.gpx";
        std::ofstream out(p);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
               "<metadata><desc>Tolmo file only for waypoints</desc></metadata>\n";
        char line[256];
        for (int i = 0; i < kPoints; ++i) {
            std::snprintf(line, sizeof line,
                          "<wpt lat=\"%.6f\" lon=\"%.6f\"><ele>%d</ele><name>Point %d</name></wpt>\n", Lat(i),
                          Lon(i), 500 + i % 300, i);
            out << line;
        }
        out << "</gpx>\n";
        return p;
    }();
    return path;
}

std::filesystem::path WptFile()
{
    static const std::filesystem::path path = [] {
        const auto p = Folder() / "points.wpt";
        std::ofstream out(p);
        out << "OziExplorer Waypoint File Version 1.0\nWGS 84\nReserved 2\nReserved 3\n";
        char line[256];
        for (int i = 0; i < kPoints; ++i) {
            std::snprintf(line, sizeof line, "%d,Point %d,%.8f,%.8f, ,0,1,3,0,65535,,0,0,0,%d\n", i + 1, i, Lat(i),
                          Lon(i), 1640 + i % 900);
            out << line;
        }
        return p;
    }();
    return path;
}

// The whole file into a fresh list at each step; `failure` where a load misses points.
void LoadWhole(benchmark::State& state, const std::filesystem::path& file, const char* failure)
{
    const std::wstring path = file.wstring();
    for (auto _ : state) {
        CWaypoints w;
        if (!w.Load(path) || w.GetPointCount() != kPoints)
            state.SkipWithError(failure);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void LoadGpx(benchmark::State& state) { LoadWhole(state, GpxFile(), "the GPX file did not load whole"); }

void LoadWpt(benchmark::State& state) { LoadWhole(state, WptFile(), "the .wpt file did not load whole"); }

// 100,000 points into a list of 100,000 of which half are at the same positions.
void Merge(benchmark::State& state)
{
    CWaypoints incoming;
    for (int i = 0; i < kPoints; ++i)
        incoming.InsertPoint(CWaypoints::CPoint(Lon(i), Lat(i), 0, L"incoming"));
    for (auto _ : state) {
        state.PauseTiming();
        CWaypoints list;
        for (int i = kPoints / 2; i < kPoints + kPoints / 2; ++i)
            list.InsertPoint(CWaypoints::CPoint(Lon(i), Lat(i), 0, L"here"));
        state.ResumeTiming();
        list.Merge(incoming);
        if (list.GetPointCount() != kPoints + kPoints / 2)
            state.SkipWithError("the merge took a wrong number of points");
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// gpsbabel reading the same GPX file (its start-up included), timed by the wall clock.
void GpsbabelGpx(benchmark::State& state)
{
    if (std::system("gpsbabel -V > /dev/null 2>&1") != 0) {
        state.SkipWithError("gpsbabel is not installed");
        return;
    }
    const std::string command = "gpsbabel -i gpx -f '" + GpxFile().string() + "' -o unicsv -F /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gpsbabel failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// 100,000 points, named in no order, into the sorted list of the waypoints dialog: the time
// from the empty list to the filled one, and how long the lock is held for it.
void FillList(benchmark::State& state)
{
    CWaypoints waypoints;
    for (int i = 0; i < kPoints; ++i)
        waypoints.InsertPoint(
            CWaypoints::CPoint(Lon(i), Lat(i), 0, (i % 3 ? L"Point " : L"point ") + std::to_wstring((i * 7919) % kPoints)));
    const platform::HWND window = platform::CreateContainerWindow(nullptr, L"Waypoints", 480, 640);
    CListView list;
    list.Create(window, true);
    list.AddColumn(L"Name", 400);
    double locked = 0;
    for (auto _ : state) {
        platform::ListViewDeleteAllItems(list.GetWindow());
        CListViewRows rows;
        const auto start = std::chrono::steady_clock::now();
        {
            CGlobalLock lock;
            waypoints.EnumPointsNear(rows, GeoPoint{}, 40000000);
        }
        locked += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        list.AddRows(rows);
        if (platform::ListViewGetItemCount(list.GetWindow()) != kPoints)
            state.SkipWithError("the list misses points");
    }
    state.counters["locked_ms"] = benchmark::Counter(locked * 1000 / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kPoints);
    platform::DestroyWindow(window);
}

} // namespace

BENCHMARK(FillList)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGpx)->Unit(benchmark::kMillisecond);
BENCHMARK(GpsbabelGpx)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(LoadWpt)->Unit(benchmark::kMillisecond);
BENCHMARK(Merge)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    // The list view needs the interface, but no window on the desktop while it runs.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
