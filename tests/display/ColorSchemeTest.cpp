/*
 * Drives scheme parsing from three sides, single lines, scheme files and the built-in resources,
 * and reads the result back as pens, brushes, point styles, icons and fonts. The fixture loads the
 * built-in day scheme first, so a test sees its own lines applied on top of a complete scheme.
 * Later lines change earlier rows, which makes the order of calls inside a test part of what it
 * checks. Painting is needed just once, to see whether a type counts as unknown.
 */
#include "tests/display/DisplayTestSupport.h"
#include "tests/display/TestPng.h"

#include "display/ColorScheme.h"

#include <filesystem>
#include <fstream>

using namespace display_test;

namespace {

class Scheme : public PainterTest {
protected:
    void SetUp() override
    {
        // The base creates the registry key and the painter, InitPainter binds the two, and only
        // then can the scheme be loaded through the painter.
        PainterTest::SetUp();
        InitPainter();
        // False loads the day rows alone; the night test later passes true on the same painter.
        painter->LoadSchemeResources(false);
    }
    CColorScheme& scheme() { return painter->GetScheme(); }
    std::string WriteFile(const std::string& name, const std::string& text)
    {
        // Binary mode keeps \r\n and \n exactly as the test wrote them. The temporary stream
        // closes at the end of the statement, so the file is complete before its path is returned.
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    TempDir dir;
};

TEST_F(Scheme, BuiltInDayRowsStyleTheProgramsOwnTypes)
{
    EXPECT_EQ(scheme().m_BackgroundColor, Rgb(255, 255, 255));
    EXPECT_EQ(scheme().m_TextColor, Rgb(0, 0, 0));
    const CLineStyle* route = scheme().FindLine(0xF9);
    // The Find methods return null for a type without a style, so the test must stop here rather
    // than dereference the pointer.
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->pen->GetColor(), Rgb(255, 0, 0));
    EXPECT_EQ(route->pen->Width(), 3);
    ASSERT_TRUE(route->pen2);
    EXPECT_EQ(route->pen2->Style(), PenStyle::Dash);
    const CLineStyle* scaleOdd = scheme().FindLine(0x202);
    ASSERT_NE(scaleOdd, nullptr);
    EXPECT_EQ(scaleOdd->pen->Width(), 6);
    const CAreaStyle* water = scheme().FindArea(0x3C);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->brush->GetColor(), Rgb(0, 0, 255));
    const CAreaStyle* highlight = scheme().FindArea(0xFF);
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(highlight->brush->GetColor(), Rgb(0xCC, 0xFF, 0xCC));
    EXPECT_EQ(highlight->pen->GetColor(), Rgb(0, 0xFF, 0));
    EXPECT_EQ(highlight->pen->Style(), PenStyle::Dash);
    const CPointStyle* flag = scheme().FindPoint(0xFFFF);
    ASSERT_NE(flag, nullptr);
    // Offsets are subtracted from the point: with -7 and 8, a flag at (100, 100) has its icon
    // centred on (107, 92).
    EXPECT_EQ(flag->dx, -7);
    EXPECT_EQ(flag->dy, 8);
    EXPECT_EQ(scheme().FindPoint(0x10000), nullptr) << "the GPS cursor is a circle";
    EXPECT_NE(scheme().FindPoint(0x10001), nullptr);
    EXPECT_EQ(painter->GetFontCache().GetFontByKind(1, 0)->Spec().height, 16);
    EXPECT_EQ(painter->GetFontCache().GetFontByKind(1, 0)->Spec().weight, 700);
    EXPECT_EQ(painter->GetFontCache().GetFontByKind(4, 0)->Spec().height, 20);
}

