// The GPS port thread against a pseudo-terminal standing in for the receiver: fixes from a
// stream written in odd-sized pieces, the line speed, a receiver unplugged and plugged in
// again, the periodic connection, underruns, a port that does not exist, NMEA file replay,
// the Bluetooth radio, the connection log, and stopping within a second. The thread runs
// with its durations cut down (a "second" of 20 ms) except where stopping is timed.
#include "gps/GPSPortThread.h"

#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/bluetooth/BluetoothRadio.h"
#include "tests/gps/NMEATestSupport.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (ElapsedMs(start) > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A run of fixes moving north, each a GGA sentence.
std::string Sentences(int count, int first = 0)
{
    std::string out;
    for (int i = first; i < first + count; ++i) {
        char body[128];
        std::snprintf(body, sizeof body, "GPGGA,1235%02d,4807.%03d,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", i % 60,
                      (i * 7) % 1000);
        out += Nmea(body);
    }
    return out;
}

// The points that the parser makes of the bytes fed at once.
std::vector<GeoPoint> ReferenceFixes(const std::string& bytes)
{
    RecordingClient client;
    CNMEAParser parser;
    parser.SetClient(&client);
    parser.Feed(bytes.data(), bytes.size());
    parser.SetClient(nullptr);
    std::vector<GeoPoint> points;
    for (const auto& f : client.fixes)
        points.push_back(f.point);
    return points;
}

// "hh:mm:ss.mmm: " at the start of the line, as milliseconds of the day.
bool Stamp(const std::string& line, long& ms)
{
    static const char pattern[] = "00:00:00.000: ";
    if (line.size() < 14)
        return false;
    for (size_t i = 0; i < 14; ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (pattern[i] == '0' ? !digit : line[i] != pattern[i])
            return false;
    }
    auto n = [&](size_t at, size_t len) { return std::stol(line.substr(at, len)); };
    ms = ((n(0, 2) * 60 + n(3, 2)) * 60 + n(6, 2)) * 1000 + n(9, 3);
    return true;
}

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

// One entry of the connection log: its time of day in milliseconds and its text.
struct LogEntry {
    long ms;
    std::string text;
};

class GPSPortThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One key for the whole program: the options stay bound to the key they were first
        // registered with.
        static platform::HKEY key = nullptr;
        if (!key) {
            ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\TolmoTest\\GPSPort", &key),
                      platform::ERROR_SUCCESS);
        }
        key_ = key;
        GetOptions().Init(key_);
        GetOptions().Add(L"Connect", L"Connect", true, optConnect);
        GetOptions().Add(L"Write connection log", L"WriteConnectionLog", false, optWriteConnectionLog);
        GetOptions().Add(L"Turn bluetooth on", L"BluetoothOn", false, optBluetoothOn);
        GetOptions().Set(optConnect, true);
        GetOptions().Set(optWriteConnectionLog, true);
        GetOptions().Set(optBluetoothOn, false);
        port_.Init(key_, L"Port");
        speed_.Init(key_, L"PortSpeed");
        folder_.Init(key_, L"TrackFolder");
        period_.Init(key_, L"ConnectPeriod", 0);
        port_.Set(L"");
        speed_.Set(L"Default");
        folder_.Set(platform::FromUtf8(dir_.path().string()));
        period_.Set(0);
        pause_.SetName(L"Pause timer");
        parser_.SetClient(&client_);

        CGPSPortThread::Context context;
        context.parser = &parser_;
        context.port = &port_;
        context.portSpeed = &speed_;
        context.connectPeriod = &period_;
        context.trackFolder = &folder_;
        context.pauseTimer = &pause_;
        context.nmeaReplayFile = &replay_;
        thread_.SetContext(context);
        thread_.SetTiming(Fast());
    }

    void TearDown() override
    {
        thread_.Stop();
        parser_.SetClient(nullptr);
        platform::bluetooth::SetRfkillFolderForTesting("");
        platform::RegShutdown();
    }

    static CGPSPortThread::Timing Fast()
    {
        CGPSPortThread::Timing t;
        t.second = 20;
        t.readPause = 10;
        t.idleLimit = 199;
        t.readInterval = 5;
        t.readTotal = 20;
        t.maxConnectTime = 100;
        t.minute = 1200;
        t.replayPause = 1;
        return t;
    }

    void SetPort(const std::string& path) { port_.Set(platform::FromUtf8(path)); }

    size_t FixCount()
    {
        CGlobalLock lock;
        return client_.fixes.size();
    }
    std::vector<GeoPoint> Fixes()
    {
        CGlobalLock lock;
        std::vector<GeoPoint> points;
        for (const auto& f : client_.fixes)
            points.push_back(f.point);
        return points;
    }
    std::vector<int> Statuses()
    {
        CGlobalLock lock;
        return client_.statuses;
    }

    fs::path LogPath() const { return dir_.path() / "Connection.log"; }

    // The log's entries: each starts a line with "hh:mm:ss.mmm: "; the bytes of a read may
    // hold line ends of their own, so they stay with their entry.
    std::vector<LogEntry> Log() const
    {
        std::ifstream in(LogPath(), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<LogEntry> entries;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            end = end == std::string::npos ? all.size() : end + 1;
            const std::string line = all.substr(pos, end - pos);
            long ms = 0;
            if (Stamp(line, ms)) {
                entries.push_back(LogEntry{ms, line.substr(14)});
            } else if (!entries.empty()) {
                entries.back().text += line;
            }
            pos = end;
        }
        return entries;
    }
    // The texts of the entries, a read's bytes left out ("Read 12 bytes: ").
    std::vector<std::string> LogTexts() const
    {
        std::vector<std::string> texts;
        for (const LogEntry& e : Log()) {
            const size_t colon = e.text.rfind("bytes: ", 0) == std::string::npos && e.text.rfind("Read ", 0) == 0
                                     ? e.text.find("bytes: ")
                                     : std::string::npos;
            texts.push_back(colon == std::string::npos ? e.text : e.text.substr(0, colon + 7));
        }
        return texts;
    }
    size_t CountLog(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& t : LogTexts())
            n += t == text;
        return n;
    }

    TempHome home_;
    TempDir dir_;
    platform::HKEY key_ = nullptr;
    CRegString port_, speed_, folder_;
    CRegScalar<int, 3> period_;
    CDoubleMonitor pause_;
    std::wstring replay_;
    RecordingClient client_;
    CNMEAParser parser_;
    CGPSPortThread thread_;
};

