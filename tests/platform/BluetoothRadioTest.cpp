// The Bluetooth radio's mode over switches laid out like /sys/class/rfkill.
#include "platform/bluetooth/BluetoothRadio.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace platform::bluetooth;
namespace fs = std::filesystem;

namespace {

// Points the radio code at a temporary folder for each test, so the machine's real switches are
// neither read nor changed. A test without AddSwitch therefore sees a machine with no radio.
class BluetoothRadio : public ::testing::Test {
protected:
    void SetUp() override { SetRfkillFolderForTesting(dir_.path().string()); }
    void TearDown() override { SetRfkillFolderForTesting(""); }

    void AddSwitch(const std::string& name, const std::string& type, int soft, int hard)
    {
        const fs::path d = dir_.path() / name;
        fs::create_directories(d);
        std::ofstream(d / "type") << type << "\n";
        std::ofstream(d / "soft") << soft << "\n";
        std::ofstream(d / "hard") << hard << "\n";
    }
    // Reading by word drops the line end, so the result compares equal whether or not the file has
    // one.
    std::string Soft(const std::string& name)
    {
        std::ifstream in(dir_.path() / name / "soft");
        std::string word;
        in >> word;
        return word;
    }

    TempDir dir_;
};

} // namespace

TEST_F(BluetoothRadio, NoRadioFailsAndChangesNothing)
{
    // 7 is a marker: it must survive the failed call, which shows that the output is written only
    // on success.
    int mode = 7;
    EXPECT_FALSE(GetRadioMode(mode));
    EXPECT_EQ(mode, 7);
    EXPECT_FALSE(SetRadioMode(kRadioDiscoverable));
    // A wireless network switch is no Bluetooth radio.
    AddSwitch("rfkill0", "wlan", 1, 0);
    EXPECT_FALSE(GetRadioMode(mode));
    EXPECT_FALSE(SetRadioMode(kRadioDiscoverable));
    EXPECT_EQ(Soft("rfkill0"), "1");
}

TEST_F(BluetoothRadio, SwitchesOnAndOff)
{
    AddSwitch("rfkill0", "wlan", 1, 0);
    AddSwitch("rfkill1", "bluetooth", 1, 0);
    int mode = -1;
    ASSERT_TRUE(GetRadioMode(mode));
    EXPECT_EQ(mode, kRadioOff);

    ASSERT_TRUE(SetRadioMode(kRadioDiscoverable));
    EXPECT_EQ(Soft("rfkill1"), "0");
    EXPECT_EQ(Soft("rfkill0"), "1") << "only Bluetooth radios are switched";
    ASSERT_TRUE(GetRadioMode(mode));
    // Discoverable was asked for, but connectable is read back: the switch files hold only blocked
    // or not blocked, so the finer mode cannot be told from them.
    EXPECT_EQ(mode, kRadioConnectable);

    ASSERT_TRUE(SetRadioMode(kRadioOff));
    EXPECT_EQ(Soft("rfkill1"), "1");
    ASSERT_TRUE(GetRadioMode(mode));
    EXPECT_EQ(mode, kRadioOff);
}

TEST_F(BluetoothRadio, HardwareSwitchKeepsItOff)
{
    // The soft block is already clear, so the hard block alone makes this radio read as off.
    AddSwitch("rfkill2", "bluetooth", 0, 1);
    int mode = -1;
    ASSERT_TRUE(GetRadioMode(mode));
    EXPECT_EQ(mode, kRadioOff);
    EXPECT_FALSE(SetRadioMode(kRadioDiscoverable)) << "switching on cannot beat the hardware switch";
}

TEST_F(BluetoothRadio, AnyUnblockedRadioIsOn)
{
    // The blocked radio has the lower number, so an answer taken from rfkill0 alone would wrongly
    // be off.
    AddSwitch("rfkill0", "bluetooth", 1, 0);
    AddSwitch("rfkill1", "bluetooth", 0, 0);
    int mode = -1;
    ASSERT_TRUE(GetRadioMode(mode));
    EXPECT_EQ(mode, kRadioConnectable);
}
