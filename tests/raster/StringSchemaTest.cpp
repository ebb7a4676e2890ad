/*
 * Checks how a URL or path template with % tokens becomes text for one tile. Most tests go through
 * a small helper that parses a template into a new schema and asks for its value at a level,
 * column and row; the others drive a schema object, the parameter and token readers or the path
 * checks directly. Levels run against zoom, zoom being 17 minus level, so level 17 is the single
 * whole-world tile. Expected values are either literal strings or worked out by separate Mercator
 * formulas.
 */
#include "raster/StringSchema.h"

#include "platform/Paths.h"
#include "raster/TileArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

// Builds a new schema on each call, so no parts of an earlier template can reach the result.
std::wstring Eval(const std::wstring& text, int level, unsigned x, unsigned y)
{
    CStringSchema s;
    s.Parse(text);
    return s.GetValue(level, x, y);
}

// Turns a template into UTF-8 so that it can be streamed into a failure message, which takes
// narrow text.
std::string Narrow(const std::wstring& w)
{
    return platform::ToUtf8(w);
}

} // namespace

TEST(StringSchema, TokensAndParameters)
{
    // A tile at zoom 12 has level 5.
    struct Case { const wchar_t* text; int level; unsigned x, y; const wchar_t* want; };
    // Parameters stand between % and the token as count, start, zoom, with the start counted from
    // 1: "%3,2X" on column 12345 takes three characters from the second, "234". %ZOOM_17 gives the
    // level itself, %ZOOM_00 gives 17 minus it and %ZOOM_01 one more, hence "5-12-13" at level 5.
    // Text that forms no token is copied through, so "%LONG12" is %LONG1 followed by a literal 2.
    const Case cases[] = {
        {L"%ZOOM_00/%X/%Y.png", 5, 2200, 1343, L"12/2200/1343.png"},
        {L"%ZOOM_17", 17, 0, 0, L"17"},
        {L"%ZOOM_00", 17, 0, 0, L"0"},
        {L"%ZOOM_01", 17, 0, 0, L"1"},
        {L"%ZOOM_17-%ZOOM_00-%ZOOM_01", 5, 0, 0, L"5-12-13"},
        {L"%TMSY", 16, 0, 0, L"1"},
        {L"%TMSY", 5, 0, 1343, L"2752"},            // 4096 - 1 - 1343
        {L"%TMSY", 17, 0, 0, L"0"},
        {L"%TMSX", 5, 2200, 1343, L"2200"},
        {L"%QRST", 17, 0, 0, L"t"},
        {L"%QRST", 16, 1, 0, L"tr"},
        {L"%QKEY", 16, 1, 1, L"3"},
        {L"%QKEY", 17, 0, 0, L""},
        {L"%QKEY", 14, 3, 5, L"213"},
        {L"%3,2X", 5, 12345, 0, L"234"},
        {L"%2X", 5, 12345, 0, L"12"},
        {L"%5,9X", 5, 12345, 0, L""},                 // start beyond the end
        {L"%,2X", 5, 12345, 0, L""},                  // a start without a count gives nothing
        {L"%9X", 5, 12345, 0, L"12345"},
        {L"%12,1Y", 5, 0, 1343, L"1343"},
        {L"%,,10X", 5, 1234, 0, L"308"},              // the column at zoom 10
        {L"%,,14X", 5, 1234, 0, L"4936"},             // the top-left column at zoom 14
        {L"%,,12X", 5, 1234, 0, L"1234"},             // the tile's own zoom
        {L"%,,1QKEY", 5, 2200, 1343, L"1"},           // zoom 1: one digit
        {L"%2,2,14QRST", 14, 3, 5, L"tr"},            // already at zoom 3: 4 letters, from the 2nd
        {L"%,,2TMSY", 5, 0, 1343, L"2"},              // row 1 of 4 at zoom 2 is row 2 from the south
        {L"%,,18X", 5, 1234, 0, L"1234"},             // a zoom no level has changes nothing
        {L"%,,99X", 5, 1234, 0, L"1234"},
        {L"100%", 5, 0, 0, L"100%"},
        {L"%0X", 5, 7, 0, L"%0X"},
        {L"%foo%X", 5, 7, 0, L"%foo7"},
        {L"%%X", 5, 7, 0, L"%7"},                     // a doubled % is no escape
        {L"%LONG12", 17, 0, 0, L"-180.000000000000002"},
        {L"%100X", 5, 7, 0, L"%100X"},                // three digits are no number here
        {L"% 5X", 5, 7, 0, L"% 5X"},
        {L"%-5X", 5, 7, 0, L"%-5X"},
        {L"%x", 5, 7, 0, L"%x"},                      // tokens are case-sensitive
        {L"%", 5, 7, 0, L"%"},
        {L"%3,", 5, 7, 0, L"%3,"},
        {L"", 5, 7, 0, L""},
        {L"plain text", 5, 7, 0, L"plain text"},
        {L"\u00e9%X\u00e9", 5, 7, 0, L"\u00e97\u00e9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.text, c.level, c.x, c.y), c.want) << Narrow(c.text);
}

TEST(StringSchema, BoundingBoxes)
{
    // The one tile of level 17 spans the whole square map, so its edges are the map's limits. The
    // comparison is on text, which also fixes the 14 decimals.
    EXPECT_EQ(Eval(L"bbox=%LONG1,%LAT1,%LONG2,%LAT2", 17, 0, 0),
              L"bbox=-180.00000000000000,-85.05112877980659,180.00000000000000,85.05112877980659");

    // Against the usual inverse Mercator and the metres of the spherical Mercator plane.
    std::mt19937 rng(5);
    const double pi = 3.14159265358979323846, r = 6378137.0;
    for (int i = 0; i < 300; ++i) {
        const int level = int(rng() % 18);
        // Tiles per axis: 131072 at level 0, 1 at level 17. The level is at most 17, so the shift
        // count can't go negative.
        const unsigned n = 1u << (17 - level);
        const unsigned x = rng() % n, y = rng() % n;
        // Takes an edge, not a tile: column x has its west edge at x and its east edge at x + 1.
        // With n = 2, edge 1 is longitude 0.
        auto lon = [n](double cx) { return cx / n * 360.0 - 180.0; };
        auto lat = [n, pi](double cy) { return std::atan(std::sinh(pi * (1 - 2 * cy / n))) * 180.0 / pi; };
        double w, s, e, nn;
        const std::wstring box = Eval(L"%LONG1 %LAT1 %LONG2 %LAT2", level, x, y);
        // Must stop the test on failure, because the four variables hold nothing usable unless all
        // four numbers were read.
        ASSERT_EQ(std::swscanf(box.c_str(), L"%lf %lf %lf %lf", &w, &s, &e, &nn), 4);
        EXPECT_NEAR(w, lon(x), 1e-9);
        EXPECT_NEAR(e, lon(x + 1), 1e-9);
        // Rows count from the north, so the southern latitude, %LAT1, is the edge at y + 1 and
        // %LAT2 the one at y.
        EXPECT_NEAR(s, lat(y + 1), 1e-9);
        EXPECT_NEAR(nn, lat(y), 1e-9);
        const std::wstring metres = Eval(L"%EPSG_3785_LONG1 %EPSG_3785_LAT1 %EPSG_3785_LONG2 %EPSG_3785_LAT2", level, x, y);
        ASSERT_EQ(std::swscanf(metres.c_str(), L"%lf %lf %lf %lf", &w, &s, &e, &nn), 4);
        // The Mercator square: 2 pi r wide, the tile a 1/n of it on each axis.
        const double size = 2 * pi * r / n;
        EXPECT_NEAR(w, -pi * r + x * size, 1e-5);
        EXPECT_NEAR(e, -pi * r + (x + 1) * size, 1e-5);
        // Northings fall from pi r at the top of row 0. They are held to a millimetre, the
        // eastings above to a hundredth of that.
        EXPECT_NEAR(nn, pi * r - y * size, 1e-3);
        EXPECT_NEAR(s, pi * r - (y + 1) * size, 1e-3);
    }
}

TEST(StringSchema, PartsAndClearing)
{
    CStringSchema s;
    EXPECT_FALSE(s.HasParts());
    EXPECT_EQ(s.GetValue(5, 1, 1), L"");
    s.Parse(L"a%Xb%Y");
    // Literal "a", X, literal "b", Y: a literal before every token, even an empty one.
    EXPECT_EQ(s.GetPartCount(), 4u);
    // Parsing again replaces the earlier parts: two remain here, not six.
    s.Parse(L"%X");
    EXPECT_EQ(s.GetPartCount(), 2u);
    EXPECT_EQ(s.GetValue(5, 9, 0), L"9");
    s.Parse(L"");
    EXPECT_FALSE(s.HasParts());
    s.Parse(L"z");
    s.Clear();
    EXPECT_FALSE(s.HasParts());
    EXPECT_EQ(s.GetValue(5, 9, 0), L"");
    // Templates move, with their parts.
    s.Parse(L"%QKEY.jpg");
    // Only the new object is read after the move.
    CStringSchema moved = std::move(s);
    EXPECT_EQ(moved.GetValue(16, 1, 1), L"3.jpg");
}

TEST(StringSchema, ParameterReader)
{
    // length is the number of characters consumed, token included, and 0 means no match. The start
    // comes back counted from 0, so "3,2X" gives 1; a zoom of -1 means none was given.
    struct Case { const wchar_t* text; const wchar_t* token; size_t length; int count, start, zoom; };
    const Case cases[] = {
        {L"X", L"X", 1, 0, 0, -1},
        {L"3,2X", L"X", 4, 3, 1, -1},
        {L",,10X", L"X", 5, 0, 0, 10},
        {L"12,34,5QKEY", L"QKEY", 11, 12, 33, 5},
        {L"1,1,1TMSY", L"TMSY", 9, 1, 0, 1},
        {L"0X", L"X", 0, 0, 0, -1},
        {L"3Y", L"X", 0, 3, 0, -1},
        {L"", L"X", 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // No row expects -9, so an output left unwritten on a match shows up as a failure.
        int count = -9, start = -9, zoom = -9;
        EXPECT_EQ(ParseSchemaParameters(c.text, 0, c.token, count, start, zoom), c.length) << Narrow(c.text);
        // Without a match the outputs are left unchecked, and callers should not rely on them.
        if (c.length) {
            EXPECT_EQ(count, c.count) << Narrow(c.text);
            EXPECT_EQ(start, c.start) << Narrow(c.text);
            EXPECT_EQ(zoom, c.zoom) << Narrow(c.text);
        }
    }
    EXPECT_EQ(MatchSchemaToken(L"%LONG1", 1, L"LONG1"), 5u);
    EXPECT_EQ(MatchSchemaToken(L"%LONG", 1, L"LONG1"), 0u);
    EXPECT_EQ(MatchSchemaToken(L"%", 1, L"X"), 0u);
    // A position past the end of the text must give no match, not a read outside it.
    EXPECT_EQ(MatchSchemaToken(L"%", 5, L"X"), 0u);
}

TEST(StringSchema, ValuesThatWouldLeaveTheCacheFolder)
{
    struct Case { const wchar_t* value; bool fileName; bool subPath; };
    // Both checks refuse an empty value, a backslash and ".." as a whole component, even in
    // "12/..", which would stay inside. Dots within a longer name, as in "a..b" or "...", are
    // ordinary. Only the sub-path check accepts a forward slash, and not a leading one.
    const Case cases[] = {
        {L"1343.png", true, true},
        {L"12/2200", false, true},
        {L"12/./2200", false, true},
        {L"..", false, false},
        {L"../etc", false, false},
        {L"12/../../x", false, false},
        {L"12/..", false, false},
        {L"/etc/passwd", false, false},
        {L"12\\2200", false, false},
        {L"..\\x", false, false},
        {L"", false, false},
        {L"a..b", true, true},
        {L"...", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeTileFileName(c.value), c.fileName) << Narrow(c.value);
        EXPECT_EQ(IsSafeTileSubPath(c.value), c.subPath) << Narrow(c.value);
    }
    // The explicit length keeps the embedded null; built from the bare literal, the string would
    // end after "a".
    EXPECT_FALSE(IsSafeTileFileName(std::wstring(L"a\0b", 3)));
    EXPECT_FALSE(IsSafeTileSubPath(std::wstring(L"a\0b", 3)));
    // A template can make ".." of harmless-looking pieces: the check is on the value.
    EXPECT_FALSE(IsSafeTileSubPath(Eval(L"..%,5X/%Y", 5, 12, 3)));
    // This gives "12/12", two plain folder names. The template before it gives "../3", because a
    // start without a count yields nothing and leaves the dots alone in front of the slash.
    EXPECT_TRUE(IsSafeTileSubPath(Eval(L"%ZOOM_00/%X", 5, 12, 3)));
}

TEST(StringSchema, OddTilesGiveTextNotCrashes)
{
    // Levels and coordinates outside the map must still give some text without faults.
    const std::wstring all = L"%X %Y %TMSY %QRST %QKEY %,,1X %LONG1 %LAT1 %LONG2 %LAT2 "
                             L"%EPSG_3785_LONG1 %EPSG_3785_LAT1 %EPSG_3785_LONG2 %EPSG_3785_LAT2 "
                             L"%ZOOM_00 %99,99QRST";
    // Parsed once and evaluated for every pair below. Levels above 17 and -1 make 17 minus level
    // negative or larger than any real zoom, and the coordinates go up to the full 32 bits.
    CStringSchema s;
    s.Parse(all);
    for (int level : {0, 17, 18, 40, 255, -1})
        for (unsigned v : {0u, 1u, 0x7FFFFFu, 0xFFFFFFu, 0xFFFFFFFFu})
            EXPECT_FALSE(s.GetValue(level, v, v).empty());
}
