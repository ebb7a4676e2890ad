// Text: the face that serves "Tahoma", cell heights and extents, placement by the top-left
// corner of the cell, escapement, background modes and clipping.
#include "tests/platform/GdiTestSupport.h"

#include <cmath>

using namespace gdi_test;

namespace {

FontPtr MakeFont(int height, int weight = 0, int escapement = 0, bool antialiased = false)
{
    FontSpec spec;
    spec.height = height;
    spec.weight = weight;
    spec.escapement = escapement;
    spec.antialiased = antialiased;
    return Font::Create(spec);
}

} // namespace

TEST(GdiText, TahomaIsServedByDejaVuSans)
{
    EnsureGuiApplication();
    EXPECT_EQ(MakeFont(14)->ResolvedFamily(), "DejaVu Sans");
    EXPECT_EQ(MakeFont(20, 700)->ResolvedFamily(), "DejaVu Sans");
}

TEST(GdiText, ExtentHeightIsTheCellHeight)
{
    Canvas cv(10, 10);
    for (int h : {8, 14, 16, 20, 28, 40, 53}) {
        cv->SelectFont(MakeFont(h));
        const Size s = cv->GetTextExtent(L"Tolmo");
        EXPECT_EQ(s.cy, h);
        EXPECT_GT(s.cx, h) << h;
        EXPECT_EQ(cv->GetTextExtent(L"").cx, 0);
        EXPECT_EQ(cv->GetTextExtent(L"").cy, h);
    }
    // A negative height is the em size: DejaVu Sans's cell is about 1.164 em.
    cv->SelectFont(MakeFont(-20));
    EXPECT_NEAR(cv->GetTextExtent(L"x").cy, 23, 1);
}

TEST(GdiText, WidthsOfDejaVuSans)
{
    // DejaVu Sans advances in units of its 2048-unit em: "M" 1767, "i" 569, " " 651.
    // At a cell of 24 pixels the em is 24 * 2048 / 2384 = 20.6 pixels; with hinting each
    // advance is rounded to whole pixels at the 21-pixel size Qt takes.
    Canvas cv(10, 10);
    cv->SelectFont(MakeFont(24));
    const int m = cv->GetTextExtent(L"M").cx;
    const int i = cv->GetTextExtent(L"i").cx;
    EXPECT_NEAR(m, 1767.0 * 21 / 2048, 1.0);
    EXPECT_NEAR(i, 569.0 * 21 / 2048, 1.0);
    // No kerning: a text measures as the sum of its characters.
    EXPECT_EQ(cv->GetTextExtent(L"MiMi").cx, 2 * (m + i));
    EXPECT_EQ(cv->GetTextExtent(L"AV").cx, cv->GetTextExtent(L"A").cx + cv->GetTextExtent(L"V").cx);
    // Bold is wider.
    cv->SelectFont(MakeFont(24, 700));
    EXPECT_GT(cv->GetTextExtent(L"MiMi").cx, 2 * (m + i));
}

TEST(GdiText, PlacedByTheTopLeftOfItsCell)
{
    for (int h : {14, 24, 40}) {
        SCOPED_TRACE(h);
        Canvas cv(200, 80);
        FontPtr font = MakeFont(h);
        cv->SelectFont(font);
        cv->SetBkMode(BkMode::Transparent);
        cv->TextOut(10, 20, L"H");
        const Rect ink = cv.Ink();
        const Size ext = cv->GetTextExtent(L"H");
        // The capital stands on the base line, ascent pixels below the cell's top, and
        // reaches up to about 0.73 em (DejaVu's cap height) above it.
        EXPECT_EQ(ink.bottom, 20 + font->Ascent()) << cv.Dump();
        const double em = h * 2048.0 / 2384.0;
        EXPECT_NEAR(ink.bottom - ink.top, 1493.0 / 2048.0 * em, 1.5);
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.right, 10 + ext.cx);
        EXPECT_NEAR(font->Ascent(), h * 1901.0 / 2384.0, 1.0);

        // A descender stays inside the cell.
        Canvas g(200, 80);
        g->SelectFont(font);
        g->SetBkMode(BkMode::Transparent);
        g->TextOut(10, 20, L"g");
        EXPECT_GT(g.Ink().bottom, 20 + font->Ascent());
        EXPECT_LE(g.Ink().bottom, 20 + h);
    }
}

TEST(GdiText, OpaqueBackgroundFillsTheCellAndTransparentDoesNot)
{
    Canvas cv(120, 40);
    cv->SelectFont(MakeFont(20));
    cv->SetTextColor(kBlack);
    cv->SetBkColor(kBlue);
    const Size ext = cv->GetTextExtent(L"Tolmo");
    // The default mode is opaque.
    cv->TextOut(5, 6, L"Tolmo");
    EXPECT_EQ(cv.Ink(), (Rect{5, 6, 5 + ext.cx, 6 + ext.cy})) << cv.Dump();
    EXPECT_EQ(cv.At(5, 6), kBlue);
    EXPECT_EQ(cv.At(5 + ext.cx - 1, 6 + ext.cy - 1), kBlue);

    Canvas tr(120, 40);
    tr->SelectFont(MakeFont(20));
    tr->SetBkColor(kBlue);
    tr->SetBkMode(BkMode::Transparent);
    tr->TextOut(5, 6, L"Tolmo");
    EXPECT_EQ(tr.Count(kBlue), 0);
    EXPECT_EQ(tr.At(5, 6), kWhite);
    EXPECT_GT(tr.Count(kBlack), 20);
}