// Writes the bytes in pieces of odd sizes, with short pauses, from a thread of its own.
class Writer {
public:
    Writer(PseudoTerminal& pty, std::string bytes)
        : thread_([&pty, bytes = std::move(bytes), this] {
              static const size_t sizes[] = {1, 7, 13, 29, 3, 61, 2};
              size_t pos = 0;
              for (size_t i = 0; pos < bytes.size() && !stop_; ++i) {
                  const size_t n = std::min(sizes[i % 7], bytes.size() - pos);
                  pty.Write(bytes.substr(pos, n));
                  pos += n;
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~Writer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Keeps sending fixes until destroyed.
class Streamer {
public:
    explicit Streamer(PseudoTerminal& pty)
        : thread_([&pty, this] {
              for (int i = 0; !stop_; ++i) {
                  pty.Write(Sentences(1, i));
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~Streamer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

TEST_F(GPSPortThreadTest, FixesArriveFromAStreamInPieces)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SetPort(pty.name());
    // Garbage before, between and inside the sentences costs only the sentences it hits.
    const std::string good = Sentences(30);
    const std::string stream = std::string("\xff\x00noise$GPGG", 12) + good.substr(0, 300) + "$GPGGA,12\x01\r\n" +
                               good.substr(300);
    const std::vector<GeoPoint> expected = ReferenceFixes(stream);
    ASSERT_GE(expected.size(), 28u);
    thread_.Start();
    // Bytes sent before the port is open would pass the line's old (cooked) settings.
    ASSERT_TRUE(WaitFor([&] { return CountLog("Reading port\n") > 0; }));
    {
        Writer writer(pty, stream);
        ASSERT_TRUE(WaitFor([&] { return FixCount() >= expected.size(); })) << FixCount();
    }
    thread_.Stop();
    EXPECT_EQ(Fixes(), expected);
    EXPECT_EQ(Statuses().front(), gpsConnected);
    EXPECT_EQ(Statuses().back(), gpsConnected) << "stopping closes the port and starts a new stream";

    const std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "Thread started\n");
    EXPECT_EQ(log[1], "Port is " + pty.name() + "\n");
    EXPECT_EQ(log[2].rfind("m_hPortFile is 0x", 0), 0u) << log[2];
    EXPECT_EQ(log[3], "Configuring port\n");
    EXPECT_EQ(log[4], "Reading port\n");
    EXPECT_EQ(log[5].rfind("Read ", 0), 0u) << log[5];
    EXPECT_EQ(log[log.size() - 2], "Closing port\n");
    EXPECT_EQ(log.back(), "Starting new stream\n");

    // Every byte that was read is in the log, in order, after its count.
    std::string logged;
    for (const LogEntry& e : Log()) {
        if (e.text.rfind("Read ", 0) != 0)
            continue;
        const size_t colon = e.text.find("bytes: ");
        ASSERT_NE(colon, std::string::npos);
        const std::string bytes = e.text.substr(colon + 7, e.text.size() - colon - 8); // without the "\n"
        EXPECT_EQ(std::to_string(bytes.size()), e.text.substr(5, colon - 6));
        logged += bytes;
    }
    EXPECT_EQ(logged, stream);
}

// One epoch of a multi-constellation receiver: position, recommended minimum, the active
// satellites of three systems and the satellites in view of four, about 1050 bytes.
std::string ReceiverEpoch(int epoch)
{
    char body[160];
    std::string out;
    const int tenths = epoch % 600;
    std::snprintf(body, sizeof body, "GPGGA,1200%02d.%d0,4807.%03d,N,01131.%03d,E,1,24,0.6,545.4,M,46.9,M,,", tenths / 10,
                  tenths % 10, epoch % 1000, (epoch * 3) % 1000);
    out += Nmea(body);
    std::snprintf(body, sizeof body, "GPRMC,1200%02d.%d0,A,4807.%03d,N,01131.%03d,E,12.5,084.4,060713,,,A", tenths / 10,
                  tenths % 10, epoch % 1000, (epoch * 3) % 1000);
    out += Nmea(body);
    for (const char* system : {"1", "2", "3"}) {
        std::snprintf(body, sizeof body, "GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.0,0.6,0.8,%s", system);
        out += Nmea(body);
    }
    struct Constellation {
        const char* talker;
        int messages;
    };
    for (const Constellation& c : {Constellation{"GP", 3}, Constellation{"GL", 3}, Constellation{"GA", 2},
                                   Constellation{"GB", 2}}) {
        for (int m = 1; m <= c.messages; ++m) {
            std::string gsv = std::string(c.talker) + "GSV," + std::to_string(c.messages) + "," + std::to_string(m) +
                              "," + std::to_string(c.messages * 4);
            for (int k = 0; k < 4; ++k) {
                std::snprintf(body, sizeof body, ",%02d,%02d,%03d,%02d", (m - 1) * 4 + k + 1, 10 + 7 * k,
                              (epoch * 13 + 90 * k) % 360, 30 + k);
                gsv += body;
            }
            out += Nmea(gsv);
        }
    }
    return out;
}

// A receiver at 10 Hz on a 115200-baud line fills nine tenths of it. The line is a serial
// port's: what does not fit into its 4 KB input queue while the program does not read is
// lost. Every fix must come through, in order.
TEST_F(GPSPortThreadTest, AFastReceiverAt115200BaudLosesNothing)
{
    CGPSPortThread::Timing timing; // the real read pauses and time-outs
    timing.second = 20;            // only the wait before opening is cut short
    thread_.SetTiming(timing);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    pty.SetSpeed(B9600);
    SetPort(pty.name());
    speed_.Set(L"115200");
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Reading port\n") > 0; }));
    EXPECT_EQ(pty.Speed(), B115200);

    constexpr int kEpochs = 50;   // five seconds
    constexpr int kQueue = 4096;  // the input queue of a serial port
    std::string sent;
    int overruns = 0;
    const Clock::time_point start = Clock::now();
    for (int e = 0; e < kEpochs; ++e) {
        const std::string epoch = ReceiverEpoch(e);
        ASSERT_LT(epoch.size(), 1152u) << "the line carries 1152 bytes in a tenth of a second";
        int queued = 0;
        ASSERT_EQ(::ioctl(pty.slave(), TIOCINQ, &queued), 0);
        if (queued + static_cast<int>(epoch.size()) > kQueue) {
            ++overruns; // the receiver's bytes fall on the floor
        } else {
            ASSERT_TRUE(pty.Write(epoch));
            sent += epoch;
        }
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * (e + 1)));
    }
    EXPECT_EQ(overruns, 0);
    const std::vector<GeoPoint> expected = ReferenceFixes(sent);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kEpochs - overruns));
    EXPECT_TRUE(WaitFor([&] { return FixCount() >= expected.size(); }, 5000)) << FixCount();
    thread_.Stop();
    EXPECT_EQ(Fixes(), expected);
}

// A receiver at 20 Hz whose epochs leave less than the read interval between them: each
// fix reaches the parser's client when its last sentence arrives, not with the next second's
// batch.
TEST_F(GPSPortThreadTest, FixesOfA20HzReceiverReachTheClientAsTheyArrive)
{
    struct TimedClient : RecordingClient {
        std::vector<Clock::time_point> at;
        void Fix(const GeoPoint& point, double time, double hdop) override
        {
            at.push_back(Clock::now());
            RecordingClient::Fix(point, time, hdop);
        }
    } timed;
    parser_.SetClient(&timed);
    CGPSPortThread::Timing timing; // the real read pauses and time-outs
    timing.second = 20;            // only the wait before opening is cut short
    thread_.SetTiming(timing);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SetPort(pty.name());
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Reading port\n") > 0; }));

    constexpr int kEpochs = 60; // three seconds
    std::vector<Clock::time_point> sent;
    const Clock::time_point start = Clock::now();
    for (int e = 0; e < kEpochs; ++e) {
        // The recommended minimum first, the position (which makes the fix) last.
        char body[128];
        std::snprintf(body, sizeof body, "GPRMC,1200%02d.%02d,A,4807.%03d,N,01131.000,E,12.5,084.4,060713,,,A",
                      e / 20, (e % 20) * 5, e);
        const std::string rmc = Nmea(body);
        const std::string gga = Sentences(1, e);
        ASSERT_TRUE(pty.Write(rmc));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sent.push_back(Clock::now());
        ASSERT_TRUE(pty.Write(gga));
        std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * (e + 1)));
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            CGlobalLock lock;
            return timed.at.size() >= static_cast<size_t>(kEpochs);
        },
        5000));
    thread_.Stop();
    parser_.SetClient(&client_);
    ASSERT_EQ(timed.at.size(), static_cast<size_t>(kEpochs));
    std::vector<long> delays;
    for (int e = 0; e < kEpochs; ++e)
        delays.push_back(static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(timed.at[static_cast<size_t>(e)] - sent[static_cast<size_t>(e)]).count()));
    std::sort(delays.begin(), delays.end());
    EXPECT_LT(delays[delays.size() / 2], 50) << "median delay in ms";
}

