// The map is drawn whole at every paint, up to 60 times a second on a handheld: one frame
// of a busy 480 by 640 map (areas, roads with two pens, haloed labels, icons, the copy of
// the back buffer to the window) must take a small part of 16 ms. The single operations
// show where the time of a frame goes.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Surface.h"
#include "platform/resources/Resources.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace platform::gdi;

namespace {

// Draws a random but repeatable map scene into a memory bitmap and times both the whole frame and
// its single operations. The benchmarks share one Scene, whose context and back bitmap keep the
// selections, text settings and pixels the previous benchmark left. So each one selects the pen,
// brush or font it needs before its timed loop. Frame paints background, areas, roads, labels and
// icons in that order, then copies the result to the window context it is given.
constexpr int kWidth = 480;
constexpr int kHeight = 640;

struct Scene {
    std::vector<std::vector<Point>> areas;
    std::vector<std::vector<Point>> roads;
    std::vector<Point> labels;
    BitmapPtr back = Bitmap::Create(kWidth, kHeight);
    // Shared by the benchmarks that draw the scene, so a setting made in one stays in force for
    // the next.
    std::unique_ptr<DeviceContext> dc = DeviceContext::CreateMemory();
    std::vector<PenPtr> pens;
    PenPtr outline = Pen::Create(PenStyle::Solid, 1, Rgb(0, 90, 40)); // areas: width 1
    std::vector<BrushPtr> brushes;
    FontPtr font;
    IconPtr icon;
    BrushPtr background = Brush::CreateSolid(Rgb(255, 255, 255));

