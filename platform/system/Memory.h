// The memory state of the machine, as the memory monitor and the low-memory guard read it.
#pragma once

#include <cstdint>
#include <string>

namespace platform::system {

struct MemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0; // what programs can still get without swapping
};

// From /proc/meminfo (or the given file); false when it cannot be read.
bool GetMemoryStatus(MemoryStatus& status, const std::string& meminfo = "/proc/meminfo");

} // namespace platform::system
