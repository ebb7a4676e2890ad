/*
 * Drives the painter against a 240 by 320 canvas and checks the result in three ways: pixels read
 * back from the canvas, the points left in the painter's buffer, and the order of the drawing
 * calls. The fixture writes its own scheme and icon into a temporary directory and opens a paint
 * pass, so each test starts with known colours for its types. Lines and areas go through a start
 * call, a series of screen points and FinishObject, while points go straight to PaintPoint with a
 * geographic position. Area labels are held back until something other than an area is drawn or
 * the pass ends, so several tests depend on the order of these calls.
 */
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/TestPng.h"

#include <filesystem>
#include <fstream>
#include <vector>

using namespace display_test;

namespace {

constexpr Color kWhite = 0xFFFFFF;
constexpr Color kRed = Rgb(255, 0, 0);
constexpr Color kGreen = Rgb(0, 255, 0);
constexpr Color kBlue = Rgb(0, 0, 255);

class Painter : public PainterTest {
protected:
    void SetUp() override
    {
        PainterTest::SetUp();
        InitPainter();
        painter->LoadSchemeResources(false);
        // Icons of our own: a green square for waypoints and for type 0x2F00.
        std::filesystem::create_directories(dir / "icons");
        WriteSolidPng((dir / "icons" / "green.png").string(), 32, 32, 0xFF00FF00);
        const std::string scheme = (dir / "test.qxc").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before LoadSchemeFile opens the same path.
        std::ofstream(scheme) << "\"icons\"\n10 FFFF \"green\"\n10 2F00 \"green\"\n10 FFFE \"green\"\n"
                                 "80 60 00 00 FF\n40 61 00 FF 00 0 1\n40 161 00 FF 00 0 1\n";
        painter->LoadSchemeResources(false);
        painter->LoadSchemeFile(platform::FromUtf8(scheme));
        BeginPass(240, 320);
    }
    // Uses the view of the current pass, so it needs BeginPass first. It lets a test name the
    // pixel at which PaintPoint, which takes geographic positions, should draw.
    GeoPoint Geo(int x, int y) { return painter->ScreenToGeo(Point{x, y}); }
    // Copies the buffer, which can still be read after FinishObject and then shows the points as
    // that call changed them.
    std::vector<Point> Stored() const
    {
        return std::vector<Point>(painter->GetPoints(), painter->GetPoints() + painter->GetPointCount());
    }
    // The right and bottom edges are excluded, so a full canvas gives 240 * 320 = 76800. Tests
    // pass 0 to count the black pixels of text.
    int Count(Color c, Rect r) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == c;
        return n;
    }
    TempDir dir;
};

TEST_F(Painter, RunsBeyondOneEdgeKeepTheirFirstAndLastPoints)
{
    painter->StartPolyline(0x61, nullptr);
    // x runs from 300 to 304, all beyond the right edge at 240. A line keeps only the two ends of
    // such a run.
    for (int i = 0; i < 5; ++i)
        painter->AddScreenPoint(300 + i, 10 * i);
    painter->AddScreenPoint(100, 100);
    EXPECT_EQ(Stored(), (std::vector<Point>{{300, 0}, {304, 40}, {100, 100}}));

    painter->StartPolygon(0x60, nullptr);
    for (int i = 0; i < 5; ++i)
        painter->AddScreenPoint(300 + i, 10 * i);
    painter->AddScreenPoint(100, 100);
    // An area also keeps the second point of the run, (301, 10), which the line dropped.
    EXPECT_EQ(Stored(), (std::vector<Point>{{300, 0}, {301, 10}, {304, 40}, {100, 100}}));

    painter->StartPolyline(0x61, nullptr);
    painter->AddScreenPoint(10, 10);
    painter->AddScreenPoint(10, 10);
    painter->AddScreenPoint(20, 10);
    EXPECT_EQ(Stored(), (std::vector<Point>{{10, 10}, {20, 10}})) << "duplicates are dropped";
    // The right and bottom of the object box are the largest coordinates themselves, not one past
    // them, so a level line has a box of height 0.
    EXPECT_EQ(painter->GetObjectBox(), (Rect{10, 10, 20, 10}));
}

