/*
 * Folds the machine's power supplies, one folder each, into a single status. The loop sorts
 * supplies by type and adds up charges, and the percentage is worked out only after it, since it
 * depends on every battery.
 */
#include "platform/system/Battery.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform::system {

namespace {

// A file that cannot be opened reads as an empty line.
std::string ReadLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool ReadNumber(const std::filesystem::path& file, long long& value)
{
    const std::string text = ReadLine(file);
    if (text.empty())
        return false;
    char* end = nullptr;
    // The whole line must be a number: "57" passes, "57%" does not, though value is overwritten
    // either way.
    value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0';
}

} // namespace

PowerStatus GetPowerStatus(const std::string& root)
{
    PowerStatus status;
    std::error_code ec;
    long long energyNow = 0, energyFull = 0, percentSum = 0;
    int percentCount = 0;
    bool energyKnown = true;
    // With ec, a folder that cannot be opened yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const std::filesystem::path dir = entry.path();
        const std::string type = ReadLine(dir / "type");
        if (type == "Mains" || type == "USB") {
            long long online = 0;
            if (ReadNumber(dir / "online", online) && online == 1)
                status.onMains = true;
            continue;
        }
        if (type != "Battery")
            continue;
        // Peripherals (a mouse, a headset) report batteries too; they say so in "scope".
        if (ReadLine(dir / "scope") == "Device")
            continue;
        // A missing file counts as present.
        long long present = 1;
        if (ReadNumber(dir / "present", present) && present == 0)
            continue;
        status.hasBattery = true;
        long long now = 0, full = 0, capacity = 0;
        if ((ReadNumber(dir / "energy_now", now) && ReadNumber(dir / "energy_full", full)) ||
            (ReadNumber(dir / "charge_now", now) && ReadNumber(dir / "charge_full", full))) {
            energyNow += now;
            energyFull += full;
        } else {
            // One battery without a now/full pair leaves the sums incomplete, so the averaged
            // capacity is used instead.
            energyKnown = false;
        }
        if (ReadNumber(dir / "capacity", capacity)) {
            percentSum += capacity;
            ++percentCount;
        }
    }
    if (status.hasBattery) {
        long long percent = -1;
        // Adding half the divisor rounds to nearest: 2 of 3 gives (200 + 1) / 3 = 67, not 66.
        if (energyKnown && energyFull > 0)
            percent = (energyNow * 100 + energyFull / 2) / energyFull;
        else if (percentCount > 0)
            percent = percentSum / percentCount;
        if (percent > 100)
            percent = 100;
        status.lifePercent = static_cast<int>(percent);
    }
    return status;
}

} // namespace platform::system
