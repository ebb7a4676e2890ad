// The global lock knows which thread holds it, and no message box, dialog or pop-up menu may
// open under it: the GPS thread waits on that lock, so a box that waits for the person would
// stop the receiver's data. A debug build stops at once, naming the box.
#include "foundation/GlobalLock.h"

#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/menu/Menu.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

bool IgnoreEverything(platform::HWND, unsigned, uintptr_t, intptr_t)
{
    return false;
}

} // namespace

TEST(GlobalLock, KnowsWhetherThisThreadHoldsIt)
{
    EXPECT_FALSE(g_GlobalLock.IsHeldByThisThread());
    {
        CGlobalLock outer;
        {
            CGlobalLock inner; // taken again by the same thread
            EXPECT_TRUE(g_GlobalLock.IsHeldByThisThread());
        }
        EXPECT_TRUE(g_GlobalLock.IsHeldByThisThread());
        bool otherSees = true, otherGot = true;
        std::thread other([&] {
            otherSees = g_GlobalLock.IsHeldByThisThread();
            otherGot = g_GlobalLock.try_lock();
            if (otherGot)
                g_GlobalLock.unlock();
        });
        other.join();
        EXPECT_FALSE(otherSees);
        EXPECT_FALSE(otherGot);
    }
    EXPECT_FALSE(g_GlobalLock.IsHeldByThisThread());
    ASSERT_TRUE(g_GlobalLock.try_lock());
    EXPECT_TRUE(g_GlobalLock.IsHeldByThisThread());
    g_GlobalLock.unlock();
    EXPECT_FALSE(g_GlobalLock.IsHeldByThisThread());
}

#ifndef NDEBUG
TEST(GlobalLockDeathTest, NoBoxDialogOrMenuOpensUnderTheLock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Answered by a handler, as in every test: the check comes before any answer.
    const auto old = platform::SetMessageBoxHandler([](const std::wstring&, const std::wstring&, unsigned) {
        return platform::IDOK;
    });
    EXPECT_EQ(platform::MessageBox(nullptr, L"free", L"Lock", platform::MB_OK), platform::IDOK);
    EXPECT_DEATH(
        {
            CGlobalLock lock;
            platform::MessageBox(nullptr, L"Error while reading track", L"GPX read error", platform::MB_OK);
        },
        "A message box opened while the global lock is held: GPX read error: Error while reading track");
    EXPECT_DEATH(
        {
            CGlobalLock lock;
            std::atomic<bool> stop{false};
            platform::MessageBoxStoppable(nullptr, L"text", L"Stoppable", platform::MB_OK, &stop);
        },
        "A message box opened while the global lock is held: Stoppable");
    EXPECT_DEATH(
        {
            CGlobalLock lock;
            platform::DialogBox(nullptr, &IgnoreEverything, 0);
        },
        "A dialog opened while the global lock is held");
    EXPECT_DEATH(
        {
            platform::HMENU menu = platform::CreatePopupMenu();
            platform::AppendMenu(menu, platform::MF_STRING, 1, L"item");
            CGlobalLock lock;
            platform::TrackPopupMenu(menu, platform::gdi::Point{0, 0}, nullptr, 0);
        },
        "A pop-up menu opened while the global lock is held");
    platform::SetMessageBoxHandler(old);
}
#endif