TEST_F(GPSPortThreadTest, PortSpeed)
{
    struct Case {
        const wchar_t* setting;
        speed_t before, after;
    };
    const Case cases[] = {
        {L"Default", B9600, B9600}, // the port keeps its speed
        {L"4800", B9600, B4800},
        {L"115200", B4800, B115200},
        {L"", B9600, B9600},
        {L"12345", B9600, B9600}, // no speed of a serial line: left as it was
        {L"-4800", B9600, B9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.setting));
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        pty.SetSpeed(c.before);
        SetPort(pty.name());
        speed_.Set(c.setting);
        fs::remove(LogPath());
        thread_.Start();
        ASSERT_TRUE(WaitFor([&] { return CountLog("Reading port\n") > 0; }));
        thread_.Stop();
        EXPECT_EQ(pty.Speed(), c.after);
    }
}

TEST_F(GPSPortThreadTest, AnUnpluggedReceiverIsOpenedAgainWhenItReturns)
{
    // The setting names a link, as udev names a receiver by its id; it moves to the new line.
    const fs::path link = dir_.path() / "gps0";
    auto plug = [&](const PseudoTerminal& pty) {
        fs::remove(link);
        fs::create_symlink(pty.name(), link);
    };
    SetPort(link.string());
    auto first = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(first->ok());
    plug(*first);
    thread_.Start();
    ASSERT_TRUE(first->Write(Sentences(3)));
    ASSERT_TRUE(WaitFor([&] { return FixCount() >= 3; }));

    // Unplugged: the link goes first, as udev removes it, so that no later open can reach a
    // new terminal (of another test) that takes over the number of the closed one.
    fs::remove(link);
    first.reset();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Closing port\n") == 1; }));
    // The stream starts anew ("No" with no fix), and the port is tried again and again.
    ASSERT_TRUE(WaitFor([&] { return CountLog("m_hPortFile is 0xffffffffffffffff\n") >= 2; }));
    {
        CGlobalLock lock;
        EXPECT_EQ(client_.calls.back(), "Status" + std::to_string(gpsConnected));
    }

    PseudoTerminal second;
    ASSERT_TRUE(second.ok());
    plug(second);
    const size_t before = FixCount();
    {
        Writer writer(second, Sentences(5, 40));
        ASSERT_TRUE(WaitFor([&] { return FixCount() >= before + 5; }));
    }
    const std::vector<GeoPoint> all = Fixes();
    EXPECT_EQ(std::vector<GeoPoint>(all.end() - 5, all.end()), ReferenceFixes(Sentences(5, 40)));
    EXPECT_EQ(CountLog("Thread started\n"), 1u) << "the thread itself never ended";
    fs::remove(link);
    thread_.Stop();
}

