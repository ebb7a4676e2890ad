// System services the program needs of the machine: the system clock, read and set in UTC.
// (Power, battery and memory status join this file as the program comes to need them.)
#pragma once

namespace platform {

// A calendar time in UTC, as the clock is read and set.
struct SystemTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

enum class SetTimeResult {
    Ok,
    NotPermitted, // the process may not change the clock (no privilege)
    Failed,       // an invalid time, or the system refused it for another reason
};

SystemTime GetSystemTimeUtc();

// Sets the system clock (CLOCK_REALTIME) to the time. Changing the clock needs a privilege
// (CAP_SYS_TIME); without it the result is NotPermitted and nothing changes.
SetTimeResult SetSystemTimeUtc(const SystemTime& time);

// Tests replace the call that really changes the clock, so that they never move the clock
// of the machine they run on; null puts the real one back.
using ClockSetter = SetTimeResult (*)(const SystemTime& time);
void SetClockSetterForTesting(ClockSetter setter);

} // namespace platform
