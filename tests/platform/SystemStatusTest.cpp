// Memory, battery and idle time read from files laid out like /proc and /sys.
#include "platform/system/Battery.h"
#include "platform/system/IdleTime.h"
#include "platform/system/Memory.h"
#include "platform/system/Phone.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace platform::system;

namespace {

// Creates the parent directories first, because an ofstream opens no file in a missing directory;
// MakeSupply relies on this for its root/name/file paths. A file that exists is overwritten.
void Write(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// One supply is a directory with a file per attribute, each value ended by a newline as in sysfs.
// Calls on the same root add up, so a later GetPowerStatus sees the earlier supplies too.
void MakeSupply(const std::filesystem::path& root, const std::string& name,
                const std::map<std::string, std::string>& files)
{
    for (const auto& [file, text] : files)
        Write(root / name / file, text + "\n");
}

} // namespace

TEST(SystemStatus, MemoryFromMeminfo)
{
    TempDir dir;
    // MemAvailable is far below MemFree, so the expected 800 kB can only come from that line and
    // not from a sum of the others.
    Write(dir / "new", "MemTotal:        8000000 kB\nMemFree:          100000 kB\n"
                       "MemAvailable:     800 kB\nBuffers:  5 kB\nCached: 7 kB\n");
    // Without a MemAvailable line the free, buffer and cache figures are added: 300 + 50 + 50 =
    // 400 kB.
    Write(dir / "old", "MemTotal: 64000 kB\nMemFree: 300 kB\nBuffers: 50 kB\nCached: 50 kB\n");
    Write(dir / "bad", "nothing here\n");
    MemoryStatus m;
    ASSERT_TRUE(GetMemoryStatus(m, (dir / "new").string()));
    // The ull suffix keeps the product in 64 bits: 8000000 * 1024 = 8192000000 does not fit in 32.
    EXPECT_EQ(m.totalPhysical, 8000000ull * 1024);
    EXPECT_EQ(m.availablePhysical, 800ull * 1024);
    ASSERT_TRUE(GetMemoryStatus(m, (dir / "old").string()));
    EXPECT_EQ(m.availablePhysical, 400ull * 1024);
    EXPECT_FALSE(GetMemoryStatus(m, (dir / "bad").string()));
    EXPECT_FALSE(GetMemoryStatus(m, (dir / "missing").string()));
    EXPECT_TRUE(GetMemoryStatus(m)); // this machine
    EXPECT_GT(m.availablePhysical, 0u);
}

TEST(SystemStatus, BatteriesMainsAndPeripherals)
{
    TempDir dir;
    EXPECT_FALSE(GetPowerStatus((dir / "none").string()).hasBattery);

    MakeSupply(dir.path(), "AC", {{"type", "Mains"}, {"online", "1"}});
    MakeSupply(dir.path(), "hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
    PowerStatus mainsOnly = GetPowerStatus(dir.path().string());
    EXPECT_FALSE(mainsOnly.hasBattery); // a mouse's battery is not the machine's
    EXPECT_TRUE(mainsOnly.onMains);
    EXPECT_EQ(mainsOnly.lifePercent, -1);

    // BAT0's capacity of 74 is not its energy ratio of 75, and BAT1 has no capacity at all, so 50
    // has to come from the pooled energies. BAT1 also lacks a "present" file and still counts.
    MakeSupply(dir.path(), "BAT0", {{"type", "Battery"}, {"present", "1"}, {"energy_now", "30000000"},
                                    {"energy_full", "40000000"}, {"capacity", "74"}});
    MakeSupply(dir.path(), "BAT1", {{"type", "Battery"}, {"energy_now", "10000000"}, {"energy_full", "40000000"}});
    PowerStatus two = GetPowerStatus(dir.path().string());
    EXPECT_TRUE(two.hasBattery);
    EXPECT_EQ(two.lifePercent, 50); // 40 of 80 Wh

    TempDir other;
    // With no energy files the capacity is taken as it stands. The supply marked not present is
    // left out, or its 10 would pull the 63 down.
    MakeSupply(other.path(), "battery", {{"type", "Battery"}, {"capacity", "63"}});
    MakeSupply(other.path(), "gone", {{"type", "Battery"}, {"present", "0"}, {"capacity", "10"}});
    EXPECT_EQ(GetPowerStatus(other.path().string()).lifePercent, 63);
}

TEST(SystemStatus, IdleTimeAndTicks)
{
    TempDir dir;
    Write(dir / "uptime", "350735.47 234388.90\n");
    Write(dir / "bad", "x y\n");
    uint64_t idle = 0;
    ASSERT_TRUE(GetIdleTime(idle, (dir / "uptime").string()));
    // The second uptime figure is idle seconds summed over the processors: 234388.90 s is
    // 234388900 ms, which on four processors gives 58597225. hardware_concurrency may return 0,
    // hence the floor of one.
    unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(idle, 234388900ull / cpus);
    EXPECT_FALSE(GetIdleTime(idle, (dir / "bad").string()));
    EXPECT_TRUE(GetIdleTime(idle));
    const uint64_t t0 = GetTickCount();
    EXPECT_GE(GetTickCount(), t0);
    EXPECT_FALSE(IsPhoneRoaming());
}
