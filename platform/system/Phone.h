// The phone state that the internet permission asks about.
#pragma once

namespace platform::system {

// Whether the cellular connection is roaming. Desktops and Linux handhelds leave the
// network to their own network manager: never roaming, and no change is ever announced.
bool IsPhoneRoaming();

} // namespace platform::system