TEST_F(GPSPortThreadTest, PeriodicConnectionPausesAndComesBack)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SetPort(pty.name());
    period_.Set(1); // a "minute" of 1200 ms, connected for 100 ms of it
    double longestPause = 0;
    thread_.Start();
    {
        Streamer streamer(pty);
        ASSERT_TRUE(WaitFor([&] {
            longestPause = std::max(longestPause, pause_.GetValue());
            return CountLog("Configuring port\n") >= 2 && FixCount() > 0 && CountLog("Max GPS connect time\n") >= 1 &&
                   Statuses().back() == gpsFix;
        }));
        thread_.Stop();
    }
    const std::vector<std::string> log = LogTexts();
    const auto maxAt = std::find(log.begin(), log.end(), "Max GPS connect time\n");
    ASSERT_NE(maxAt, log.end());
    EXPECT_EQ(*(maxAt + 1), "Closing port\n");
    EXPECT_EQ(*(maxAt + 2), "Sleeping\n");
    const auto reopenAt = std::find(maxAt, log.end(), "Configuring port\n");
    ASSERT_NE(reopenAt, log.end());
    EXPECT_EQ(std::find(maxAt, reopenAt, "Starting new stream\n"), reopenAt)
        << "the parser keeps its state over a pause";
    EXPECT_GT(std::count(maxAt, reopenAt, "Sleeping\n"), 10);

    // The next connection is configured a period after the last one, plus the second before
    // the open.
    std::vector<long> configured;
    for (const LogEntry& e : Log())
        if (e.text == "Configuring port\n")
            configured.push_back(e.ms);
    ASSERT_GE(configured.size(), 2u);
    const long gap = (configured[1] - configured[0] + 86400000) % 86400000;
    EXPECT_GE(gap, 1200 + 20);
    EXPECT_LT(gap, 1200 + 1000);

    // "Paused" with a count-down, and a fix again with no new stream in between.
    const std::vector<int> statuses = Statuses();
    const auto pausedAt = std::find(statuses.begin(), statuses.end(), gpsPaused);
    ASSERT_NE(pausedAt, statuses.end());
    EXPECT_EQ(std::find(pausedAt, statuses.end(), gpsConnected), statuses.end() - 1)
        << "only the stop starts a new stream";
    EXPECT_GT(longestPause, 0.5);
    EXPECT_LE(longestPause, 1.2);
    EXPECT_FALSE(pause_.HasValue());
}

