// The whole program painting its map while a finger drags it: the demo town (compiled by
// mkgmap) in a 480 x 640 window with a fix on its main street, each frame a drag step of a few
// pixels and the picture it gives. Three cases:
//   - lines_off:     "Show road name" and "Show area name" off;
//   - lines_on:      both on, the fix standing (a drag, or any redraw between two fixes):
//                    the names found for the fix are shown again without a search;
//   - lines_new_fix: both on and a new fix every frame (a metre apart, the view held): every
//                    frame searches the maps for the road and the area.
// The first two should cost about the same (the second draws the line's text too); the third
// shows what the two searches cost. The counter "searches" is the number of map searches per
// frame. Before the Google Benchmark cases, the three run in turns and their medians are
// printed, which the load of a shared machine disturbs less. The cases "Searches" time the
// two searches of a frame alone. The last picture is saved beside the program.
#include <benchmark/benchmark.h>

#include "app/MapApp.h"
#include "foundation/Geodesy.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kMap = fs::path(TOLMO_FIXTURE_DIR) / "demo" / "demo-town.img";
// "Hauptstrasse", the main street, in the middle of the town (resources/demo/README.md).
const GeoPoint kOnMainStreet(DegreesToUnits(9.2000), DegreesToUnits(48.1000));

// The program's settings and documents live in a folder of their own while it runs.
class ScratchHome {
public:
    ScratchHome()
    {
        char pattern[] = "/tmp/tolmo-bench-paint.XXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            path_ = made;
        fs::create_directories(path_ / ".config");
        ::setenv("HOME", path_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path_ / ".config").c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    ~ScratchHome()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

private:
    fs::path path_;
};

// The view a previous run left: centred on the fix, ScaleD 2000 (about two metres per pixel).
void WriteView(const GeoPoint& centre, uint32_t scaleD)
{
    using namespace platform;
    HKEY key = nullptr;
    if (RegCreateKey(HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key) != ERROR_SUCCESS)
        return;
    uint8_t c[8];
    for (int i = 0; i < 4; ++i) {
        c[i] = static_cast<uint8_t>(static_cast<uint32_t>(centre.lon) >> (8 * i));
        c[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(centre.lat) >> (8 * i));
    }
    RegSetValue(key, L"Center", REG_BINARY, c, 8);
    const uint8_t s[4] = {static_cast<uint8_t>(scaleD), static_cast<uint8_t>(scaleD >> 8),
                          static_cast<uint8_t>(scaleD >> 16), static_cast<uint8_t>(scaleD >> 24)};
    RegSetValue(key, L"ScaleD", REG_DWORD, s, 4);
    RegCloseKey(key);
    RegFlush();
}

struct Program {
    CMapApp app;
    platform::window::CMainWindow window{L"Tolmo", app};
};
Program* g_Program = nullptr;
// Frames over all the cases: the to and fro of the drag goes on from case to case.
int g_Frame = 0;

// One picture: the window paints through its event queue, as it does on the screen.
void Paint(CMapApp& app)
{
    const int before = app.GetPaintCount();
    app.GetPainter().Redraw();
    QElapsedTimer timer;
    timer.start();
    while (app.GetPaintCount() == before && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One drag frame: the map moved by a few pixels (to and fro, so that the fix stays in the
// picture however long the run), with a new fix when asked, and the picture.
void Frame(CMapApp& app, bool newFix)
{
    const int frame = g_Frame++;
    const int step = (frame / 8) % 2 == 0 ? 4 : -4;
    app.OnPointerDrag(platform::gdi::Point{240, 300}, platform::gdi::Point{step, 0});
    if (newFix) {
        // A metre north and back again: the receiver's jitter at a standstill.
        GeoPoint p = kOnMainStreet;
        p.lat += (frame % 2) * 27;
        app.Fix(p, 0.0, 1.0);
    }
    Paint(app);
}

// The lines on or off, and the first picture at the fix; false when no road is named there.
bool Start(CMapApp& app, bool lines)
{
    GetOptions().Set(optShowRoadName, lines);
    GetOptions().Set(optShowAreaName, lines);
    app.Fix(kOnMainStreet, 0.0, 1.0);
    Paint(app);
    return !lines || !app.GetInfoLines().empty();
}

void DragFrames(benchmark::State& state, bool lines, bool newFix)
{
    CMapApp& app = g_Program->app;
    if (!Start(app, lines)) {
        state.SkipWithError("no road named at the fix");
        return;
    }
    const int searches = app.GetPlaceNameSearchCount();
    for (auto _ : state)
        Frame(app, newFix);
    state.counters["searches"] =
        benchmark::Counter(static_cast<double>(app.GetPlaceNameSearchCount() - searches), benchmark::Counter::kAvgIterations);
}

// The three cases in turns, a few frames each, again and again: the machine's other work
// falls on all of them alike, and the medians of the turns are compared.
void PrintTurns(CMapApp& app)
{
    struct Case {
        const char* name;
        bool lines, newFix;
        std::vector<double> perFrame;
    };
    Case cases[] = {{"lines_off", false, false, {}}, {"lines_on", true, false, {}}, {"lines_new_fix", true, true, {}}};
    constexpr int kTurns = 15, kFrames = 20;
    for (int turn = 0; turn < kTurns; ++turn)
        for (Case& c : cases) {
            if (!Start(app, c.lines))
                return;
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < kFrames; ++i)
                Frame(app, c.newFix);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
            c.perFrame.push_back(took.count() / kFrames);
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double off = median(cases[0].perFrame);
    std::printf("Drag frames in turns (%d turns of %d frames, median ms per frame):\n", kTurns, kFrames);
    for (const Case& c : cases) {
        const double m = median(c.perFrame);
        std::printf("  %-14s %7.3f ms  (%+.3f ms, x%.2f against lines_off)\n", c.name, m, m - off, m / off);
    }
    std::fflush(stdout);
}

// The two searches of one frame alone, at the fix, over the maps as the last picture left
// them: through the view (as the context menu makes them, and as every picture with the lines
// on made them before the names were kept) or around the fix (as a new fix makes them now);
// with the decoded objects of the subdivisions or with "Direct paint", which decodes every
// subdivision it walks again for each search.
void Searches(benchmark::State& state, bool aroundFix, bool direct)
{
    CMapApp& app = g_Program->app;
    GetOptions().Set(optDirectPaint, direct);
    if (!Start(app, true)) {
        state.SkipWithError("no road named at the fix");
        return;
    }
    CAtlas& atlas = app.GetAtlas();
    const unsigned scale = static_cast<unsigned>(app.GetPainter().GetScaleD()) >> 8; // "Detail" 0
    size_t found = 0;
    for (auto _ : state) {
        if (aroundFix) {
            CObjectFinder road(CObjectFinder::SearchAreaAround(kOnMainStreet, 100.0), kOnMainStreet, 100.0);
            atlas.PrepareView(scale, road, nullptr);
            atlas.Draw(64, direct);
            CObjectFinder area(CObjectFinder::SearchAreaAround(kOnMainStreet, 0.0), kOnMainStreet, 0.0);
            atlas.PrepareView(scale, area, nullptr);
            atlas.Draw(128, direct);
            atlas.PrepareView(scale, app.GetPainter(), nullptr);
            found += road.GetResult().found;
        } else {
            found += app.FindNearestPolyline(kOnMainStreet, 100.0).found;
            found += app.FindPolygonAt(kOnMainStreet).found;
        }
    }
    benchmark::DoNotOptimize(found);
    GetOptions().Set(optDirectPaint, false);
}

} // namespace

BENCHMARK_CAPTURE(Searches, through_view, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Searches, around_fix, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Searches, through_view_direct, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Searches, around_fix_direct, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DragFrames, lines_off, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DragFrames, lines_on, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DragFrames, lines_new_fix, true, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!fs::exists(kMap)) {
        std::fprintf(stderr, "%s is missing (the build compiles it with mkgmap)\n", kMap.c_str());
        return 1;
    }
    // No window on the desktop while it runs.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ScratchHome home;
    platform::gdi::EnsureGuiApplication();
    platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) { return platform::IDOK; });
    WriteView(kOnMainStreet, 2000);
    auto program = std::make_unique<Program>();
    if (!program->window.Create(480, 640)) {
        std::fprintf(stderr, "the main window could not be made\n");
        return 1;
    }
    program->app.GetGPSPort().Stop(); // the fixes come from here
    GetOptions().Set(optShowGarminMaps, true);
    // The fixes must not move the view: the drag alone does. Nor may they make a track that
    // grows from frame to frame, on the map and on the disk.
    GetOptions().Set(optFollowCursor, false);
    GetOptions().Set(optShowCurrentTrack, false);
    GetOptions().Set(optWriteTrack, false);
    program->app.ApplyOptions();
    if (!program->app.GetAtlas().AddMap(platform::FromUtf8(kMap.string()), program->app.GetPainter())) {
        std::fprintf(stderr, "%s could not be opened\n", kMap.c_str());
        return 1;
    }
    program->window.Show();
    g_Program = program.get();
    PrintTurns(program->app);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last picture, beside the program: the frames drew the town, not an empty map.
    program->window.GrabToPng((fs::path(argv[0]).parent_path() / "paint-drag-frame.png").string());
    g_Program = nullptr;
    program->app.Exit();
    program.reset();
    platform::SetMessageBoxHandler(nullptr);
    platform::RegShutdown();
    return 0;
}