TEST_F(Scheme, LinesReplaceOnlyWhatTheyName)
{
    // The type and colour bytes are hexadecimal and the last number is the pen width. The line
    // names only the first pen, so the second must survive.
    painter->ParseSchemeLine("40 F9 FF 00 00 0 3", L"");
    const CLineStyle* route = scheme().FindLine(0xF9);
    ASSERT_NE(route, nullptr);
    ASSERT_TRUE(route->pen2) << "the white dashed second pen stays";
    EXPECT_EQ(route->pen2->GetColor(), Rgb(255, 255, 255));

    const CAreaStyle* before = scheme().FindArea(7);
    ASSERT_NE(before, nullptr);
    // Copied by value, because parsing may change the style behind the pointer; the checks below
    // also look the style up again.
    const Color airport = before->brush->GetColor();
    painter->ParseSchemeLine("80 7 FF 00", L""); // four numbers: ignored
    EXPECT_EQ(scheme().FindArea(7)->brush->GetColor(), airport);

    // Three bytes for the brush, three for the pen, then the pen's style and its width, here 2.
    painter->ParseSchemeLine("80 7 10 20 30 40 50 60 1 2", L"");
    EXPECT_EQ(scheme().FindArea(7)->brush->GetColor(), Rgb(0x10, 0x20, 0x30));
    EXPECT_EQ(scheme().FindArea(7)->pen->GetColor(), Rgb(0x40, 0x50, 0x60));
    EXPECT_EQ(scheme().FindArea(7)->pen->Width(), 2);

    // Cut at the #, this leaves 0, 0x10 and -1, one number short of a colour. If the comment were
    // read too, its 20 would complete the line and change the background.
    painter->ParseSchemeLine("0 0x10 -1 # comment 20", L"");
    EXPECT_EQ(scheme().m_BackgroundColor, Rgb(255, 255, 255)) << "three numbers before the comment";
    painter->ParseSchemeLine("0 10 20 30 # dark", L"");
    EXPECT_EQ(scheme().m_BackgroundColor, Rgb(0x10, 0x20, 0x30));
    painter->ParseSchemeLine("99 1 2 3", L"");
    painter->ParseSchemeLine("10 1234", L""); // a point line without a name
    EXPECT_EQ(scheme().FindPoint(0x1234), nullptr);
}

TEST_F(Scheme, PointLinesReadSignedOffsetsAndMissingIconsStillMakeAStyle)
{
    // The type is hexadecimal, while the offsets before the quoted name carry a sign.
    painter->ParseSchemeLine("10 FFFF -7 8 \"Flag\"", L"");
    const CPointStyle* flag = scheme().FindPoint(0xFFFF);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->dx, -7);
    EXPECT_EQ(flag->dy, 8);

    painter->ParseSchemeLine("10 7777 \"NoSuchIcon\"", L"");
    const CPointStyle* style = scheme().FindPoint(0x7777);
    ASSERT_NE(style, nullptr);
    EXPECT_FALSE(style->icon);
    // A pass must be open and its area must contain (50, 50), or the point would be skipped and
    // the last check would prove nothing.
    BeginPass(100, 100);
    painter->PaintPoint(0x7777, painter->ScreenToGeo(Point{50, 50}), nullptr);
    // Having a style is what makes a type known, even when its icon could not be loaded.
    EXPECT_EQ(painter->GetUnknownPointTypes().count(0x7777), 0u);
}

