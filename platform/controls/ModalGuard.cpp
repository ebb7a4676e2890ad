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

void AssertNoLockHeld([[maybe_unused]] const char* what, [[maybe_unused]] const std::wstring& text)
{
#ifndef NDEBUG
    const LockHeldQuery query = g_Query.load();
    if (query && query()) {
        std::fprintf(stderr, "%s opened while the global lock is held: %s\n", what, ToUtf8(text).c_str());
        std::fflush(stderr);
        std::abort();
    }
#endif
}

void AssertNoLockHeldForFile([[maybe_unused]] const char* what, [[maybe_unused]] const std::wstring& path)
{
#ifndef NDEBUG
    const LockHeldQuery query = g_Query.load();
    if (query && query()) {
        std::fprintf(stderr, "%s while the global lock is held: %s\n", what, ToUtf8(path).c_str());
        std::fflush(stderr);
        std::abort();
    }
#endif
}

} // namespace platform
