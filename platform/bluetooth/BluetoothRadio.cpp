/*
 * Reports and changes the Bluetooth radio state through the kernel's rfkill switches. Both
 * directions begin by listing the Bluetooth switch folders afresh, and an empty list makes them
 * fail. Setting tries the control device first and each switch's "soft" file second, then reads
 * the state back when unblocking. A mutex-guarded folder name can redirect all of this to another
 * directory, in which case the control device is left alone.
 */
#include "platform/bluetooth/BluetoothRadio.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <linux/rfkill.h>
#include <unistd.h>

namespace platform::bluetooth {

namespace fs = std::filesystem;

namespace {

std::mutex g_FolderMutex;
std::string g_TestFolder; // empty: the system's

struct Switch {
    fs::path folder;
    bool soft = false;
    bool hard = false;
};

// Gives an empty string when the file is missing, unreadable or blank; FindSwitches relies on that
// to drop incomplete entries.
std::string ReadWord(const fs::path& path)
{
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

// The Bluetooth switches, and whether the folder is the system's.
std::vector<Switch> FindSwitches(bool& system)
{
    std::string folder;
    {
        // Copied under the lock, so the slower file reads below run without holding it.
        std::lock_guard<std::mutex> guard(g_FolderMutex);
        folder = g_TestFolder;
    }
    system = folder.empty();
    if (system)
        folder = "/sys/class/rfkill";
    std::vector<Switch> result;
    std::error_code ec;
    // The error_code forms keep a missing folder from throwing: the list is then empty. An error
    // midway ends the loop and keeps the switches found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        if (dir.filename().string().rfind("rfkill", 0) != 0 || ReadWord(dir / "type") != "bluetooth")
            continue;
        const std::string soft = ReadWord(dir / "soft");
        const std::string hard = ReadWord(dir / "hard");
        if (soft.empty() || hard.empty())
            continue; // a switch we cannot read is no radio we can tell about
        result.push_back(Switch{dir, soft != "0", hard != "0"});
    }
    return result;
}

// One event on the control device switches every Bluetooth radio at once.
bool SetAllThroughControlDevice(bool block)
{
    const int fd = ::open("/dev/rfkill", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    rfkill_event event{};
    event.type = RFKILL_TYPE_BLUETOOTH;
    event.op = RFKILL_OP_CHANGE_ALL;
    event.soft = block ? 1 : 0;
    // The first-version size is written even if the header's struct has grown, so the count
    // checked below stays fixed.
    const ssize_t n = ::write(fd, &event, RFKILL_EVENT_SIZE_V1);
    ::close(fd);
    return n == static_cast<ssize_t>(RFKILL_EVENT_SIZE_V1);
}

bool SetThroughFolders(const std::vector<Switch>& switches, bool block)
{
    bool ok = true;
    // A failure does not stop the loop: the remaining switches are still written, and the result
    // is false.
    for (const Switch& s : switches) {
        std::ofstream out(s.folder / "soft");
        out << (block ? "1" : "0");
        // Pushes the buffered digit to the file now, so that a refused write shows in the stream
        // state tested next.
        out.flush();
        ok = ok && static_cast<bool>(out);
    }
    return ok;
}

} // namespace

bool GetRadioMode(int& mode)
{
    bool system = false;
    const std::vector<Switch> switches = FindSwitches(system);
    if (switches.empty())
        return false;
    mode = kRadioOff;
    // One radio free of both blocks is enough: soft 0, hard 1 on one switch and soft 0, hard 0 on
    // another gives kRadioConnectable.
    for (const Switch& s : switches) {
        if (!s.soft && !s.hard)
            mode = kRadioConnectable;
    }
    return true;
}

bool SetRadioMode(int mode)
{
    bool system = false;
    const std::vector<Switch> switches = FindSwitches(system);
    if (switches.empty())
        return false;
    // Any mode other than kRadioOff unblocks.
    const bool block = mode == kRadioOff;
    const bool written = (system && SetAllThroughControlDevice(block)) || SetThroughFolders(switches, block);
    if (!written)
        return false;
    if (block)
        return true;
    // Unblocking succeeded only when some radio is really on now.
    int now = kRadioOff;
    // A hard block outlasts the write: with soft now 0 but hard still 1 on the only switch, this
    // returns false.
    return GetRadioMode(now) && now != kRadioOff;
}

void SetRfkillFolderForTesting(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_FolderMutex);
    g_TestFolder = folder;
}

} // namespace platform::bluetooth
