/*
 * Checks the geoid separation table, the lookup that interpolates in it and the mode that decides
 * how an altitude is corrected. Expected values come straight from the table through a small index
 * helper, so the lookup is compared with the raw cells and not with itself. Table and lookup tests
 * need no set-up, while the mode tests set process-wide state first and use a fixture that
 * restores it. One test also runs the Python generator and compares its output with the committed
 * source.
 */
#include "gps/Geoid.h"
#include "gps/GeoidGrid.h"
#include "tests/support/RunTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

int Cell(int lon, int lat)
{
    // Longitude picks the row and latitude the column, so longitude 80, latitude 0 is 19 * 26 + 9
    // = 503. Arguments must be multiples of 10 within -180..180 and -90..90, as nothing is checked
    // here.
    return g_GeoidGrid[kGeoidGridColumns * ((lon + 180) / 10) + (lat + 90) / 10];
}

// The mode is process-wide: every test leaves it at the start-up default.
class GeoidMode : public ::testing::Test {
protected:
    void TearDown() override { ParseGeoidMode(L"Auto"); }
};

} // namespace

TEST(GeoidGrid, KeepsTheLongStandingRows)
{
    const struct { int lon; int values[19]; } rows[] = {
        {-180, {-30, -52, -62, -46, -16, 20, 48, 50, 35, 21, 13, 4, -7, -12, -6, 1, 2, 3, 15}},
        {0, {-30, -5, 14, 15, 25, 18, 22, 17, 11, 17, 24, 31, 34, 51, 45, 48, 49, 36, 15}},
        {80, {-30, 6, 18, 25, 27, 13, -9, -40, -76, -103, -97, -68, -37, -55, -44, -30, -13, 2, 15}},
    };
    for (const auto& r : rows)
        for (int c = 0; c < 19; ++c)
            EXPECT_EQ(Cell(r.lon, -90 + 10 * c), r.values[c]) << r.lon << " " << -90 + 10 * c;

    // Both ends of the longitude range are the same meridian, so their rows must agree or the
    // lookup would jump there.
    for (int lat = -90; lat <= 90; lat += 10)
        EXPECT_EQ(Cell(180, lat), Cell(-180, lat)) << lat;
    for (int lon = -180; lon <= 180; lon += 10) {
        // A pole is one point whatever the longitude, hence one value per pole across the rows.
        EXPECT_EQ(Cell(lon, -90), -30) << lon;
        EXPECT_EQ(Cell(lon, 90), 15) << lon;
    }
    EXPECT_EQ(*std::min_element(g_GeoidGrid, g_GeoidGrid + kGeoidGridSize), -103);
}

// The committed table is what the generator makes of EGM96 (Debian's proj-data).
TEST(GeoidGrid, MatchesTheGenerator)
{
    const std::string model = "/usr/share/proj/egm96_15.gtx";
    if (!ToolExists("python3") || !std::filesystem::exists(model))
        GTEST_SKIP() << "python3 or " << model << " (proj-data) is missing";
    const std::string source = TOLMO_SOURCE_DIR;
    const auto lines = RunTool("python3 '" + source + "/tools/geoid_grid.py' '" + model + "' 2>/dev/null", "");
    // Must stop the test here, because the result is dereferenced below.
    ASSERT_TRUE(lines);
    std::ifstream committed(source + "/gps/GeoidGrid.cpp");
    std::vector<std::string> expected;
    // getline drops the line ends, so the generator's lines are compared without them, in order
    // and number.
    for (std::string line; std::getline(committed, line);)
        expected.push_back(line);
    EXPECT_EQ(*lines, expected);
}

TEST(GeoidGrid, LookupAtNodesAndBetween)
{
    // Every node gives its own cell, including latitude 90 and longitude 180.
    for (int lon = -180; lon <= 180; lon += 10)
        for (int lat = -90; lat <= 90; lat += 10)
            EXPECT_DOUBLE_EQ(GetGeoidSeparation(lat, lon), Cell(lon, lat)) << lon << " " << lat;

    // Latitude -5, longitude -5: the middle of the cells of longitudes -10 and 0, latitudes -10
    // and 0 (floor, not truncation, picks them).
    const double middle = (Cell(-10, -10) + Cell(-10, 0) + Cell(0, -10) + Cell(0, 0)) / 4.0;
    EXPECT_DOUBLE_EQ(GetGeoidSeparation(-5, -5), middle);

    // Bilinear with unequal weights: latitude first along each longitude row, then across.
    const double lat = 52.5, lon = 13.4, fc = 0.25, fr = 0.34;
    // The weights are the distances from the lower node: (52.5 - 50) / 10 = 0.25 and (13.4 - 10) /
    // 10 = 0.34.
    const double a = Cell(10, 50) + (Cell(10, 60) - Cell(10, 50)) * fc;
    const double b = Cell(20, 50) + (Cell(20, 60) - Cell(20, 50)) * fc;
    EXPECT_NEAR(GetGeoidSeparation(lat, lon), a + (b - a) * fr, 1e-9);

    // Along an edge it follows that edge only.
    EXPECT_DOUBLE_EQ(GetGeoidSeparation(0, 85), (Cell(80, 0) + Cell(90, 0)) / 2.0);
    EXPECT_DOUBLE_EQ(GetGeoidSeparation(85, 180), (Cell(180, 80) + Cell(180, 90)) / 2.0);
    EXPECT_DOUBLE_EQ(GetGeoidSeparation(90, 175), (Cell(170, 90) + Cell(180, 90)) / 2.0);
}

