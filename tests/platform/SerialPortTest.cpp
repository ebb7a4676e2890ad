// The serial port on a pseudo-terminal: raw bytes, speeds, the read time-outs, a cancelled
// read, and a line that hangs up.
#include "platform/serial/SerialPort.h"

#include "tests/support/PseudoTerminal.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using platform::serial::SerialPort;
using Clock = std::chrono::steady_clock;

namespace {

// Whole milliseconds on the steady clock, which a change of the system time does not move;
// fractions are cut off, so 299.9 ms counts as 299.
long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

} // namespace

TEST(SerialPort, ReadsRawBytesUnchanged)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    // The port opens before anything is written, because a terminal treats bytes as they arrive:
    // the raw mode has to be in force by then.
    ASSERT_TRUE(port.Open(pty.name()));
    // Bytes that a cooked terminal would change or swallow: CR, ^C, ^D, ^S, DEL, high bytes.
    const std::string bytes = std::string("$GPGGA\r\n\x03\x04\x13\x7f\xff\x80", 14) + std::string(1, '\0') + "end";
    // 18 bytes go out: 14 from the literal (8 of text and line end, 6 control and high bytes), the
    // NUL, which is added apart from it, and "end".
    ASSERT_TRUE(pty.Write(bytes));
    // 18 bytes do not fill the buffer of 64, so it is the 50 ms of silence after the last byte
    // that ends this read.
    port.SetReadTimeouts(50, 1000);
    char buffer[64];
    size_t count = 0;
    ASSERT_TRUE(port.Read(buffer, sizeof buffer, count));
    EXPECT_EQ(std::string(buffer, count), bytes);
}

TEST(SerialPort, RefusesWhatIsNoPort)
{
    TempDir dir;
    const std::string file = (dir / "notaport").string();
    std::ofstream(file) << "$GPGGA\r\n";
    SerialPort port;
    EXPECT_FALSE(port.Open(""));
    EXPECT_FALSE(port.Open((dir / "missing").string()));
    EXPECT_FALSE(port.Open(file)) << "a plain file is no terminal";
    EXPECT_FALSE(port.IsOpen());
    // A value other than 0, to show that a failed read resets the count.
    size_t count = 7;
    char c;
    EXPECT_FALSE(port.Read(&c, 1, count));
    EXPECT_EQ(count, 0u);
    unsigned rate = 0;
    EXPECT_FALSE(port.GetBaudRate(rate));
    EXPECT_FALSE(port.SetBaudRate(4800));
}

TEST(SerialPort, SetsKnownSpeedsAndRefusesOthers)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.name()));
    for (unsigned rate : {4800u, 9600u, 38400u, 115200u}) {
        ASSERT_TRUE(port.SetBaudRate(rate)) << rate;
        unsigned now = 0;
        ASSERT_TRUE(port.GetBaudRate(now));
        EXPECT_EQ(now, rate);
    }
    // The last speed of the loop, seen from the pseudo-terminal's side: the port must really set
    // the line, not just remember the number.
    EXPECT_EQ(pty.Speed(), B115200);
    // 4801 is one off a known speed and must not be rounded to it. Zero needs refusing too, since
    // B0 in termios asks for a hang-up.
    EXPECT_FALSE(port.SetBaudRate(4801));
    EXPECT_FALSE(port.SetBaudRate(0));
    unsigned now = 0;
    ASSERT_TRUE(port.GetBaudRate(now));
    EXPECT_EQ(now, 115200u) << "a refused speed leaves the line as it was";
}

// What both reads share: nothing comes, and the read waits the total time and succeeds with no
// bytes; more is there than the buffer holds, and the read returns its room at once.
TEST(SerialPort, BothReadsWaitTheTotalTimeForNothingAndFillTheBufferAtOnce)
{
    using ReadFunction = bool (SerialPort::*)(void*, size_t, size_t&, const std::atomic<bool>*);
    const struct {
        const char* what;
        ReadFunction read;
    } reads[] = {{"Read", &SerialPort::Read}, {"ReadAvailable", &SerialPort::ReadAvailable}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        SerialPort port;
        ASSERT_TRUE(port.Open(pty.name()));
        port.SetReadTimeouts(50, 300);
        char buffer[4096];
        size_t count = 99;
        Clock::time_point start = Clock::now();
        ASSERT_TRUE((port.*r.read)(buffer, sizeof buffer, count, nullptr));
        EXPECT_EQ(count, 0u);
        EXPECT_GE(ElapsedMs(start), 290);
        EXPECT_LT(ElapsedMs(start), 1000);

        port.SetReadTimeouts(50, 5000);
        ASSERT_TRUE(pty.Write("0123456789"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        start = Clock::now();
        ASSERT_TRUE((port.*r.read)(buffer, 4, count, nullptr));
        EXPECT_EQ(std::string(buffer, count), "0123");
        EXPECT_LT(ElapsedMs(start), 200);
    }
}

TEST(SerialPort, ReadTimeOuts)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.name()));
    char buffer[4096];
    size_t count = 99;

    // A burst ends the read one interval after its last byte, long before the total.
    port.SetReadTimeouts(50, 5000);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.Write("$GPRMC,1");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pty.Write("23519,A*00\r\n");
    });
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(port.Read(buffer, sizeof buffer, count));
    writer.join();
    EXPECT_EQ(std::string(buffer, count), "$GPRMC,123519,A*00\r\n");
    EXPECT_LT(ElapsedMs(start), 2000);
}

