#include "platform/controls/ModalGuard.h"

#include "platform/Paths.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

constinit std::atomic<LockHeldQuery> g_Query{nullptr};

} // namespace

void SetModalLockQuery(LockHeldQuery query)
{
    g_Query.store(query);
}

namespace {

// Debug builds stop where the calling thread holds the global lock: the message says what
// would have waited with it held.
void AbortIfLockHeld([[maybe_unused]] const char* what, [[maybe_unused]] const char* verb,
                     [[maybe_unused]] const std::wstring& text)
{
#ifndef NDEBUG
    const LockHeldQuery query = g_Query.load();
    if (query && query()) {
        std::fprintf(stderr, "%s%s while the global lock is held: %s\n", what, verb, ToUtf8(text).c_str());
        std::fflush(stderr);
        std::abort();
    }
#endif
}

} // namespace

void AssertNoLockHeld(const char* what, const std::wstring& text)
{
    AbortIfLockHeld(what, " opened", text);
}

void AssertNoLockHeldForFile(const char* what, const std::wstring& path)
{
    AbortIfLockHeld(what, "", path);
}

} // namespace platform
