// The demo town drawn as the paint routine draws it (areas, lines, points through the painter
// from the compiled map): the label of the park stays whole although a pond inside it is drawn
// after the park. The picture is kept in the build folder (render/demo-stadtpark.png).
#include "tests/app/AppTestSupport.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/TestPng.h"
#include "vectormap/Atlas.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

using namespace display_test;

// Where a text is drawn last (the text colour over its halo), and in which font.
struct TextRecorder final : DrawRecorder {
    std::wstring wanted;
    std::optional<Point> at;
    FontPtr font;
    Color color = 0;
    void FillRect(const Rect&, const Brush&) override {}
    void Polygon(const Point*, int, const PenPtr&, const BrushPtr&) override {}
    void Polyline(const Point*, int, const PenPtr&) override {}
    void Text(int x, int y, std::wstring_view text, const FontPtr& f, Color c) override
    {
        if (text == wanted) {
            at = Point{x, y};
            font = f;
            color = c;
        }
    }
    void DrawIcon(int, int, const Icon&) override {}
    void Rounded(const Rect&, int, int, const PenPtr&, const BrushPtr&) override {}
};

class DemoAreaLabels : public PainterTest {};

TEST_F(DemoAreaLabels, TheParkKeepsItsWholeLabelOverThePondDrawnAfterIt)
{
    const std::filesystem::path map = app_test::DemoMap();
    if (map.empty() || !std::filesystem::exists(map))
        GTEST_SKIP() << "mkgmap could not build the demo map";
    constexpr int kW = 480, kH = 640;
    // The park's middle, 300 m east and 325 m north of the town's centre.
    PutCenter(GeoPoint(DegreesToUnits(9.2 + 300 / 74240.0), DegreesToUnits(48.1 + 325 / 111195.0)));
    PutScale(3000);
    InitPainter();
    painter->LoadSchemeResources(false);

    TextRecorder rec;
    rec.wanted = L"Stadtpark";
    CAtlas atlas;
    ASSERT_TRUE(atlas.AddMap(map.wstring(), *painter));
    auto render = [&](bool all) {
        BeginPass(kW, kH);
        canvas.GetDC()->SetRecorder(&rec);
        atlas.PrepareView(static_cast<unsigned>(painter->GetScaleD()) >> 9, *painter, nullptr);
        atlas.Draw(128, false);
        if (all) {
            atlas.Draw(64, false);
            atlas.Draw(16, false);
        }
        painter->PaintScaleBar();
        painter->EndPaintPass();
        canvas.GetDC()->SetRecorder(nullptr);
    };
    // The whole picture, for a person to look at; the paths through the park go over its label.
    render(true);
    const std::string dir = std::string(TOLMO_BUILD_DIR) + "/render";
    std::filesystem::create_directories(dir);
    auto swap = [](Color c) { return (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c); };
    WritePng(dir + "/demo-stadtpark.png", kW, kH, [&](int x, int y) { return 0xFF000000u | swap(At(x, y)); });
    // The areas alone, whose labels nothing may cover.
    rec.at.reset();
    render(false);
    ASSERT_TRUE(rec.at.has_value()) << "the park's label is drawn";

    // The label alone on white, where it was drawn: every pixel of its glyphs must be in the
    // map's picture just the same.
    CMemoryDC alone;
    alone.Ensure(CSharedDCPtr(), kW, kH);
    alone.GetDC()->FillRect(Rect{0, 0, kW, kH}, *Brush::CreateSolid(0xFFFFFF));
    alone.GetDC()->SetBkMode(BkMode::Transparent);
    alone.GetDC()->SelectFont(rec.font);
    alone.GetDC()->SetTextColor(rec.color);
    alone.GetDC()->TextOut(rec.at->x, rec.at->y, rec.wanted);
    auto near = [](Color a, Color b) {
        auto d = [](unsigned x, unsigned y) { return x > y ? x - y : y - x; };
        return std::max({d(RedOf(a), RedOf(b)), d(GreenOf(a), GreenOf(b)), d(BlueOf(a), BlueOf(b))}) < 0x30;
    };
    int glyph = 0, kept = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!near(alone.GetDC()->GetPixel(x, y), rec.color))
                continue; // not the core of a glyph
            ++glyph;
            kept += near(At(x, y), rec.color);
        }
    EXPECT_GT(glyph, 50);
    EXPECT_EQ(kept, glyph) << "parts of the label are covered";
}

} // namespace