TEST_F(Painter, TheBufferStopsAtItsLimitButAFullAreaStillCloses)
{
    painter->SetAreasAsOutline(true);
    painter->StartPolygon(0x60, nullptr);
    // The points must not be thinned out, or the limit would not be reached: all lie on the
    // canvas, and x switches between 200 and 20 so that no two neighbours are equal.
    for (int i = 0; i < 10100; ++i)
        painter->AddScreenPoint(i % 2 ? 20 : 200, 10 + i % 300);
    EXPECT_EQ(painter->GetPointCount(), CGDIPainter::kMaxPoints);
    painter->FinishObject(); // the closing point goes to the spare slot
    SUCCEED();
}

TEST_F(Painter, AreasAreFilledWithAllTheirPoints)
{
    // 300 points: a comb along the top, then the bottom corners. The first 256 points
    // alone would make a sliver along the top.
    painter->StartPolygon(0x60, nullptr);
    // x climbs in whole pixels from 10 to 10 + 297 * 220 / 298 = 229 and sometimes repeats. The
    // alternating y keeps neighbours different, so none of the 300 points is dropped as a
    // duplicate.
    for (int i = 0; i < 298; ++i)
        painter->AddScreenPoint(10 + i * 220 / 298, i % 2 ? 10 : 12);
    painter->AddScreenPoint(230, 300);
    painter->AddScreenPoint(10, 300);
    ASSERT_EQ(painter->GetPointCount(), 300);
    painter->FinishObject();
    EXPECT_EQ(At(120, 200), kBlue);
    EXPECT_EQ(At(120, 290), kBlue);

    // With areas as outline the closing segment is drawn as well.
    canvas.GetDC()->FillRect(Rect{0, 0, 240, 320}, *Brush::CreateSolid(kWhite));
    painter->SetAreasAsOutline(true);
    painter->StartPolygon(0x60, nullptr);
    painter->AddScreenPoint(20, 20);
    painter->AddScreenPoint(200, 20);
    painter->AddScreenPoint(200, 200);
    painter->FinishObject();
    EXPECT_EQ(At(110, 110), kBlue) << "closing diagonal";
    EXPECT_EQ(At(100, 20), kBlue);
    // (150, 60) lies inside the triangle, so white here shows that only its outline was drawn.
    EXPECT_EQ(At(150, 60), kWhite) << "not filled";
}

TEST_F(Painter, Type4BIsNeverDrawnAndUnknownTypesFollowTheSwitch)
{
    // Both an area and a line style are given to 0x4B, so a blank canvas cannot be put down to a
    // missing style.
    painter->ParseSchemeLine("80 4B 00 00 00", L"");
    painter->ParseSchemeLine("40 4B 00 00 00 0 3", L"");
    auto area = [&](unsigned type) {
        canvas.GetDC()->FillRect(Rect{0, 0, 240, 320}, *Brush::CreateSolid(kWhite));
        painter->StartPolygon(type, L"Label");
        painter->AddScreenPoint(20, 20);
        painter->AddScreenPoint(200, 20);
        painter->AddScreenPoint(200, 200);
        painter->AddScreenPoint(20, 200);
        painter->FinishObject();
    };
    area(0x4B);
    EXPECT_EQ(Count(kWhite, Rect{0, 0, 240, 320}), 240 * 320);
    painter->StartPolyline(0x4B, nullptr);
    painter->AddScreenPoint(0, 100);
    painter->AddScreenPoint(239, 100);
    painter->FinishObject();
    EXPECT_EQ(At(100, 100), kWhite);

    painter->SetShowUnknownTypes(false);
    // 0x7E has no style in the scheme, so the switch alone decides whether it appears. When shown,
    // it is red.
    area(0x7E);
    EXPECT_EQ(Count(kWhite, Rect{0, 0, 240, 320}), 240 * 320) << "no area and no label";
    painter->SetShowUnknownTypes(true);
    area(0x7E);
    EXPECT_EQ(At(100, 100), kRed);
    EXPECT_EQ(At(20, 100), kRed);
}

