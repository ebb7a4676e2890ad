// Element-type names from the built-in list and from small lists of our own.
#include "vectormap/ElementTypes.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/TranslationDictionary.h"
#include "platform/resources/Resources.h"

namespace {

// The span only points into s, so the string must outlive it. A temporary built from a literal
// lives until the end of the full call expression, long enough for Load to read it.
std::span<const uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

class BuiltInTypes : public ::testing::Test {
protected:
    void SetUp() override { types.LoadFromResource(); }
    CElementTypes types;
};

} // namespace

TEST_F(BuiltInTypes, PointNames)
{
    // A point type has its major number in the high byte and its subtype in the low one: 0x2A04 is
    // major 0x2A, subtype 0x04. When neither the type nor its major number is listed, the result
    // carries the number in decimal, so 0x1300 shows as 4864.
    const struct { unsigned type; const wchar_t* name; } cases[] = {
        {0x2A04, L"Dining(Chinese) "},            // trailing space kept
        {0x2A99, L""},                            // unknown subtype: major 0x2A has no name
        {0x4400, L"Gas"},                         // from the range line
        {0x443F, L"Gas"},
        {0x0700, L"City name(Point, big) "},
        {0x0100, L"City name(Point, fat, big)"},
        {0x0512, L"City name(Point, fat, big)"},
        {0x0B00, L"City name (Point, small)"},
        {0x1C02, L"submerged Wreck, dangerous"},  // commas inside names
        {0x1B16, L"lighted Navaid, multi colored"},
        {0x1601, L"Fog Horn"},
        {0x2C08, L"Sportpark, Stadium,(point)"},
        {0x2F16, L"Truck Stop"},
        {0x5900, L"Generic Airport"},
        {0x5904, L"Heliport"},
        {0x5905, L"Airport"},                     // major name from 0x5905-0x593F
        {0x6618, L"Woods"},
        {0x210F, L"Exit(Service)"},
        {0x2100, L"Exit(with facilities)"},
        {0x5E00, L"Daymark,Red Triangle"},
        {0x1300, L"Unknown type (4864)"},
        {0x5600, L"Unknown type (22016)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(types.GetPointTypeName(c.type), c.name) << std::hex << c.type;
}

TEST_F(BuiltInTypes, PolylineAndPolygonNames)
{
    EXPECT_EQ(types.GetPolylineTypeName(0x01), L"Major HWY thick");
    EXPECT_EQ(types.GetPolylineTypeName(0x04), L"Arterial Road -medium");
    EXPECT_EQ(types.GetPolylineTypeName(0x2b), L"Marine Hazard (no line)");
    EXPECT_EQ(types.GetPolylineTypeName(0x17), L"Unknown type (23)");
    EXPECT_EQ(types.GetPolygonTypeName(0x3b), L"Blue-Unknown");
    EXPECT_EQ(types.GetPolygonTypeName(0x4b), L"Background");
    EXPECT_EQ(types.GetPolygonTypeName(0x44), L"Lake");
    EXPECT_EQ(types.GetPolygonTypeName(0x4a), L"Unknown type (74)");
    // The same number names different things in the three sections.
    EXPECT_EQ(types.GetPolygonTypeName(0x18), L"Golf");
    EXPECT_EQ(types.GetPolylineTypeName(0x18), L"Stream-thin");
}

// The list's own shape: the number of entry lines of each kind, and lines ending in CR LF.
TEST(ElementTypesResource, HasItsEntriesAndCrLfLines)
{
    // The raw bytes are scanned without CElementTypes, so these counts do not depend on the
    // parser.
    auto data = platform::FindResource("Types");
    ASSERT_TRUE(data.has_value());
    const std::string text(data->begin(), data->end());
    int points = 0, ranges = 0, polylines = 0, polygons = 0, comments = 0;
    char section = 'p';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        // A missing line end must stop the test: with end at npos, end + 2 wraps round to 1 and
        // the loop would go through the text again without ever finishing.
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        const std::string line = text.substr(pos, end - pos);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        if (line.rfind("[RGN10", 0) == 0) section = 'p';
        if (line.rfind("[RGN40", 0) == 0) section = 'l';
        if (line.rfind("[RGN80", 0) == 0) section = 'a';
        if (line.rfind(";", 0) == 0) ++comments;
        if (line.rfind("0x", 0) == 0) {
            EXPECT_NE(line.find('\t'), std::string::npos) << line;
            // The first number takes six characters, so index 6 holds the '-' in a range such as
            // 0x4400-0x443F and the TAB in a single entry.
            if (section == 'p') (line.size() > 6 && line[6] == '-' ? ranges : points)++;
            if (section == 'l') ++polylines;
            if (section == 'a') ++polygons;
        }
        pos = end + 2;
    }
    // These are exact totals: adding or removing a line in the resource means changing the
    // matching number here.
    EXPECT_EQ(points, 313);
    EXPECT_EQ(ranges, 41);
    EXPECT_EQ(polylines, 35);
    EXPECT_EQ(polygons, 51);
    EXPECT_EQ(comments, 23);
}

TEST(ElementTypes, SectionsRangesAndReplacement)
{
    CElementTypes types;
    // Line endings are mixed here: the first line ends in LF alone and the last has no ending. A
    // hex escape takes in every hex digit that follows, so the space after \xE9 also ends that
    // escape.
    types.Load(Bytes("; before any section line the point section is current\n"
                     "0x2A01\tEarly point\r\n"
                     "[RGN40]\r\n"
                     "0x05\tRoad\r\n"
                     "[END-RGN40]\r\n"       // leaves the section unchanged
                     "0x06\tStill a line\r\n"
                     "[RGN80]\r\n"
                     "0x05\tArea\r\n"
                     "0x05\tArea again\r\n"  // a later line replaces the earlier one
                     "[RGN10]\r\n"
                     "0x3001\tSub\r\n"
                     "0x3000-0x313F\tRange\r\n"  // sets the major names, keeps the subtypes
                     "0x3002\r\n"                // no TAB: empty name
                     "0x7F00\tLatin \xE9 \x80\r\n"
                     "\r\n\r\n"
                     "0x0800\tAfter blank lines\r\n"
                     "0x0900\tEnds here"));
    EXPECT_EQ(types.GetPointTypeName(0x2A01), L"Early point");
    EXPECT_EQ(types.GetPolylineTypeName(0x05), L"Road");
    EXPECT_EQ(types.GetPolylineTypeName(0x06), L"Still a line");
    EXPECT_EQ(types.GetPolygonTypeName(0x05), L"Area again");
    EXPECT_EQ(types.GetPointTypeName(0x3001), L"Sub");
    // The range covers majors 0x30 and 0x31. 0x3055 has no entry of its own and takes the name of
    // major 0x30, while 0x3200 lies past the end and stays unknown.
    EXPECT_EQ(types.GetPointTypeName(0x3055), L"Range");
    EXPECT_EQ(types.GetPointTypeName(0x3100), L"Range");
    // An entry with an empty name still counts: the result is empty and does not fall back to
    // "Range".
    EXPECT_EQ(types.GetPointTypeName(0x3002), L"");
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this line
    // tells the two decodings apart.
    EXPECT_EQ(types.GetPointTypeName(0x7F00), L"Latin \u00e9 \u20ac");
    EXPECT_EQ(types.GetPointTypeName(0x0800), L"After blank lines");
    EXPECT_EQ(types.GetPointTypeName(0x0900), L"Ends here");
    EXPECT_EQ(types.GetPointTypeName(0x3200), L"Unknown type (12800)");
}

TEST(ElementTypes, ZeroByteEndsTheListAndBadLinesAreSkipped)
{
    CElementTypes types;
    // The zero is appended as a character because a literal converted to std::string ends at its
    // first zero byte, and the text after it would be lost.
    const std::string text = std::string("0x0100\tOne\r\n0x\r\n0xZZ00\tBad\r\n0x02\tShort\r\n0x03") + '\0' +
                             "\r\n0x0400\tAfter the zero\r\n";
    types.Load(Bytes(text));
    EXPECT_EQ(types.GetPointTypeName(0x0100), L"One");
    // "0x02" has two digits where a point entry has four. Read as major 2, it would have named
    // this type "Short".
    EXPECT_EQ(types.GetPointTypeName(0x0200), L"Unknown type (512)");
    EXPECT_EQ(types.GetPointTypeName(0x0400), L"Unknown type (1024)");
}

TEST(ElementTypes, NameStopsAtTheLineEndAndAt1000Characters)
{
    EXPECT_EQ(ReadTypeNameAfterTab(Bytes("0x01\tName\r\n0x02\tNext")), L"Name");
    // The only TAB is on the second line, so the search for it must not run past the LF.
    EXPECT_EQ(ReadTypeNameAfterTab(Bytes("0x01 Name\n0x02\tNext")), L"");
    EXPECT_EQ(ReadTypeNameAfterTab(Bytes("0x01\t\tTwo tabs")), L"\tTwo tabs");
    EXPECT_EQ(ReadTypeNameAfterTab(Bytes("0x01\t")), L"");
    const std::string longLine = "0x01\t" + std::string(1500, 'x');
    EXPECT_EQ(ReadTypeNameAfterTab(Bytes(longLine)).size(), 1000u);
}

TEST(ElementTypes, UnknownTypeIsTranslated)
{
    // CElementTypes is never handed the dictionary; it finds it through shared state. Create must
    // come before Set, which goes through the pointer in the holder, and Destroy must follow, or
    // the German text would reach later tests in the same process.
    CTranslationDictionary** holder = GetTranslationDictionary();
    CreateTranslationDictionary(holder);
    (*holder)->Set(L"Unknown type", L"Unbekannter Typ");
    CElementTypes types;
    EXPECT_EQ(types.GetPolygonTypeName(200), L"Unbekannter Typ (200)");
    EXPECT_EQ(types.GetPointTypeName(0xFFFF), L"Unbekannter Typ (65535)");
    DestroyTranslationDictionary(holder);
    EXPECT_EQ(types.GetPolylineTypeName(1), L"Unknown type (1)");
}