TEST(GeoidGrid, GarbledPositionsStayInsideTheGrid)
{
    // Longitude wraps by whole turns: 190 - 360 = -170, -545 + 720 = 175 and 999 - 1080 = -81.
    // Latitude is clamped to the nearer pole instead.
    EXPECT_DOUBLE_EQ(GetGeoidSeparation(0, 190), GetGeoidSeparation(0, -170));
    EXPECT_DOUBLE_EQ(GetGeoidSeparation(12, -545), GetGeoidSeparation(12, 175));
    EXPECT_DOUBLE_EQ(GetGeoidSeparation(999, 999), GetGeoidSeparation(90, -81));
    EXPECT_DOUBLE_EQ(GetGeoidSeparation(-999, 0), -30);
    // A coordinate that is not finite has no cell, and the lookup answers 0.
    EXPECT_EQ(GetGeoidSeparation(std::numeric_limits<double>::quiet_NaN(), 0), 0);
    EXPECT_EQ(GetGeoidSeparation(0, std::numeric_limits<double>::infinity()), 0);
    EXPECT_TRUE(std::isfinite(GetGeoidSeparation(1e300, -1e300)));
}

TEST_F(GeoidMode, ParseTexts)
{
    // Numbers keep only their low signed byte: 300 - 256 = 44. A result of 0 counts only when the
    // text is exactly "0", so "256" and "00" give the automatic mode.
    const struct { const wchar_t* text; int mode; } cases[] = {
        {L"Auto", gmAuto}, {L"Never", gmNever}, {L"Always", gmAlways},
        {L"12", 12}, {L"-5", -5}, {L"300", 44}, {L"0", 0}, {L"12m", 12},
        {L"abc", gmAuto}, {L"", gmAuto}, {L"256", gmAuto}, {L"00", gmAuto},
        {L"auto", gmAuto}, {L"never", gmAuto}, // comparisons are case-sensitive
        {L"-127", gmAuto}, {L"-125", gmAlways}, // the numbers of the named modes are those modes
    };
    for (const auto& c : cases) {
        // Starting from another mode shows that unusable text really resets to automatic and does
        // not just leave the previous mode.
        ParseGeoidMode(L"Never");
        ParseGeoidMode(c.text);
        EXPECT_EQ(GetGeoidMode(), c.mode) << static_cast<const void*>(c.text);
    }
    ParseGeoidMode(L"Always");
    ParseGeoidMode(L"ALWAYS");
    EXPECT_EQ(GetGeoidMode(), gmAuto);
}

TEST_F(GeoidMode, CorrectAltitudeByMode)
{
    // Except where the inputs pass unchanged, altitude plus separation stays constant: 100 + 47.3
    // becomes 130.3 + 17 with the grid value at 0, 0. Mode "0" is a real fixed separation, so the
    // whole 147.3 goes into the altitude.
    const struct {
        const wchar_t* mode;
        double lat, lon, altitude, separation;
        double wantAltitude, wantSeparation;
    } cases[] = {
        {L"Never", 0, 0, 100, 47.3, 100, 47.3},
        {L"Never", 0, 0, 100, 0, 100, 0},
        {L"Auto", 0, 0, 100, 47.3, 100, 47.3},         // the receiver reported a separation
        {L"Auto", 0, 0, 100, 0, 100 - 17, 17},         // it did not: the grid
        {L"Always", 0, 0, 100, 47.3, 100 + 47.3 - 17, 17},
        {L"Always", 0, 80, 10, 0, 10 + 103, -103},
        {L"12", 0, 0, 100, 47.3, 100 + 47.3 - 12, 12},
        {L"-5", 0, 0, 100, 2, 100 + 2 + 5, -5},
        {L"0", 0, 0, 100, 47.3, 147.3, 0},
    };
    for (const auto& c : cases) {
        ParseGeoidMode(c.mode);
        // CorrectAltitude overwrites both arguments, so it gets copies and the case keeps its
        // inputs for the messages.
        double altitude = c.altitude, separation = c.separation;
        CorrectAltitude(c.lat, c.lon, altitude, separation);
        EXPECT_DOUBLE_EQ(altitude, c.wantAltitude) << static_cast<const void*>(c.mode) << " " << c.separation;
        EXPECT_DOUBLE_EQ(separation, c.wantSeparation) << static_cast<const void*>(c.mode) << " " << c.separation;
    }

    // Between nodes the interpolated value is used as it is, not rounded.
    ParseGeoidMode(L"Always");
    double altitude = 50, separation = 0;
    CorrectAltitude(-5, -5, altitude, separation);
    EXPECT_DOUBLE_EQ(separation, GetGeoidSeparation(-5, -5));
    EXPECT_DOUBLE_EQ(altitude, 50 - separation);
}
