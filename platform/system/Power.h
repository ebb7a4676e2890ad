// Keeping the machine awake and its screen lit while the program is in use: requests to the
// desktop's screen saver over the session bus, where there is one. Where there is none the
// requests are quietly not held, as on a device without such a power manager.
#pragma once

#include <cstdint>
#include <string>

namespace platform::system {

// A request that the screen stays on; 0 means none is held.
using PowerRequirement = uint32_t;

// Asks that the screen neither blanks nor locks until the request is released.
PowerRequirement RequestScreenOn(const std::wstring& reason);
void ReleasePowerRequirement(PowerRequirement requirement);

// Counts as user activity: the idle timers that blank the screen and suspend the machine
// start again. Cheap enough for once a second; nothing waits for an answer.
void SystemIdleTimerReset();

} // namespace platform::system