TEST_F(Scheme, FilesApplyLineByLineAndCutLongLinesInto99Characters)
{
    std::string longLine = "80 5 11 22 33";
    // Padding puts the second record at index 99, the first character of the second piece. A cut
    // at 100 would leave "0 6 44 55 66", a background line, and area 6 would not get its colour.
    longLine.resize(99, ' ');
    longLine += "80 6 44 55 66";
    longLine.resize(150, ' ');
    // The first line ends in a space and \n, the second in \r\n; neither ending may disturb the
    // last number.
    const std::string path = WriteFile("s.qxc", "80 1 BF BF BF \n80 2 01 02 03\r\n" + longLine + "\n");
    painter->LoadSchemeFile(platform::FromUtf8(path));
    EXPECT_EQ(scheme().FindArea(1)->brush->GetColor(), Rgb(0xBF, 0xBF, 0xBF));
    EXPECT_EQ(scheme().FindArea(2)->brush->GetColor(), Rgb(1, 2, 3));
    EXPECT_EQ(scheme().FindArea(5)->brush->GetColor(), Rgb(0x11, 0x22, 0x33));
    EXPECT_EQ(scheme().FindArea(6)->brush->GetColor(), Rgb(0x44, 0x55, 0x66));

    painter->LoadSchemeFile(L"/no/such/file.qxc"); // changes nothing but the reset
    EXPECT_EQ(scheme().FindArea(2)->brush->GetColor(), Rgb(1, 2, 3));
}

TEST_F(Scheme, NightOverlayKeepsTheDayStyleOfTypesItDoesNotName)
{
    // The night overlay restyles every map type; the route is one of the program's own lines
    // that it leaves alone.
    const Color route = scheme().FindLine(0xF9)->pen->GetColor();
    // Both route colours are saved before the overlay loads, since afterwards the day values could
    // no longer be read.
    const Color routeCore = scheme().FindLine(0xF9)->pen2->GetColor();
    painter->LoadSchemeResources(true);
    EXPECT_EQ(scheme().m_BackgroundColor, Rgb(0, 0, 0));
    EXPECT_EQ(scheme().m_TextColor, Rgb(255, 255, 255));
    EXPECT_EQ(scheme().FindArea(0x50)->brush->GetColor(), Rgb(0, 0xFF, 0));
    const CLineStyle* highway = scheme().FindLine(0x01);
    EXPECT_EQ(highway->pen->GetColor(), Rgb(255, 255, 255));
    ASSERT_TRUE(highway->pen2);
    EXPECT_EQ(highway->pen2->GetColor(), Rgb(0xFF, 0x88, 0x44));
    EXPECT_EQ(scheme().FindLine(0xFF)->pen->Width(), 2);
    EXPECT_EQ(scheme().FindLine(0xF9)->pen->GetColor(), route);
    ASSERT_TRUE(scheme().FindLine(0xF9)->pen2);
    EXPECT_EQ(scheme().FindLine(0xF9)->pen2->GetColor(), routeCore);
    EXPECT_NE(scheme().FindPoint(0xFFFF), nullptr);
}

TEST_F(Scheme, ModuleLineNamesAFolderOfIconsLookedUpWithoutCase)
{
    std::filesystem::create_directories(dir / "icons");
    // Three icons for three rules: one differs from its scheme name only in case, one has the
    // wrong size, and one has the right size but lies outside the folder.
    WriteSolidPng((dir / "icons" / "MyPin.png").string(), 32, 32, 0xFF00FF00);
    WriteSolidPng((dir / "icons" / "big.png").string(), 40, 40, 0xFF00FF00);
    WriteSolidPng((dir / "outside.png").string(), 32, 32, 0xFF00FF00);
    // The quoted first line is the module line. Its folder is relative to the scheme file, and it
    // has to precede the point lines whose icons come from it.
    const std::string path = WriteFile("pins.qxc", "\"icons\"\n10 2F00 \"mypin\"\n10 2F01 \"big\"\n10 2F02 \"../outside\"\n");
    painter->LoadSchemeFile(platform::FromUtf8(path));
    EXPECT_EQ(scheme().GetIconSource(), CColorScheme::IconSource::Folder);
    ASSERT_NE(scheme().FindPoint(0x2F00), nullptr);
    EXPECT_TRUE(scheme().FindPoint(0x2F00)->icon);
    EXPECT_FALSE(scheme().FindPoint(0x2F01)->icon) << "icons are 32 by 32";
    EXPECT_FALSE(scheme().FindPoint(0x2F02)->icon) << "names never leave the folder";

    // Loading the built-in scheme again goes back to the program's own icons.
    painter->LoadSchemeResources(false);
    EXPECT_EQ(scheme().GetIconSource(), CColorScheme::IconSource::Program);
}