TEST_F(GPSPortThreadTest, SilenceIsAnUnderrun)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SetPort(pty.name());
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Port is " + pty.name() + "\n") >= 2; }));
    thread_.Stop();
    const std::vector<std::string> log = LogTexts();
    const auto underrun = std::find(log.begin(), log.end(), "Reading underrun\n");
    ASSERT_NE(underrun, log.end());
    // Twenty reads without data: nineteen tries again, then the port is given up.
    EXPECT_EQ(std::count(log.begin(), underrun, "Re-reading\n"), 19);
    EXPECT_EQ(std::count(log.begin(), underrun, "Read 0 bytes: "), 20);
    EXPECT_EQ(*(underrun + 1), "Closing port\n");
    EXPECT_EQ(*(underrun + 2), "Starting new stream\n");
    EXPECT_EQ(*(underrun + 3), "Port is " + pty.name() + "\n");
}

TEST_F(GPSPortThreadTest, AMissingPortIsTriedEveryNineSeconds)
{
    SetPort((dir_.path() / "ttyUSB7").string());
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("m_hPortFile is 0xffffffffffffffff\n") >= 4; }));
    thread_.Stop();
    std::vector<long> attempts;
    for (const LogEntry& e : Log())
        if (e.text.rfind("Port is ", 0) == 0)
            attempts.push_back(e.ms);
    ASSERT_GE(attempts.size(), 4u);
    for (size_t i = 1; i < attempts.size(); ++i) {
        const long gap = (attempts[i] - attempts[i - 1] + 86400000) % 86400000;
        EXPECT_GE(gap, 9 * 20 - 5);
        EXPECT_LT(gap, 9 * 20 + 500);
    }
    EXPECT_EQ(CountLog("Reading port\n"), 0u);
    EXPECT_EQ(CountLog("Closing port\n"), 0u);
    EXPECT_EQ(FixCount(), 0u);
}

