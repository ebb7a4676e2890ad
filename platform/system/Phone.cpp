/*
 * Answers the roaming question with a fixed no, without asking anything.
 */
#include "platform/system/Phone.h"

namespace platform::system {

bool IsPhoneRoaming()
{
    return false;
}

} // namespace platform::system
