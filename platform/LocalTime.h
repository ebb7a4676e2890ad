// The local time zone and the process's number format, as the formatting code needs them.
#pragma once

#include <cstdint>

namespace platform {

// The offset of local time from UTC, in seconds, at the moment `utcSeconds` (seconds since
// 1970-01-01 00:00 UTC), daylight saving included. False when the system cannot tell.
bool LocalTimeOffset(int64_t utcSeconds, int64_t& offsetSeconds);

// Sets LC_NUMERIC back to "C". Qt sets the whole process locale from the environment when the
// application object is built; the program calls this right after, so that printf, strtod and
// atof keep the decimal point everywhere.
void UseCNumericLocale();

} // namespace platform
