// OLE automation dates to and from calendar times.
#include "foundation/OleDate.h"

#include <gtest/gtest.h>

using platform::SystemTime;

TEST(OleDate, KnownDatesBothWays)
{
    struct Case {
        SystemTime time;
        double date;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 3, 1, 0, 0, 0, 0}, 61.0},
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2012, 1, 1, 0, 0, 0, 0}, 40909.0},
        {{2011, 12, 31, 18, 0, 0, 0}, 40908.75},
        {{2024, 2, 29, 12, 0, 0, 0}, 45351.5},
    };
    // Day 0 is 1899-12-30 and the fraction is the part of the day gone by: 2011-12-31 is one day
    // before 40909, and 18:00 adds 18/24, giving 40908.75.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SystemTimeToVariantTime(c.time), c.date) << c.time.year;
        SystemTime back;
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, back));
        EXPECT_EQ((std::vector<int>{back.year, back.month, back.day, back.hour, back.minute, back.second}),
                  (std::vector<int>{c.time.year, c.time.month, c.time.day, c.time.hour, c.time.minute, c.time.second}));
    }
    SystemTime t;
    // Half a second before midnight must keep its milliseconds and not round up into the next
    // minute or day.
    ASSERT_TRUE(VariantTimeToSystemTime(SystemTimeToVariantTime({2011, 12, 31, 23, 59, 59, 500}), t));
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.milliseconds, 500);
    // A date before day 0 or far beyond the calendar is refused through the return value.
    EXPECT_FALSE(VariantTimeToSystemTime(-1.0, t));
    EXPECT_FALSE(VariantTimeToSystemTime(1e300, t));
}
