#include "tracks/TrackTime.h"

#include "foundation/Formatting.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An OLE date from calendar fields (UTC or local, as the caller means it).
double Ole(int y, int mo, int d, int h, int mi, int s)
{
    const int a = (14 - mo) / 12, yy = y + 4800 - a, m = mo + 12 * a - 3;
    const long jdn = d + (153 * m + 2) / 5 + 365L * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    return static_cast<double>(jdn - 2415019) + (h * 3600 + mi * 60 + s) / 86400.0;
}

} // namespace

TEST(TrackTime, CivilFieldsRoundToTheMillisecond)
{
    const CCivilTime a = OleDateToCivil(Ole(2026, 6, 1, 12, 59, 59) + 0.9996 / 86400.0);
    EXPECT_EQ(a.hour, 13);
    EXPECT_EQ(a.minute, 0);
    EXPECT_EQ(a.second, 0);
    EXPECT_EQ(a.millisecond, 0);
    const CCivilTime b = OleDateToCivil(Ole(2024, 2, 29, 23, 5, 7) + 0.25 / 86400.0);
    EXPECT_EQ(b.year, 2024);
    EXPECT_EQ(b.month, 2);
    EXPECT_EQ(b.day, 29);
    EXPECT_EQ(b.millisecond, 250);
    const CCivilTime epoch = OleDateToCivil(0.0);
    EXPECT_EQ(epoch.year, 1899);
    EXPECT_EQ(epoch.day, 30);
    // Garbage stays inside the calendar.
    EXPECT_EQ(OleDateToCivil(1e300).year, 9999);
    EXPECT_EQ(OleDateToCivil(-1e300).year, 1);
    EXPECT_EQ(OleDateToCivil(std::nan("")).year, 1899);
}

// Local times next to the changes of daylight saving time go back to the right UTC instant, and
// UTCToLocalTime then gives the local time again.
TEST(TrackTime, LocalTimeBackToUtcAcrossDaylightSavingChanges)
{
    CTimeZone tz("EET-2EEST,M3.5.0/3,M10.5.0/4");
    struct Case {
        double local, utc;
    } cases[] = {
        {Ole(2026, 1, 15, 12, 0, 0), Ole(2026, 1, 15, 10, 0, 0)},
        {Ole(2026, 7, 15, 12, 0, 0), Ole(2026, 7, 15, 9, 0, 0)},
        // Summer time begins on 29 March at 01:00 UTC.
        {Ole(2026, 3, 29, 2, 30, 0), Ole(2026, 3, 29, 0, 30, 0)},
        {Ole(2026, 3, 29, 4, 30, 0), Ole(2026, 3, 29, 1, 30, 0)},
        {Ole(2026, 3, 29, 5, 0, 0), Ole(2026, 3, 29, 2, 0, 0)},
        // It ends on 25 October at 01:00 UTC.
        {Ole(2026, 10, 25, 2, 30, 0), Ole(2026, 10, 24, 23, 30, 0)},
        {Ole(2026, 10, 25, 5, 0, 0), Ole(2026, 10, 25, 3, 0, 0)},
    };
    for (const Case& c : cases) {
        double utc = -1;
        ASSERT_TRUE(LocalToUtcOleDate(c.local, utc));
        EXPECT_NEAR(utc * 86400.0, c.utc * 86400.0, 0.01) << c.local;
        double back = -1;
        ASSERT_TRUE(UTCToLocalTime(utc, back));
        EXPECT_NEAR(back * 86400.0, c.local * 86400.0, 0.01) << c.local;
    }
    double utc = 5;
    EXPECT_FALSE(LocalToUtcOleDate(1e300, utc));
    EXPECT_EQ(utc, 0.0);
}