TEST_F(Scheme, AModuleThatDoesNotLoadLeavesNoIconSource)
{
    // The folder is never created, so the module line fails. The point line after it still makes a
    // style, but without an icon.
    const std::string path = WriteFile("bad.qxc", "\"missing-folder\"\n10 2F00 \"Flag\"\n");
    painter->LoadSchemeFile(platform::FromUtf8(path));
    EXPECT_EQ(scheme().GetIconSource(), CColorScheme::IconSource::None);
    ASSERT_NE(scheme().FindPoint(0x2F00), nullptr);
    EXPECT_FALSE(scheme().FindPoint(0x2F00)->icon);
}

} // namespace

namespace {

TEST_F(Scheme, EveryIconTheBuiltInSchemeNamesExists)
{
    // Reads the scheme from the source tree. If the file does not open, the loop below runs zero
    // times and the count after it fails the test.
    std::ifstream in(std::string(TOLMO_SOURCE_DIR) + "/resources/schemes/QXC1.qxc");
    std::string line;
    int named = 0;
    while (std::getline(in, line)) {
        const auto q = line.find('"');
        if (line.rfind("10 ", 0) != 0 || q == std::string::npos)
            continue;
        // In 10 FFFF -7 8 "Flag" the quotes are at 13 and 18, so the name starts at 14 and has 18
        // - 13 - 1 = 4 characters.
        const std::string name = line.substr(q + 1, line.find('"', q + 1) - q - 1);
        EXPECT_TRUE(scheme().LoadIcon(platform::FromUtf8(name))) << name;
        ++named;
    }
    // A floor on the count, so that the test cannot pass by finding few or no point lines.
    EXPECT_GT(named, 150);
    for (int state = 1; state <= 5; ++state)
        EXPECT_TRUE(scheme().m_StatusIcons[state]) << state;
}

} // namespace

namespace {

TEST_F(Scheme, MalformedLinesAreIgnoredSafely)
{
    // The explicit length of 10 keeps the NUL and what follows it; built from the literal alone,
    // the string would end before the NUL.
    const std::string nul("80 1 \0 2 3", 10);
    const std::string unclosed = "\"" + std::string(3000, 'x');
    // Covers empty and cut-off lines, numbers too large for an integer, zero and negative sizes
    // and an unknown font kind. The valid line comes last, so it shows that parsing still works
    // after the others and overwrites what they did to area 1.
    const char* lines[] = {"", "   ", "0x", "-", "\"", "\"\"", "10 FFFF \"", "40 1 2 3 4 5", "80", "3 1 FFFFFFFFFFFFFFFFFFFF 1",
                           "3 9 10 1", "3 1 0 1", "3 1 -5 0", "40 1 FF FF FF 0 7FFFFFFF", "10 2F00 -80000000 7FFFFFFF \"Flag\"",
                           "80 1 FF FF FF FF FF FF 0 -3", "\t\t80 1 1 1 1"};
    for (const char* l : lines)
        painter->ParseSchemeLine(l, L"");
    painter->ParseSchemeLine(nul, L"");
    painter->ParseSchemeLine(unclosed, L"/base/file.qxc"); // a module line naming no folder
    EXPECT_EQ(scheme().GetIconSource(), CColorScheme::IconSource::None);
    EXPECT_EQ(scheme().FindArea(1)->brush->GetColor(), Rgb(1, 1, 1)) << "the tab-indented line applies";
    // The line asking for a width of 7FFFFFFF may leave a pen of at most 64.
    EXPECT_LE(scheme().FindLine(1)->pen->Width(), 64);
    EXPECT_EQ(painter->GetFontCache().GetFontByKind(1, 0)->Spec().height, 16) << "bad font sizes are ignored";
}

} // namespace
