#include "platform/LocalTime.h"

#include <ctime>

namespace platform {

bool LocalTimeOffset(int64_t utcSeconds, int64_t& offsetSeconds)
{
    // Read TZ again each time, so that a change of the zone takes effect at once.
    ::tzset();
    const time_t t = static_cast<time_t>(utcSeconds);
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return false;
    offsetSeconds = local.tm_gmtoff;
    return true;
}

} // namespace platform
