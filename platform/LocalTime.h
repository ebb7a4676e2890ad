// The system's time zone: the offset of local time from UTC at an instant.
#pragma once

#include <cstdint>

namespace platform {

// The offset in seconds of local time from UTC at the given UTC instant (seconds since
// 1970-01-01), by the system's time zone rules (TZ). False when the system cannot tell.
bool LocalTimeOffset(int64_t utcSeconds, int64_t& offsetSeconds);

} // namespace platform