// Reading what is there: the wait is for the first byte only, the bytes come back as soon as
// they are there (however soon the next ones follow), and a hang-up fails it as it fails Read.
TEST(SerialPort, ReadAvailableReturnsWhatIsThereAtOnce)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.name()));
    char buffer[4096];
    size_t count = 99;
    port.SetReadTimeouts(50, 5000);
    std::atomic<bool> more{false};
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.Write("$GPRMC,1");
        // A stream that never pauses for the interval.
        for (int i = 0; i < 20 && !more; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pty.Write("2");
        }
    });
    ASSERT_TRUE(port.ReadAvailable(buffer, sizeof buffer, count));
    more = true;
    writer.join();
    EXPECT_EQ(std::string(buffer, count), "$GPRMC,1");
    port.SetReadTimeouts(50, 100);
    while (port.ReadAvailable(buffer, sizeof buffer, count) && count > 0) {
    }

    ASSERT_TRUE(pty.Write("0123456789"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(port.ReadAvailable(buffer, 4, count));
    EXPECT_EQ(std::string(buffer, count), "0123");
    ASSERT_TRUE(port.ReadAvailable(buffer, sizeof buffer, count));
    EXPECT_EQ(std::string(buffer, count), "456789");
    pty.Unplug();
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(port.ReadAvailable(buffer, sizeof buffer, count));
    EXPECT_LT(ElapsedMs(start), 1000);
}

TEST(SerialPort, CancelEndsAWaitingRead)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.name()));
    // No byte ever comes, so apart from the flag only the total of 10 seconds could end the read.
    port.SetReadTimeouts(50, 10000);
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    const Clock::time_point start = Clock::now();
    char buffer[16];
    size_t count = 0;
    // A cancelled read succeeds with no bytes, like one that timed out. EXPECT rather than ASSERT
    // keeps the test running to the join: destroying a thread that is still joinable ends the
    // program.
    EXPECT_TRUE(port.Read(buffer, sizeof buffer, count, &cancel));
    canceller.join();
    EXPECT_EQ(count, 0u);
    // The flag is set after about 100 ms, which leaves the read some 400 ms to notice it.
    EXPECT_LT(ElapsedMs(start), 500);
}

TEST(SerialPort, HangUpFailsTheRead)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.name()));
    port.SetReadTimeouts(50, 2000);
    ASSERT_TRUE(pty.Write("last"));
    // Lets the four bytes reach the port before the line goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.Unplug();
    char buffer[16];
    size_t count = 0;
    const Clock::time_point start = Clock::now();
    // What came before the hang-up may still be handed out; then every read fails at once.
    if (port.Read(buffer, sizeof buffer, count)) {
        EXPECT_EQ(std::string(buffer, count), "last");
    }
    // Asked twice, because the hang-up has to be a lasting state and not an error reported once.
    EXPECT_FALSE(port.Read(buffer, sizeof buffer, count));
    EXPECT_FALSE(port.Read(buffer, sizeof buffer, count));
    // Below the total of 2000 ms, so none of the reads can have waited out its time.
    EXPECT_LT(ElapsedMs(start), 1000);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, OnePortOneReader)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the system lets root open an exclusive terminal anyway";
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SerialPort first, second;
    ASSERT_TRUE(first.Open(pty.name()));
    // The name is valid and the line works, so only the first port's hold on it can cause the
    // refusal.
    EXPECT_FALSE(second.Open(pty.name()));
    first.Close();
    EXPECT_TRUE(second.Open(pty.name())) << "a closed port is free again";
}
