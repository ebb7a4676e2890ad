/*
 * Checks the font, place and text of map labels. The first three tests call the font cache, the
 * rectangle list and the height conversion directly. The others paint on a 400 by 400 canvas
 * through the LineLabel fixture and take any pixel of value 0 as text, so the line itself must not
 * be black. The angle of a label is read from the font the painter leaves selected in the device
 * context.
 */
#include "tests/display/DisplayTestSupport.h"

#include "foundation/FormatSettings.h"
#include "display/FontCache.h"
#include "display/HeightLabel.h"
#include "display/LabelRects.h"

using namespace display_test;

namespace {

TEST(FontCache, KindsDefaultTo14NormalAndDoubleWithLargeFonts)
{
    EnsureGuiApplication();
    CFontCache fonts;
    fonts.SetDoubleSize(true);
    FontPtr f = fonts.GetFontByKind(2, 0);
    EXPECT_EQ(f->Spec().height, 28);
    EXPECT_EQ(f->Spec().weight, 0);
    EXPECT_EQ(f->Spec().face, L"Tahoma");
    fonts.SetKind(1, 16, true);
    fonts.SetDoubleSize(false);
    EXPECT_EQ(fonts.GetFontByKind(1, 450)->Spec().weight, 700);
    EXPECT_EQ(fonts.GetFontByKind(1, 450)->Spec().escapement, 450);
    EXPECT_EQ(fonts.GetFontByKind(1, 450), fonts.GetFont(16, true, 450)) << "made once";
    // One is the doubled font, still counted after doubling is switched off; the other is 16 bold
    // at 450, asked for four times.
    EXPECT_EQ(fonts.FontCount(), 2u);
}

// The first rectangle has its centre at 150,10, so later ones must keep out of x 100 to 150, y 0
// to 10. Each case gets a fresh list, because an accepted rectangle could block the cases after
// it.
TEST(LabelRects, ARectangleMayNotMeetTheUpperLeftQuarterOfAnEarlierOne)
{
    struct Case {
        Rect second;
        bool taken;
    } cases[] = {
        {{110, 0, 210, 20}, false}, // 10 pixels right of the first
        {{160, 0, 260, 20}, true},  // 60 pixels right
        {{-10, 0, 90, 20}, true},   // ends 10 pixels left of the first's left edge (left at 100)
        {{10, 0, 110, 20}, false},  // ends 10 pixels right of that edge
        {{160, 15, 260, 40}, true}, // below and right of the centre, overlapping
    };
    for (const Case& c : cases) {
        CLabelRects rects;
        ASSERT_TRUE(rects.Reserve(Rect{100, 0, 200, 20}));
        const Rect& r = c.second;
        EXPECT_EQ(rects.Reserve(r), c.taken) << r.left << "," << r.top << "," << r.right;
    }
    CLabelRects rects;
    ASSERT_TRUE(rects.Reserve(Rect{100, 100, 200, 120}));
    EXPECT_TRUE(rects.Reserve(Rect{151, 111, 251, 131}));
    EXPECT_FALSE(rects.Reserve(Rect{150, 110, 250, 130})) << "the centre itself belongs to the quarter";
    EXPECT_EQ(rects.Count(), 2u);
    rects.Clear();
    EXPECT_TRUE(rects.Reserve(Rect{150, 110, 250, 130}));
}

TEST(HeightLabel, DigitsAreFeetShownInTheAltitudeUnit)
{
    EXPECT_EQ(ConvertHeightLabel(L"1000"), L"305m");
    EXPECT_EQ(ConvertHeightLabel(L"1000a"), L"1000a");
    EXPECT_EQ(ConvertHeightLabel(L""), L"");
    EXPECT_EQ(ConvertHeightLabel(nullptr), L"");
    GetFormatSettings().MetricSystem.Set(MetricSystemNautical);
    EXPECT_EQ(ConvertHeightLabel(L"1000"), L"1000ft");
    // The settings are shared by the whole program, so metric is put back for later tests.
    GetFormatSettings().MetricSystem.Set(MetricSystemMetric);
}

class LineLabel : public PainterTest {
protected:
    void SetUp() override
    {
        PainterTest::SetUp();
        InitPainter();
        painter->LoadSchemeResources(false);
        painter->ParseSchemeLine("40 77 FF 00 00 0 1", L"");
        BeginPass(400, 400);
    }
    // Draws the labelled line through the screen points; true when text was drawn.
    bool Draw(std::initializer_list<Point> pts, const wchar_t* label, bool force = false)
    {
        // Wipes the text of the previous call, which would otherwise make a missing label look
        // drawn.
        canvas.GetDC()->FillRect(Rect{0, 0, 400, 400}, *Brush::CreateSolid(0xFFFFFF));
        painter->StartPolyline(0x77, label);
        for (Point p : pts)
            painter->AddScreenPoint(p.x, p.y);
        if (force)
            painter->ForceLabel();
        painter->FinishObject();
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (At(x, y) == 0)
                    return true;
        return false;
    }
    // Leaves the unrotated kind 1 font selected, so a call between Draw and Escapement would make
    // Escapement return 0.
    int Width(const wchar_t* label)
    {
        canvas.GetDC()->SelectFont(painter->GetFontCache().GetFontByKind(1, 0));
        return canvas.GetDC()->GetTextExtent(label).cx;
    }
    int Escapement() const { return canvas.GetDC()->CurrentFont()->Spec().escapement; }
};

// Angles are tenths of a degree, anticlockwise from pointing right. Screen y grows downwards, so
// 200,50 to 200,250 runs down and gives 2700.
TEST_F(LineLabel, FollowsTheMiddleSegment)
{
    ASSERT_TRUE(Draw({{200, 50}, {200, 250}}, L"Down", true));
    EXPECT_EQ(Escapement(), 2700);
    ASSERT_TRUE(Draw({{100, 300}, {300, 100}}, L"Up right"));
    EXPECT_EQ(Escapement(), 450);
    ASSERT_TRUE(Draw({{50, 200}, {300, 200}}, L"Flat"));
    EXPECT_EQ(Escapement(), 0);
}

// Ends more than 100 pixels apart get their label even if it is wider than the line. With ends 90
// apart the text has to fit unless it is forced, and force does not help with fewer than two
// points. The width asserts keep each string on the intended side of these limits.
TEST_F(LineLabel, IsLeftOutOnShortLinesUnlessForced)
{
    const wchar_t* longLabel = L"A rather long street name that goes on and on";
    ASSERT_GT(Width(longLabel), 200);
    EXPECT_TRUE(Draw({{50, 200}, {250, 200}}, longLabel)) << "ends farther apart than 100 pixels";
    const wchar_t* shortLabel = L"Ab";
    ASSERT_LT(Width(shortLabel), 90);
    EXPECT_TRUE(Draw({{50, 200}, {140, 200}}, shortLabel));
    const wchar_t* wide = L"Wider than ninety";
    ASSERT_GT(Width(wide), 90);
    EXPECT_FALSE(Draw({{50, 200}, {140, 200}}, wide));
    EXPECT_TRUE(Draw({{50, 200}, {140, 200}}, wide, true));
    EXPECT_FALSE(Draw({}, L"No points", true));
    EXPECT_FALSE(Draw({{50, 200}}, L"One point", true));
}

// The second and third of the four points coincide, so the middle segment gives no direction for
// the text, and even a forced label is dropped.
TEST_F(LineLabel, AMiddleSegmentOfNoLengthDrawsNoLabel)
{
    // Raw points (the arrow barbs, the scale bar) can repeat a point in the middle.
    painter->StartPolyline(0x77, L"Stuck");
    for (Point p : {Point{100, 100}, Point{200, 200}, Point{200, 200}, Point{300, 100}})
        painter->AddRawScreenPoint(p);
    painter->ForceLabel();
    painter->FinishObject();
    bool text = false;
    for (int y = 0; y < 400 && !text; ++y)
        for (int x = 0; x < 400 && !text; ++x)
            text = At(x, y) == 0;
    EXPECT_FALSE(text);
}

TEST_F(LineLabel, ContourLabelsAreConvertedHeights)
{
    painter->ParseSchemeLine("40 21 FF 00 00 0 1", L"");
    painter->StartPolyline(0x21, L"1000");
    painter->AddScreenPoint(50, 200);
    painter->AddScreenPoint(350, 200);
    painter->FinishObject();
    canvas.GetDC()->SelectFont(painter->GetFontCache().GetFontByKind(1, 0));
    bool found = false;
    for (int x = 0; x < 400 && !found; ++x)
        for (int y = 150; y < 200 && !found; ++y)
            found = At(x, y) == 0;
    EXPECT_TRUE(found);
}

} // namespace