TEST(GdiText, TextColourAndClipping)
{
    Canvas cv(120, 40);
    cv->SelectFont(MakeFont(20));
    cv->SetBkMode(BkMode::Transparent);
    cv->SetTextColor(kRed);
    const Rect clip{10, 0, 30, 40};
    cv->ExtTextOut(0, 5, kTextClipped, &clip, L"WWWWWWWW");
    const Rect ink = cv.Ink();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 30);
    EXPECT_GT(cv.Count(kRed), 10) << cv.Dump();

    // The clip of one call does not stay: the next text is drawn whole.
    cv->TextOut(40, 5, L"WW");
    EXPECT_GT(cv.Ink().right, 50);

    // kTextOpaque fills the rectangle with the background colour even in transparent mode.
    Canvas op(60, 40);
    op->SelectFont(MakeFont(14));
    op->SetBkMode(BkMode::Transparent);
    op->SetBkColor(kBlue);
    const Rect box{2, 2, 50, 30};
    op->ExtTextOut(4, 4, kTextOpaque | kTextClipped, &box, L"ab");
    EXPECT_EQ(op.Ink(), box);
    EXPECT_EQ(op.At(49, 29), kBlue);
}

TEST(GdiText, EscapementTurnsCounterClockwise)
{
    struct Case {
        int escapement;
        int dx, dy; // direction of the base line on the screen
    };
    const Case cases[] = {{0, 1, 0}, {900, 0, -1}, {1800, -1, 0}, {2700, 0, 1}, {450, 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escapement);
        Canvas cv(200, 200);
        FontPtr font = MakeFont(20, 0, c.escapement);
        cv->SelectFont(font);
        cv->SetBkMode(BkMode::Transparent);
        const Size ext = cv->GetTextExtent(L"HHHHHH");
        // Rotation leaves the measured extent alone.
        EXPECT_EQ(ext, (Size{cv->GetTextExtent(L"HHH").cx * 2, 20}));
        cv->TextOut(100, 100, L"HHHHHH");
        const Rect ink = cv.Ink();
        ASSERT_FALSE(ink.IsEmpty());
        const int cx = (ink.left + ink.right) / 2 - 100;
        const int cy = (ink.top + ink.bottom) / 2 - 100;
        // The middle of the ink lies half the text's length along the base line.
        const double len = std::sqrt(double(c.dx * c.dx + c.dy * c.dy));
        const double along = (cx * c.dx + cy * c.dy) / len;
        EXPECT_NEAR(along, ext.cx / 2.0, 4.0) << cv.Dump();
        // and a little to the side of the cell's "down", which turns with it.
        const double side = (cx * -c.dy + cy * c.dx) / len;
        EXPECT_GT(side, 2.0);
        EXPECT_LT(side, 20.0);
    }
}

TEST(GdiText, OpaqueRotatedCellIsFilledAlongTheText)
{
    Canvas cv(100, 100);
    cv->SelectFont(MakeFont(16, 0, 900));
    cv->SetBkColor(kBlue);
    const Size ext = cv->GetTextExtent(L"abc");
    cv->TextOut(40, 80, L"abc");
    // The cell runs up from (40, 80) and to the right of it.
    const Rect ink = cv.Ink();
    EXPECT_NEAR(ink.left, 40, 1);
    EXPECT_NEAR(ink.right, 40 + ext.cy, 1);
    EXPECT_NEAR(ink.bottom, 80, 1);
    EXPECT_NEAR(ink.top, 80 - ext.cx, 1);
    EXPECT_EQ(cv.At(42, 78), kBlue) << cv.Dump();
}

TEST(GdiText, CharactersTheFaceLacksStillDraw)
{
    // Scripts that join or run right to left are laid out by Qt: an Arabic word measures
    // narrower joined than its letters one by one.
    Canvas ar(200, 40);
    ar->SelectFont(MakeFont(20));
    const std::wstring word = L"\u0633\u0644\u0627\u0645";
    int apart = 0;
    for (wchar_t c : word)
        apart += ar->GetTextExtent(std::wstring(1, c)).cx;
    EXPECT_LT(ar->GetTextExtent(word).cx, apart);

    // Glyphs missing from DejaVu Sans come from another face through Qt's own layout.
    Canvas cv(200, 40);
    cv->SelectFont(MakeFont(20));
    cv->SetBkMode(BkMode::Transparent);
    const Size ext = cv->GetTextExtent(L"Tokyo \u6771\u4eac");
    EXPECT_GT(ext.cx, cv->GetTextExtent(L"Tokyo ").cx);
    cv->TextOut(2, 2, L"Tokyo \u6771\u4eac");
    EXPECT_GT(cv.Count(kBlack), 0);
    EXPECT_LE(cv.Ink().right, 2 + ext.cx + 2);
}
