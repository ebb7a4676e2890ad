// The Bluetooth radio's mode, read and set through the kernel's radio switches (rfkill).
// A machine without a Bluetooth radio, or whose switches cannot be read, has "no radio":
// every call then fails and changes nothing.
#pragma once

#include <string>

namespace platform::bluetooth {

// The radio modes: off, on, and on and visible to other devices. The switch knows only off
// and on, so an unblocked radio reads as connectable, and discoverable switches it on.
enum : int { kRadioOff = 0, kRadioConnectable = 1, kRadioDiscoverable = 2 };

// Off when every Bluetooth radio is blocked (by software or by a hardware switch), else
// connectable. False when there is no radio.
bool GetRadioMode(int& mode);

// Blocks (kRadioOff) or unblocks (any other mode) every Bluetooth radio. False when there is
// no radio, the process may not switch it, or a hardware switch keeps it off.
bool SetRadioMode(int mode);

// Tests point the switches at a folder laid out like /sys/class/rfkill; empty puts the
// system's back.
void SetRfkillFolderForTesting(const std::string& folder);

} // namespace platform::bluetooth