TEST_F(Painter, OneWayLinesShiftRightOfTravelAndGetBarbsFrom26Pixels)
{
    painter->StartPolyline(0x161, nullptr);
    painter->AddScreenPoint(100, 100);
    painter->AddScreenPoint(120, 100);
    painter->FinishObject();
    // Travel is to the right, so its right-hand side is down the screen and y goes from 100 to
    // 102. At 20 pixels the line is too short for barbs.
    EXPECT_EQ(Stored(), (std::vector<Point>{{100, 102}, {120, 102}}));

    painter->StartPolyline(0x161, nullptr);
    painter->AddScreenPoint(100, 100);
    painter->AddScreenPoint(126, 100);
    painter->FinishObject();
    // u = (6, 0): barbs at (tip - 6, tip.y -/+ 6).
    EXPECT_EQ(Stored(), (std::vector<Point>{{100, 102}, {126, 102}, {120, 96}, {126, 102}, {120, 108}, {126, 102}}));
    EXPECT_EQ(At(123, 99), kGreen);
}

TEST_F(Painter, WaypointIconsCollideAndHideTheirLabels)
{
    painter->PaintPoint(0xFFFF, Geo(100, 100), L"First");
    painter->PaintPoint(0xFFFF, Geo(110, 100), L"Second");
    // Icon of the first: centred on (100 + 7, 100 - 8), 32 by 32.
    EXPECT_EQ(At(107, 92), kGreen);
    // The first icon covers x from 91 to 122 and the second would cover 101 to 132. Column 125 is
    // therefore one that only the second could have painted.
    EXPECT_EQ(At(91 + 32 + 2, 92), kWhite) << "the second icon, 10 pixels right, is not drawn";
    EXPECT_GT(Count(0, Rect{109, 84, 200, 110}), 0) << "the first label";
}

TEST_F(Painter, AnUnknownPointReservesItsPlaceEvenWhenNotShown)
{
    painter->SetShowUnknownTypes(false);
    painter->PaintPoint(0x1234, Geo(100, 100), L"Hidden");
    EXPECT_EQ(Count(kWhite, Rect{0, 0, 240, 320}), 240 * 320);
    painter->PaintPoint(0x2F00, Geo(105, 105), nullptr);
    EXPECT_EQ(Count(kGreen, Rect{0, 0, 240, 320}), 0) << "its rectangle is taken";
    painter->PaintPoint(0x2F00, Geo(200, 200), nullptr);
    // Away from the reserved place the icon appears whole and unscaled, 1024 pixels.
    EXPECT_EQ(Count(kGreen, Rect{0, 0, 240, 320}), 32 * 32);

    painter->PaintPoint(0x10000, Geo(50, 250), nullptr);
    EXPECT_EQ(painter->GetUnknownPointTypes(), (std::set<unsigned>{0x1234})) << "the cursor is never unknown";
    EXPECT_EQ(At(50, 250), 0u) << "a filled circle in the cursor colour";
    EXPECT_EQ(At(53, 250), 0u);
    // Black at 3 pixels from the centre and white at 7 bound the radius without fixing it exactly.
    EXPECT_EQ(At(57, 250), kWhite);

    struct Items : IListAcceptor {
        void AddItem(const wchar_t* text, int id) override { items.emplace_back(text, id); }
        void UpdateSelectedItem(const wchar_t*) override {}
        std::vector<std::pair<std::wstring, int>> items;
    } list;
    painter->ListUnknownPointTypes(list, [](unsigned) { return std::wstring(L"Name"); });
    // The text is the type in decimal, in hex and then the name from the callback: 0x1234 is 4096
    // + 512 + 48 + 4 = 4660. The id is the type itself.
    EXPECT_EQ(list.items, (std::vector<std::pair<std::wstring, int>>{{L"4660, 0x1234, Name", 0x1234}}));
}

