#include "foundation/GlobalLock.h"

#include "platform/controls/ModalGuard.h"

// Constant initialisation: code run from other static initialisers can take the lock safely.
constinit CProcessLock g_GlobalLock;

namespace {

bool IsGlobalLockHeld()
{
    return g_GlobalLock.IsHeldByThisThread();
}

// The box layer asks through this whether a box would open under the lock.
[[maybe_unused]] const bool g_ModalGuardInstalled = (platform::SetModalLockQuery(&IsGlobalLockHeld), true);

} // namespace
