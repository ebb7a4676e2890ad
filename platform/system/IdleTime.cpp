/*
 * Scales the kernel's idle total, summed over all processors, down to one processor, and offers a
 * steady clock in the same unit to measure it against.
 */
#include "platform/system/IdleTime.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <thread>

namespace platform::system {

bool GetIdleTime(uint64_t& milliseconds, const std::string& uptime)
{
    FILE* f = std::fopen(uptime.c_str(), "re");
    if (!f)
        return false;
    // "uptime idle" in seconds with a decimal point, whatever the locale.
    unsigned long long upS = 0, upC = 0, idleS = 0, idleC = 0;
    const int n = std::fscanf(f, "%llu.%llu %llu.%llu", &upS, &upC, &idleS, &idleC);
    std::fclose(f);
    if (n != 4)
        return false;
    // The count may be reported as 0 when unknown, which must not become the divisor.
    unsigned cpus = std::thread::hardware_concurrency();
    if (cpus == 0)
        cpus = 1;
    // The fraction counts hundredths: 350.12 s on 4 processors gives 350120 / 4 = 87530 ms.
    const uint64_t idleMs = static_cast<uint64_t>(idleS) * 1000 + static_cast<uint64_t>(idleC) * 10;
    milliseconds = idleMs / cpus;
    return true;
}

uint64_t GetTickCount()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace platform::system
