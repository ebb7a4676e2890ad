// How long the processors have been idle, for the processor-load monitor.
#pragma once

#include <cstdint>
#include <string>

namespace platform::system {

// Milliseconds that the machine was idle since it started, averaged over its processors so
// that it grows by at most the elapsed time; false when the system does not tell.
bool GetIdleTime(uint64_t& milliseconds, const std::string& uptime = "/proc/uptime");

// Milliseconds of a steady clock, for measuring the intervals between readings.
uint64_t GetTickCount();

} // namespace platform::system
