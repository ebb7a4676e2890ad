/*
 * Converts between calendar date and time and a day count from 1899-12-30 whose fraction is the
 * time of day. Both directions pass through whole days counted from 1970-01-01, using integer
 * calendar arithmetic with no time zone.
 */
#include "foundation/OleDate.h"

#include <cmath>

namespace {

constexpr int64_t kDaysFrom1899To1970 = 25569;

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    // Moves day 0 to 0000-03-01, so a leap day ends its year. Day 0 of 1970 becomes 719468: era 4,
    // yoe 369, doy 306, mp 10, hence 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

} // namespace

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count towards the previous year, matching CivilFromDays.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month term gives the days since 1 March: 0 for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

double SystemTimeToVariantTime(const platform::SystemTime& t)
{
    const int64_t days = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) +
                         kDaysFrom1899To1970;
    // 1900-01-01 06:00 gives 2 days plus 21600 / 86400, so 2.25.
    const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.milliseconds / 1000.0;
    return static_cast<double>(days) + seconds / 86400.0;
}

bool VariantTimeToSystemTime(double date, platform::SystemTime& t)
{
    // The negated test also rejects NaN; t is left untouched on failure.
    if (!(date >= 0 && date < 2958466)) // 10000-01-01
        return false;
    // Rounding to whole milliseconds before splitting lets a time just short of midnight carry
    // into the next day.
    int64_t ms = static_cast<int64_t>(std::llround(date * 86400000.0));
    const int64_t days = ms / 86400000;
    ms %= 86400000;
    CivilFromDays(days - kDaysFrom1899To1970, t.year, t.month, t.day);
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.milliseconds = static_cast<int>(ms % 1000);
    return true;
}