TEST_F(Painter, UnknownPointsShownDrawTheUnknownIconOrADot)
{
    // Type 0 supplies the icon for unknown points. Drawing with it does not make 0x2222 known, so
    // the type is still recorded.
    painter->ParseSchemeLine("10 0 \"green\"", L"");
    painter->PaintPoint(0x2222, Geo(100, 200), nullptr);
    EXPECT_EQ(At(100, 200), kGreen);
    EXPECT_EQ(painter->GetUnknownPointTypes().count(0x2222), 1u);

    // Without a style for type 0: a red dot, radius 1 below 0x8000 and 2 above.
    CGDIPainter bare;
    bare.Init(nullptr, key);
    bare.BeginPaintPass(nullptr, canvas, Rect{0, 0, 240, 320}, 0, false);
    bare.PaintPoint(0x1111, bare.ScreenToGeo(Point{50, 50}), nullptr);
    // Allows 1 to 4 red pixels in an 11 by 11 window around the point, as the exact shape of so
    // small a dot is not what matters.
    const int dot = Count(kRed, Rect{45, 45, 56, 56});
    EXPECT_GE(dot, 1);
    EXPECT_LE(dot, 4);
    bare.PaintPoint(0x9999, bare.ScreenToGeo(Point{150, 50}), nullptr);
    EXPECT_EQ(At(151, 50), kRed);
    EXPECT_EQ(At(153, 50), kWhite);
}

TEST_F(Painter, AWaypointInItsRadiusSitsOnARedRoundedSquare)
{
    painter->ParseSchemeLine("10 FFFE \"nothing\"", L""); // style without an icon
    painter->PaintPoint(0xFFFE, Geo(100, 100), nullptr);
    EXPECT_EQ(At(100, 100), kRed);
    EXPECT_EQ(At(86, 86), kRed);
    // (86, 86) is 14 pixels up and left of the point and (84, 84) is 16, so the corner of the
    // square must end between them.
    EXPECT_EQ(At(84, 84), kWhite);
}

TEST_F(Painter, PointsOffTheClientAreaAreSkipped)
{
    // Geo also converts positions outside the canvas, here 40 pixels past the left edge and then
    // 80 below the bottom.
    painter->PaintPoint(0x2F00, Geo(-40, 100), nullptr);
    painter->PaintPoint(0x2F00, Geo(100, 400), nullptr);
    EXPECT_EQ(Count(kGreen, Rect{0, 0, 240, 320}), 0);
}

TEST_F(Painter, AreaLabelsAreCentredWhenTheyFit)
{
    auto area = [&](int size) {
        canvas.GetDC()->FillRect(Rect{0, 0, 240, 320}, *Brush::CreateSolid(kWhite));
        painter->StartPolygon(0x60, L"Lake");
        painter->AddScreenPoint(120 - size, 160 - size);
        painter->AddScreenPoint(120 + size, 160 - size);
        painter->AddScreenPoint(120 + size, 160 + size);
        painter->AddScreenPoint(120 - size, 160 + size);
        painter->FinishObject();
        // Nothing follows the area, so its label would still be waiting when the pixels are
        // counted.
        painter->DrawAreaLabels();
        return Count(0, Rect{0, 0, 240, 320});
    };
    EXPECT_GT(area(60), 0);
    // The square is only 6 pixels wide, from 117 to 123.
    EXPECT_EQ(area(3), 0) << "too small for the text";
    painter->SetShowAreaLabels(false);
    EXPECT_EQ(area(60), 0);
}

