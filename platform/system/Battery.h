// The battery, as the battery monitor shows it.
#pragma once

#include <string>

namespace platform::system {

struct PowerStatus {
    bool hasBattery = false;   // false: a machine on mains only (no value to show)
    int lifePercent = -1;      // 0..100, -1 when the battery does not say
    bool onMains = false;      // a mains adapter or USB supply is online
};

// From the power supplies under /sys/class/power_supply (or the given folder). With several
// batteries the charge is that of all of them together.
PowerStatus GetPowerStatus(const std::string& root = "/sys/class/power_supply");

} // namespace platform::system
