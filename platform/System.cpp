/*
 * Reads the real-time clock as UTC calendar fields and sets it from the same fields. A set request
 * first looks at a shared atomic pointer: a stored setter takes the whole call, and otherwise the
 * fields are checked, turned into a timespec and passed to clock_settime.
 */
#include "platform/System.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform {

namespace {

std::atomic<ClockSetter> g_ClockSetter{nullptr};

bool ToTimespec(const SystemTime& t, timespec& out)
{
    if (t.year < 1970 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
        t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60 || t.milliseconds < 0 ||
        t.milliseconds > 999)
        return false;
    struct tm tm = {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    const time_t seconds = ::timegm(&tm);
    // Years before 1970 were refused above, so -1 cannot be the valid second 1969-12-31 23:59:59
    // and means failure here.
    if (seconds == static_cast<time_t>(-1))
        return false;
    // timegm normalises 31 February to 3 March: such a date is no time at all.
    if (tm.tm_mday != t.day || tm.tm_mon != t.month - 1)
        return false;
    out.tv_sec = seconds;
    // At most 999 ms, giving 999000000 ns, which stays below the full second that clock_settime
    // rejects.
    out.tv_nsec = static_cast<long>(t.milliseconds) * 1000000L;
    return true;
}

SetTimeResult SetRealClock(const SystemTime& time)
{
    timespec ts;
    if (!ToTimespec(time, ts))
        return SetTimeResult::Failed;
    if (::clock_settime(CLOCK_REALTIME, &ts) == 0)
        return SetTimeResult::Ok;
    return errno == EPERM ? SetTimeResult::NotPermitted : SetTimeResult::Failed;
}

} // namespace

SystemTime GetSystemTimeUtc()
{
    timespec ts = {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm = {};
    time_t seconds = ts.tv_sec;
    ::gmtime_r(&seconds, &tm);
    SystemTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // Division truncates, so 999999999 ns gives 999 and never 1000.
    t.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

SetTimeResult SetSystemTimeUtc(const SystemTime& time)
{
    // Loaded once, so a concurrent reset to null cannot slip in between the test and the call. The
    // setter receives the time unchecked.
    if (ClockSetter setter = g_ClockSetter.load())
        return setter(time);
    return SetRealClock(time);
}

void SetClockSetterForTesting(ClockSetter setter)
{
    g_ClockSetter.store(setter);
}

} // namespace platform
