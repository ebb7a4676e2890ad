/*
 * Asks the C library for the zone offset at a given moment and resets the numeric locale.
 */
#include "platform/LocalTime.h"

#include <clocale>
#include <ctime>
#include <limits>

namespace platform {

bool LocalTimeOffset(int64_t utcSeconds, int64_t& offsetSeconds)
{
    // Where time_t is narrower, the cast below would turn the value into another date.
    if (utcSeconds < std::numeric_limits<time_t>::min() || utcSeconds > std::numeric_limits<time_t>::max())
        return false;
    ::tzset(); // follow a changed TZ
    time_t t = static_cast<time_t>(utcSeconds);
    struct tm local;
    if (!::localtime_r(&t, &local))
        return false;
    offsetSeconds = local.tm_gmtoff;
    return true;
}

void UseCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace platform