TEST_F(GPSPortThreadTest, NoPortNamedPassesWithoutReading)
{
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Starting new stream\n") >= 2; }));
    thread_.Stop();
    const std::vector<std::string> log = LogTexts();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[1], "Port is \n");
    EXPECT_EQ(log[2], "m_hPortFile is (nil)\n");
    EXPECT_EQ(log[3], "Configuring port\n");
    EXPECT_EQ(log[4], "Starting new stream\n");
    EXPECT_EQ(CountLog("Reading port\n"), 0u);
}

TEST_F(GPSPortThreadTest, ConnectOffReplaysTheNMEAFileInEveryPass)
{
    GetOptions().Set(optConnect, false);
    const std::string bytes = Sentences(5, 10);
    const fs::path file = dir_.path() / "drive.nmea";
    std::ofstream(file, std::ios::binary) << bytes;
    {
        CGlobalLock lock;
        replay_ = platform::FromUtf8(file.string());
    }
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return FixCount() >= 10; }));
    thread_.Stop();
    const std::vector<GeoPoint> fixes = Fixes();
    const std::vector<GeoPoint> once = ReferenceFixes(bytes);
    EXPECT_EQ(std::vector<GeoPoint>(fixes.begin(), fixes.begin() + 5), once);
    EXPECT_EQ(std::vector<GeoPoint>(fixes.begin() + 5, fixes.begin() + 10), once);
    const std::vector<int> statuses = Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), gpsDisabled), statuses.end());
    EXPECT_EQ(CountLog("Reading port\n"), 0u);
    EXPECT_EQ(LogTexts()[0], "Thread started\n");
    EXPECT_EQ(LogTexts()[1], "Configuring port\n") << "with Connect off no port is tried";
}

TEST_F(GPSPortThreadTest, AReplayNameThatIsNoFileIsSkipped)
{
    GetOptions().Set(optConnect, false);
    const fs::path fifo = dir_.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& name : {dir_.path() / "missing.nmea", dir_.path(), fifo}) {
        SCOPED_TRACE(name.string());
        {
            CGlobalLock lock;
            replay_ = platform::FromUtf8(name.string());
        }
        fs::remove(LogPath());
        thread_.Start();
        ASSERT_TRUE(WaitFor([&] { return CountLog("Starting new stream\n") >= 2; }, 5000));
        const Clock::time_point start = Clock::now();
        thread_.Stop();
        EXPECT_LT(ElapsedMs(start), 1000);
        EXPECT_EQ(FixCount(), 0u);
    }
}

TEST_F(GPSPortThreadTest, TurnsTheRadioOnAndOffAgain)
{
    TempDir rfkill;
    fs::create_directories(rfkill.path() / "rfkill0");
    std::ofstream(rfkill.path() / "rfkill0" / "type") << "bluetooth\n";
    std::ofstream(rfkill.path() / "rfkill0" / "soft") << "1\n";
    std::ofstream(rfkill.path() / "rfkill0" / "hard") << "0\n";
    platform::bluetooth::SetRfkillFolderForTesting(rfkill.path().string());
    auto radioMode = [] {
        int mode = -1;
        platform::bluetooth::GetRadioMode(mode);
        return mode;
    };
    ASSERT_EQ(radioMode(), platform::bluetooth::kRadioOff);

    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SetPort(pty.name());
    GetOptions().Set(optBluetoothOn, true);
    thread_.Start();
    {
        Streamer streamer(pty);
        ASSERT_TRUE(WaitFor([&] { return FixCount() > 0; }));
        EXPECT_TRUE(thread_.IsBluetoothSwitchedOn());
        EXPECT_EQ(radioMode(), platform::bluetooth::kRadioConnectable);

        // "Connect" off while reading: the port closes, "Disabled", and the radio goes off.
        GetOptions().Set(optConnect, false);
        ASSERT_TRUE(WaitFor([&] { return CountLog("GPS disconnected\n") == 1; }));
        ASSERT_TRUE(WaitFor([&] { return !thread_.IsBluetoothSwitchedOn(); }));
        // (The stand-in switch file is rewritten in place: a read may catch it empty.)
        EXPECT_TRUE(WaitFor([&] { return radioMode() == platform::bluetooth::kRadioOff; }));
        ASSERT_TRUE(WaitFor([&] { return Statuses().back() == gpsDisabled; }));
        const std::vector<std::string> log = LogTexts();
        const auto at = std::find(log.begin(), log.end(), "GPS disconnected\n");
        EXPECT_EQ(*(at + 1), "Closing port\n");

        // On again: the radio is switched on again, and at exit off.
        GetOptions().Set(optConnect, true);
        ASSERT_TRUE(WaitFor([&] { return thread_.IsBluetoothSwitchedOn(); }));
        thread_.Stop();
    }
    EXPECT_EQ(radioMode(), platform::bluetooth::kRadioConnectable) << "stopping alone leaves the radio";
    thread_.SwitchBluetoothOff();
    EXPECT_EQ(radioMode(), platform::bluetooth::kRadioOff);
    EXPECT_FALSE(thread_.IsBluetoothSwitchedOn());
}

