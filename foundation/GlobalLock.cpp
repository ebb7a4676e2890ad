#include "foundation/GlobalLock.h"

// Constant initialisation: code run from other static initialisers can take the lock safely.
constinit std::recursive_mutex g_GlobalLock;