// What the canvas is asked to draw, in order: 'A' an area, 'L' a line, 'I' an icon, 'T' text.
struct OrderRecorder final : DrawRecorder {
    std::vector<std::pair<char, std::wstring>> calls;
    void FillRect(const Rect&, const Brush&) override {}
    void Polygon(const Point*, int, const PenPtr&, const BrushPtr&) override { calls.push_back({'A', L""}); }
    void Polyline(const Point*, int, const PenPtr&) override { calls.push_back({'L', L""}); }
    // Equal texts in a row are merged into one entry, even if they come from different objects, so
    // neighbouring labels in a test need different texts.
    void Text(int, int, std::wstring_view text, const FontPtr&, Color) override
    {
        // A halo text is five calls; one is enough to tell the order.
        if (calls.empty() || calls.back() != std::pair{'T', std::wstring(text)})
            calls.push_back({'T', std::wstring(text)});
    }
    void DrawIcon(int, int, const Icon&) override { calls.push_back({'I', L""}); }
    void Rounded(const Rect&, int, int, const PenPtr&, const BrushPtr&) override {}
    std::string Kinds() const
    {
        std::string k;
        for (const auto& c : calls)
            k += c.first;
        return k;
    }
};

TEST_F(Painter, AreaLabelsComeAfterTheLastAreaAndBeforeLinesAndPoints)
{
    OrderRecorder rec;
    // The recorder is a local of this test while the canvas outlives it, hence the reset to null
    // at the end.
    canvas.GetDC()->SetRecorder(&rec);
    auto area = [&](const wchar_t* label, int x, int y, int size) {
        painter->StartPolygon(0x60, label);
        painter->AddScreenPoint(x - size, y - size);
        painter->AddScreenPoint(x + size, y - size);
        painter->AddScreenPoint(x + size, y + size);
        painter->AddScreenPoint(x - size, y + size);
        painter->FinishObject();
    };
    area(L"Stadtpark", 120, 160, 80);
    area(L"Teich", 120, 160, 20); // over the park's label
    area(nullptr, 60, 60, 10);
    area(L"Wiese", 180, 260, 40);
    painter->StartPolyline(0x61, L"Weg");
    painter->AddScreenPoint(10, 300);
    painter->AddScreenPoint(230, 300);
    painter->FinishObject();
    painter->PaintPoint(0x2F00, Geo(50, 50), nullptr);
    // Four areas, three labels since the third area has none, the line, its label and the icon.
    // Teich shares its centre with Stadtpark, yet both labels are drawn.
    EXPECT_EQ(rec.Kinds(), "AAAATTTLTI");
    ASSERT_EQ(rec.calls.size(), 10u);
    EXPECT_EQ(rec.calls[4].second, L"Stadtpark") << "the labels in the order of their areas";
    EXPECT_EQ(rec.calls[5].second, L"Teich");
    EXPECT_EQ(rec.calls[6].second, L"Wiese");
    EXPECT_EQ(rec.calls[8].second, L"Weg");

    // Areas and nothing after them: the scale bar, or else the end of the pass, draws them.
    rec.calls.clear();
    area(L"Stadtpark", 120, 160, 80);
    // The label is still pending after FinishObject, and ending the pass adds the T.
    EXPECT_EQ(rec.Kinds(), "A");
    painter->EndPaintPass();
    EXPECT_EQ(rec.Kinds(), "AT");
    canvas.GetDC()->SetRecorder(nullptr);
}

TEST_F(Painter, DrawingWithoutAContextOnlyKeepsTheBookkeeping)
{
    // Ends the pass that SetUp began. Geo keeps working afterwards, and an unknown type is still
    // recorded although nothing can be drawn.
    painter->EndPaintPass();
    painter->PaintPoint(0x4321, Geo(100, 100), L"x");
    painter->StartPolyline(0x61, L"label");
    painter->AddScreenPoint(0, 0);
    painter->AddScreenPoint(200, 200);
    painter->FinishObject();
    EXPECT_EQ(painter->GetUnknownPointTypes().count(0x4321), 1u);
}

} // namespace