TEST_F(GPSPortThreadTest, ARadioThatWasOnIsLeftAlone)
{
    TempDir rfkill;
    fs::create_directories(rfkill.path() / "rfkill0");
    std::ofstream(rfkill.path() / "rfkill0" / "type") << "bluetooth\n";
    std::ofstream(rfkill.path() / "rfkill0" / "soft") << "0\n";
    std::ofstream(rfkill.path() / "rfkill0" / "hard") << "0\n";
    platform::bluetooth::SetRfkillFolderForTesting(rfkill.path().string());
    GetOptions().Set(optBluetoothOn, true);
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Starting new stream\n") >= 1; }));
    GetOptions().Set(optBluetoothOn, false);
    ASSERT_TRUE(WaitFor([&] { return CountLog("Starting new stream\n") >= 3; }));
    thread_.Stop();
    thread_.SwitchBluetoothOff();
    EXPECT_FALSE(thread_.IsBluetoothSwitchedOn());
    int mode = -1;
    ASSERT_TRUE(platform::bluetooth::GetRadioMode(mode));
    EXPECT_EQ(mode, platform::bluetooth::kRadioConnectable);
}

TEST_F(GPSPortThreadTest, TheLogIsWrittenOnlyWithItsOptionAndInLocalTime)
{
    GetOptions().Set(optWriteConnectionLog, false);
    thread_.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    GetOptions().Set(optWriteConnectionLog, true); // read once, when the thread starts
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    thread_.Stop();
    EXPECT_FALSE(fs::exists(LogPath()));

    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Thread started\n") == 1; }));
    thread_.Stop();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const long nowMs = ((local.tm_hour * 60L + local.tm_min) * 60 + local.tm_sec) * 1000;
    const std::vector<LogEntry> log = Log();
    ASSERT_FALSE(log.empty());
    const long skew = std::labs(log.front().ms - nowMs);
    EXPECT_TRUE(skew < 5000 || skew > 86400000 - 5000) << log.front().ms << " " << nowMs;

    // A folder that cannot take the log loses the lines and nothing else.
    folder_.Set(platform::FromUtf8((dir_.path() / "missing" / "folder").string()));
    GetOptions().Set(optConnect, false);
    replay_.clear();
    thread_.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    thread_.Stop();
}

// The log holds the person's positions: only its owner may read it, and it never grows
// beyond its limit by more than a line; past it the log starts afresh, and the one previous
// file is kept.
TEST_F(GPSPortThreadTest, TheLogIsPrivateAndStartsAfreshPastItsLimit)
{
    const mode_t old = ::umask(022);
    constexpr uint64_t kLimit = 4000;
    thread_.SetConnectionLogLimit(kLimit);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    SetPort(pty.name());
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Reading port\n") > 0; }));
    const fs::path previous = LogPath().string() + ".1";
    {
        Streamer streamer(pty);
        // Two turns at least: the previous file has been replaced once by a newer one.
        ASSERT_TRUE(WaitFor([&] { return FixCount() > 200; }));
    }
    thread_.Stop();
    ::umask(old);
    for (const fs::path& p : {LogPath(), previous}) {
        ASSERT_TRUE(fs::exists(p)) << p;
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
        // A line of the log is at most the bytes of one read and its stamp.
        EXPECT_LT(fs::file_size(p), kLimit + CGPSPortThread::kReadBufferSize + 64) << p;
    }
    EXPECT_EQ(FilesIn(dir_.path()).size(), 2u);
    // The previous file begins with a whole entry.
    std::ifstream in(previous, std::ios::binary);
    std::string first;
    std::getline(in, first);
    long ms = 0;
    EXPECT_TRUE(Stamp(first + "\n", ms)) << first;
}

