// The system clock: reading it, refusing invalid times, and a clear "not permitted" when the
// process may not change it. No test here moves the machine's clock.
#include "platform/Clipboard.h"
#include "platform/System.h"
#include "platform/gdi/GuiApplication.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

TEST(System, ReadsTheClockInUtc)
{
    const time_t before = ::time(nullptr);
    const SystemTime t = GetSystemTimeUtc();
    struct tm tm = {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    EXPECT_LE(std::abs(static_cast<long>(::timegm(&tm) - before)), 2L);
    EXPECT_GE(t.milliseconds, 0);
    EXPECT_LE(t.milliseconds, 999);
}

TEST(System, InvalidTimesAreRefusedBeforeTheClockIsTouched)
{
    const SystemTime bad[] = {
        {2011, 2, 30, 12, 0, 0, 0},  // no such day
        {2011, 13, 1, 12, 0, 0, 0},
        {2011, 12, 31, 24, 0, 0, 0},
        {1969, 12, 31, 23, 59, 59, 0},
        {0, 0, 0, 0, 0, 0, 0},
    };
    for (const SystemTime& t : bad)
        EXPECT_EQ(SetSystemTimeUtc(t), SetTimeResult::Failed) << t.year << "-" << t.month << "-" << t.day;
}

TEST(System, WithoutThePrivilegeTheResultSaysSo)
{
    // In a child that has given up root (and so CAP_SYS_TIME), setting the clock must be
    // refused with NotPermitted; the clock itself stays as it is.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        SystemTime now = GetSystemTimeUtc();
        ::_exit(SetSystemTimeUtc(now) == SetTimeResult::NotPermitted ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Clipboard, HoldsTheTextPlacedOnIt)
{
    platform::gdi::EnsureGuiApplication();
    ASSERT_TRUE(SetClipboardText("https://tile.example.org/12/2200/1343.png"));
    EXPECT_EQ(GetClipboardText(), "https://tile.example.org/12/2200/1343.png");
    ASSERT_TRUE(SetClipboardText(""));
    EXPECT_EQ(GetClipboardText(), "");
}
