/*
 * Turns a terminal device into a read-only source of bytes with time limits. m_fd carries the
 * state: Open sets it only once the device is fully configured, Close puts it back to -1, and the
 * methods that talk to the device check it first. Both public reads go through DoRead, which waits
 * in poll() and differs between them only in when it stops. ListSerialPorts needs no open port and
 * works from the names in a folder alone.
 */
#include "platform/serial/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::serial {

namespace {

struct BaudEntry {
    unsigned rate;
    speed_t code;
};

// termios takes speed codes rather than plain numbers, so GetBaudRate and SetBaudRate both search
// this table, each from its own side. A rate without a row here cannot be set.
constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},       {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

using Clock = std::chrono::steady_clock;

// Rounds toward zero, so less than a full millisecond counts as 0, and a time well past gives a
// negative value; DoRead takes both as time up.
long MillisecondsUntil(Clock::time_point t)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count());
}

} // namespace

SerialPort::~SerialPort()
{
    Close();
}

bool SerialPort::Open(const std::string& path)
{
    // The port held so far is given up first, even if the new path then fails, so the object never
    // owns two descriptors.
    Close();
    if (path.empty())
        return false;
    // Non-blocking, so that a port whose carrier line is down opens at once; reads wait in
    // poll() instead.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) { // not a terminal: no serial port
        ::close(fd);
        return false;
    }
    // No one else opens the port while we read it (another reader would steal bytes).
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME at 0 the driver adds no waiting of its own: read() hands over what is
    // queued, and the time limits stay in DoRead alone.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    // Set last: each failure above closes the local descriptor itself and leaves the object
    // closed.
    m_fd = fd;
    return true;
}

void SerialPort::Close()
{
    // A second Close does nothing, which Open and the destructor rely on.
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

// True says only that the device answered, so a caller must still look for rate 0. On false, rate
// is left untouched.
bool SerialPort::GetBaudRate(unsigned& rate) const
{
    termios tio{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0)
        return false;
    const speed_t code = ::cfgetispeed(&tio);
    for (const BaudEntry& e : kBaudRates) {
        if (e.code == code) {
            rate = e.rate;
            return true;
        }
    }
    rate = 0; // B0 or a rate outside the table
    return true;
}

bool SerialPort::SetBaudRate(unsigned rate)
{
    termios tio{};
    // The current settings are read first and only the speeds in them changed, so the raw mode set
    // by Open survives.
    if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0)
        return false;
    for (const BaudEntry& e : kBaudRates) {
        if (e.rate == rate) {
            if (::cfsetispeed(&tio, e.code) != 0 || ::cfsetospeed(&tio, e.code) != 0)
                return false;
            return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
        }
    }
    return false;
}

void SerialPort::SetReadTimeouts(unsigned intervalMs, unsigned totalMs)
{
    m_IntervalMs = intervalMs;
    m_TotalMs = totalMs;
}

bool SerialPort::Read(void* buffer, size_t size, size_t& count, const std::atomic<bool>* cancel)
{
    return DoRead(buffer, size, count, cancel, false);
}

bool SerialPort::ReadAvailable(void* buffer, size_t size, size_t& count, const std::atomic<bool>* cancel)
{
    return DoRead(buffer, size, count, cancel, true);
}

// A full buffer, the end of the time and a cancel all return true, so count alone tells whether
// bytes came. Without firstBytes, each successful read() starts the interval again. With 50 and
// 1000 ms, first bytes at 300 ms move the end to 350 ms and more at 340 ms move it to 390 ms, but
// never past 1000 ms.
bool SerialPort::DoRead(void* buffer, size_t size, size_t& count, const std::atomic<bool>* cancel, bool firstBytes)
{
    count = 0;
    if (m_fd < 0)
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_TotalMs);
    Clock::time_point intervalEnd = deadline;
    // Waits are cut into slices so that a cancel is seen soon.
    constexpr long kSliceMs = 100;
    while (count < size) {
        if (cancel && cancel->load())
            return true;
        const long left = MillisecondsUntil(count == 0 ? deadline : std::min(deadline, intervalEnd));
        if (left <= 0)
            return true;
        pollfd p{m_fd, POLLIN, 0};
        // The slice never goes beyond the time left: 250 ms are waited as 100, 100 and 50.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kSliceMs)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return count > 0;
        }
        if (ready == 0)
            continue;
        // Tested before the hang-up flags, because both can be set at once while bytes are still
        // queued; those are read out first.
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(m_fd, out + count, size - count);
            if (n > 0) {
                count += static_cast<size_t>(n);
                // The read took everything the port had queued (up to the buffer's room).
                if (firstBytes)
                    return true;
                intervalEnd = Clock::now() + std::chrono::milliseconds(m_IntervalMs);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // End of file on a terminal that poll() called readable: the line hung up. The
            // bytes already read are handed out first; the next read reports the failure.
            return count > 0;
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return count > 0;
    }
    return true;
}

std::vector<std::string> ListSerialPorts(const std::string& folder)
{
    static const char* const kPrefixes[] = {"ttyUSB", "ttyACM", "rfcomm", "ttyS"};
    struct Found {
        size_t group;
        unsigned long number;
        std::string path;
    };
    std::vector<Found> found;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // what was found so far is returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (size_t g = 0; g < std::size(kPrefixes); ++g) {
            const std::string prefix = kPrefixes[g];
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string digits = name.substr(prefix.size());
            // The length test above leaves at least one character here. Digits only, and six at
            // most, means that std::stoul can neither throw nor overflow.
            if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            found.push_back({g, std::stoul(digits), (std::filesystem::path(folder) / name).string()});
            break;
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Compared as numbers, so ttyUSB2 comes before ttyUSB10, which a sort by name would turn
        // round.
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    std::vector<std::string> paths;
    for (const Found& f : found)
        paths.push_back(f.path);
    return paths;
}

} // namespace platform::serial