TEST_F(GPSPortThreadTest, StartRestartsARunningThread)
{
    PseudoTerminal a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    SetPort(a.name());
    thread_.Start();
    ASSERT_TRUE(WaitFor([&] { return CountLog("Reading port\n") > 0; }));
    SetPort(b.name()); // the settings dialog changed the port
    thread_.Start();
    EXPECT_TRUE(thread_.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return CountLog("Port is " + b.name() + "\n") > 0; }));
    ASSERT_TRUE(b.Write(Sentences(2)));
    ASSERT_TRUE(WaitFor([&] { return FixCount() >= 2; }));
    thread_.Stop();
    EXPECT_FALSE(thread_.IsRunning());
    EXPECT_EQ(CountLog("Thread started\n"), 2u);
    thread_.Stop(); // a second stop does nothing
}

// Stopping at the real durations, wherever the thread waits.
TEST_F(GPSPortThreadTest, StopJoinsWithinASecond)
{
    thread_.SetTiming(CGPSPortThread::Timing{});
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    const fs::path longFile = dir_.path() / "long.nmea";
    std::ofstream(longFile, std::ios::binary) << Sentences(500);

    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool stream;
    };
    const std::vector<Case> cases = {
        {"reading a silent port", [&] { SetPort(pty.name()); }, false},
        {"reading a streaming port", [&] { SetPort(pty.name()); }, true},
        {"retrying a missing port", [&] { SetPort((dir_.path() / "ttyACM9").string()); }, false},
        {"waiting for Connect",
         [&] {
             SetPort(pty.name());
             GetOptions().Set(optConnect, false);
         },
         false},
        {"replaying an NMEA file",
         [&] {
             CGlobalLock lock;
             replay_ = platform::FromUtf8(longFile.string());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetOptions().Set(optConnect, true);
        {
            CGlobalLock lock;
            replay_.clear();
        }
        c.arrange();
        thread_.Start();
        std::unique_ptr<Streamer> streamer;
        if (c.stream)
            streamer = std::make_unique<Streamer>(pty);
        std::this_thread::sleep_for(std::chrono::milliseconds(1700));
        const Clock::time_point start = Clock::now();
        thread_.Stop();
        EXPECT_LT(ElapsedMs(start), 1000);
        EXPECT_FALSE(thread_.IsRunning());
    }
}

// Every capture of a real receiver, sent through the line in pieces of odd sizes, gives the
// fixes that the same bytes give when they are fed at once.
TEST_F(GPSPortThreadTest, RealCapturesThroughTheLine)
{
    const fs::path folder = fs::path(TOLMO_SHARED_TESTDATA) / "nmea";
    if (!fs::exists(folder))
        GTEST_SKIP() << "no shared test data";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    size_t fixes = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<GeoPoint> expected = ReferenceFixes(bytes);
        {
            CGlobalLock lock;
            client_.Clear();
        }
        fs::remove(LogPath());
        PseudoTerminal pty;
        ASSERT_TRUE(pty.ok());
        SetPort(pty.name());
        thread_.Start();
        ASSERT_TRUE(WaitFor([&] { return CountLog("Reading port\n") > 0; }));
        std::thread writer([&] {
            static const size_t sizes[] = {97, 301, 13, 1013, 7};
            for (size_t pos = 0, i = 0; pos < bytes.size(); ++i) {
                const size_t n = std::min(sizes[i % 5], bytes.size() - pos);
                pty.Write(bytes.substr(pos, n));
                pos += n;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        auto bytesRead = [&] {
            size_t total = 0;
            for (const LogEntry& e : Log())
                if (e.text.rfind("Read ", 0) == 0)
                    total += std::stoul(e.text.substr(5));
            return total;
        };
        const bool all = WaitFor([&] { return bytesRead() >= bytes.size(); }, 20000);
        writer.join();
        thread_.Stop();
        ASSERT_TRUE(all) << bytesRead() << " of " << bytes.size();
        EXPECT_EQ(Fixes(), expected);
        fixes += expected.size();
    }
    EXPECT_GT(fixes, 100u);
}
