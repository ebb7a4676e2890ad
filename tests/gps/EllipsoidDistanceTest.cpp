#include "gps/EllipsoidDistance.h"
#include "tests/support/RunTool.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

TEST(EllipsoidDistance, ShortStepsAndDegenerateCases)
{
    // A thousandth of a degree of latitude at the equator, the step of a fast fix.
    EXPECT_NEAR(EllipsoidDistance(0, 0, 0.001, 0), 0.110574, 2e-6);
    EXPECT_NEAR(EllipsoidDistance(0.001, 0, 0, 0), EllipsoidDistance(0, 0, 0.001, 0), 1e-12);
    EXPECT_EQ(EllipsoidDistance(52.5, 13.4, 52.5, 13.4), 0.0);
    EXPECT_EQ(EllipsoidDistance(0, 0, 0, 0), 0.0);
    // Opposite points bring C and S close to zero; the result stays a finite distance.
    for (const auto& p : {std::array{0.0, 0.0, 0.0, 180.0}, std::array{90.0, 0.0, -90.0, 0.0},
                          std::array{45.0, 10.0, -45.0, -170.0}}) {
        const double km = EllipsoidDistance(p[0], p[1], p[2], p[3]);
        EXPECT_TRUE(std::isfinite(km));
        EXPECT_NEAR(km, 20000, 100);
    }
}

// Andoyer-Lambert is first order in the flattening: its error is of order f^2 (about 1e-5) of
// the distance, a few tens of metres across a continent and centimetres for a fix step.
TEST(EllipsoidDistance, AgreesWithGeodSolve)
{
    if (!ToolExists("GeodSolve"))
        GTEST_SKIP() << "GeodSolve (geographiclib-tools) is not installed";
    const struct { double lat1, lon1, lat2, lon2; } pairs[] = {
        {0, 0, 0.001, 0},
        {52.5, 13.4, 52.5003, 13.4004},
        {52.5, 13.4, 40.7, -74.0},
        {-33.9, 18.4, 52.5, 13.4},
        {37.77, -122.42, 35.69, 139.69},
        {-33.87, 151.21, -36.85, 174.77},
        {60, 10, 60, 11},
        {80, 10, 80, -170},
        {1, 100, -1, 100.5},
        {0, 0, 0, 90},
    };
    std::ostringstream in;
    char line[160];
    for (const auto& p : pairs) {
        std::snprintf(line, sizeof line, "%.9f %.9f %.9f %.9f\n", p.lat1, p.lon1, p.lat2, p.lon2);
        in << line;
    }
    const auto lines = RunTool("GeodSolve -i -p 6", in.str());
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), std::size(pairs));
    for (size_t i = 0; i < std::size(pairs); ++i) {
        double azi1 = 0, azi2 = 0, s12 = 0;
        ASSERT_EQ(std::sscanf((*lines)[i].c_str(), "%lf %lf %lf", &azi1, &azi2, &s12), 3) << (*lines)[i];
        const auto& p = pairs[i];
        const double km = EllipsoidDistance(p.lat1, p.lon1, p.lat2, p.lon2);
        EXPECT_NEAR(km * 1000, s12, s12 * 2e-5 + 0.001) << (*lines)[i];
    }
}