    Scene()
    {
        EnsureGuiApplication();
        // The fixed seed gives the same scene on each run with the same C library. The order of
        // the rnd calls matters too: one more call here would shift all shapes after it.
        std::srand(7);
        auto rnd = [](int n) { return std::rand() % n; };
        for (int i = 0; i < 150; ++i) {
            std::vector<Point> a;
            const int cx = rnd(kWidth), cy = rnd(kHeight);
            // Corners fall from 60 left or above the centre to 59 right or below, in random order,
            // so outlines cross themselves and may leave the bitmap.
            for (int k = 0; k < 30; ++k)
                a.push_back({cx + rnd(120) - 60, cy + rnd(120) - 60});
            areas.push_back(a);
        }
        for (int i = 0; i < 300; ++i) {
            std::vector<Point> r;
            int x = rnd(kWidth), y = rnd(kHeight);
            // Each step moves -20 to 20 pixels on both axes from the last point, so a road is a
            // connected walk of 19 short segments that may run off the bitmap.
            for (int k = 0; k < 20; ++k) {
                x += rnd(41) - 20;
                y += rnd(41) - 20;
                r.push_back({x, y});
            }
            roads.push_back(r);
        }
        for (int i = 0; i < 100; ++i)
            labels.push_back({rnd(kWidth - 60), rnd(kHeight - 20)});
        // pens[i] has width i + 1: pens[3] is 4 wide and pens[1] is 2 wide. Only the pen of width
        // 1 is dashed.
        for (int w : {1, 2, 3, 4})
            pens.push_back(Pen::Create(w == 1 ? PenStyle::Dash : PenStyle::Solid, w, Rgb(40 * w, 0, 0)));
        for (int i = 0; i < 8; ++i)
            brushes.push_back(Brush::CreateSolid(Rgb(30 * i, 200, 100)));
        FontSpec spec;
        spec.height = 14;
        font = Font::Create(spec);
        const auto png = platform::FindResource("icons/flag");
        icon = Icon::FromPng(png->data(), png->size());
        // From here on, drawing through dc lands in back, and copies from dc read it.
        dc->SelectBitmap(back);
    }
};

Scene& GetScene()
{
    // Built at the first call, which each benchmark makes before its loop, so the setup is not
    // timed.
    static Scene scene;
    return scene;
}

void Frame(Scene& s, DeviceContext& window)
{
    DeviceContext& dc = *s.dc;
    // Covers the previous frame, since the same bitmap is drawn again at each iteration.
    dc.FillRect(Rect{0, 0, kWidth, kHeight}, *s.background);
    for (std::size_t i = 0; i < s.areas.size(); ++i) {
        dc.SelectPen(s.outline);
        dc.SelectBrush(s.brushes[i % s.brushes.size()]);
        dc.Polygon(s.areas[i].data(), int(s.areas[i].size()));
    }
    // The 4 pixel line goes first and the 2 pixel line over it, leaving about a pixel of the wide
    // pen as an edge on either side.
    for (std::size_t i = 0; i < s.roads.size(); ++i) {
        dc.SelectPen(s.pens[3]);
        dc.Polyline(s.roads[i].data(), int(s.roads[i].size()));
        dc.SelectPen(s.pens[1]);
        dc.Polyline(s.roads[i].data(), int(s.roads[i].size()));
    }
    dc.SelectFont(s.font);
    dc.SetBkMode(BkMode::Transparent);
    static const wchar_t* names[] = {L"Hauptstrasse", L"Silbersee", L"Bahnhof Lindmoor", L"Stadtpark"};
    // Four white copies one pixel left, right, up and down form the halo, and the black one must
    // come last to lie on top. The transparent background keeps a copy from painting a box over
    // the earlier ones. That is 500 TextOut calls for 100 labels.
    for (std::size_t i = 0; i < s.labels.size(); ++i) {
        const Point p = s.labels[i];
        const wchar_t* text = names[i % 4];
        dc.SetTextColor(Rgb(255, 255, 255));
        dc.TextOut(p.x - 1, p.y, text);
        dc.TextOut(p.x + 1, p.y, text);
        dc.TextOut(p.x, p.y - 1, text);
        dc.TextOut(p.x, p.y + 1, text);
        dc.SetTextColor(0);
        dc.TextOut(p.x, p.y, text);
    }
    for (int i = 0; i < 30; ++i)
        dc.DrawIcon(s.labels[i].x, s.labels[i].y, *s.icon);
    window.BitBlt(0, 0, kWidth, kHeight, &dc, 0, 0, Rop::SrcCopy);
}

void MapFrame(benchmark::State& state)
{
    Scene& s = GetScene();
    Surface surface(kWidth, kHeight);
    Rect paint;
    // Begun once, outside the loop, so the time covers Frame alone.
    auto window = surface.BeginPaint(&paint);
    for (auto _ : state)
        Frame(s, *window);
}
BENCHMARK(MapFrame)->Unit(benchmark::kMillisecond);

void Polygons(benchmark::State& state)
{
    Scene& s = GetScene();
    s.dc->SelectPen(s.outline);
    // Selected once, while Frame selects again for each area, so this shows the cost of the
    // polygons by themselves.
    s.dc->SelectBrush(s.brushes[2]);
    for (auto _ : state)
        for (const auto& a : s.areas)
            s.dc->Polygon(a.data(), int(a.size()));
    state.SetItemsProcessed(state.iterations() * int64_t(s.areas.size()));
}
BENCHMARK(Polygons);

void WideRoads(benchmark::State& state)
{
    Scene& s = GetScene();
    s.dc->SelectPen(s.pens[3]);
    for (auto _ : state)
        for (const auto& r : s.roads)
            s.dc->Polyline(r.data(), int(r.size()));
    state.SetItemsProcessed(state.iterations() * int64_t(s.roads.size()));
}
BENCHMARK(WideRoads);

void HaloLabels(benchmark::State& state)
{
    Scene& s = GetScene();
    s.dc->SelectFont(s.font);
    s.dc->SetBkMode(BkMode::Transparent);
    for (auto _ : state)
        for (const Point& p : s.labels)
            for (int k = 0; k < 5; ++k)
                s.dc->TextOut(p.x + k % 2, p.y, L"Bahnhofstrasse");
    // Counts labels, not calls: 100 items stand for 500 TextOut calls.
    state.SetItemsProcessed(state.iterations() * int64_t(s.labels.size()));
}
BENCHMARK(HaloLabels);

void RotatedLabels(benchmark::State& state)
{
    // Line labels lie along their lines: nearly every one at an angle of its own, each
    // drawn five times for its halo.
    Scene& s = GetScene();
    // Created before the loop, so the timing takes in selecting and drawing with the fonts but not
    // making them.
    std::vector<FontPtr> fonts;
    for (std::size_t i = 0; i < s.labels.size(); ++i) {
        FontSpec spec;
        spec.height = 16;
        spec.weight = 700;
        // The angles differ for all 100 labels: label 97 gets 3589, and label 98 wraps from 3626
        // to 26.
        spec.escapement = int(i * 37 % 3600);
        fonts.push_back(Font::Create(spec));
    }
    s.dc->SetBkMode(BkMode::Transparent);
    for (auto _ : state)
        for (std::size_t i = 0; i < s.labels.size(); ++i) {
            s.dc->SelectFont(fonts[i]);
            for (int k = 0; k < 5; ++k)
                s.dc->TextOut(s.labels[i].x + k % 2, s.labels[i].y, L"Seestrasse");
        }
    state.SetItemsProcessed(state.iterations() * int64_t(s.labels.size()));
}
BENCHMARK(RotatedLabels);

void CopyToWindow(benchmark::State& state)
{
    Scene& s = GetScene();
    Surface surface(kWidth, kHeight);
    auto window = surface.GetDC();
    for (auto _ : state)
        window->BitBlt(0, 0, kWidth, kHeight, s.dc.get(), 0, 0, Rop::SrcCopy);
}
BENCHMARK(CopyToWindow);

void LowLight(benchmark::State& state)
{
    Scene& s = GetScene();
    BitmapPtr dimmed = Bitmap::Create(kWidth, kHeight);
    auto dc = DeviceContext::CreateMemory();
    dc->SelectBitmap(dimmed);
    for (auto _ : state) {
        // Blackness needs no source, hence the null. Without this reset each blend would mix with
        // the previous result and the picture would brighten from pass to pass.
        dc->BitBlt(0, 0, kWidth, kHeight, nullptr, 0, 0, Rop::Blackness);
        // 128 of 255 is about half, so over black a channel of 200 comes out near 100.
        dc->AlphaBlend(0, 0, kWidth, kHeight, *s.dc, 0, 0, kWidth, kHeight, 128);
    }
}
BENCHMARK(LowLight);

} // namespace

BENCHMARK_MAIN();
