#include "gps/GPSPortThread.h"

#include "gps/TrackPlayer.h"

#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/PathUtil.h"
#include "platform/LocalTime.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/bluetooth/BluetoothRadio.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <filesystem>

namespace {

bool Option(int id)
{
    return GetOptions().Get(id);
}

} // namespace

CGPSPortThread::~CGPSPortThread()
{
    Stop();
}

void CGPSPortThread::Start()
{
    Stop();
    m_bStop = false;
    m_Thread = std::thread([this] { GPSThread(); });
}

void CGPSPortThread::Stop()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_WaitMutex);
        m_bStop = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
}

void CGPSPortThread::SwitchBluetoothOff()
{
    if (m_bBluetoothSwitchedOn.exchange(false))
        platform::bluetooth::SetRadioMode(platform::bluetooth::kRadioOff);
}

bool CGPSPortThread::Sleep(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    return m_Wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bStop.load(); });
}

uint64_t CGPSPortThread::TickCount() const
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int CGPSPortThread::ConnectPeriod() const
{
    return m_Context.connectPeriod ? m_Context.connectPeriod->Get() : 0;
}

void CGPSPortThread::SetPauseTimer(double seconds)
{
    if (m_Context.pauseTimer)
        m_Context.pauseTimer->SetValue(seconds); // takes the lock itself
}

void CGPSPortThread::ResetPauseTimer()
{
    if (m_Context.pauseTimer) {
        CGlobalLock lock;
        m_Context.pauseTimer->Reset();
    }
}

// The thread body: one pass per connection (or per wait while "Connect" is off), until Stop.
void CGPSPortThread::GPSThread()
{
    CNMEAParser& parser = *m_Context.parser;
    m_PortState = PortState::None;
    m_bTrace = Option(optWriteConnectionLog);
    parser.Reset();
    ResetPauseTimer();
    Trace("Thread started\n");

    std::vector<uint8_t> buffer(kReadBufferSize);
    while (!Stopping()) {
        // A replay cut short by Stop goes straight on to the wait for "Connect", which ends
        // at once, and so to the end of the thread.
        if (!ReplayTrack())
            ReplayNMEAFile();

        // Waiting for "Connect" (about 4 s, so that "Disabled" shows between passes).
        if (!Option(optConnect))
            parser.SetDisabled();
        for (int i = 0; i < 4; ++i) {
            if (Stopping() || Option(optConnect))
                break;
            Sleep(m_Timing.second);
        }

        // A Bluetooth receiver needs its radio.
        if (Option(optBluetoothOn) && Option(optConnect)) {
            int mode = 0;
            if (platform::bluetooth::GetRadioMode(mode) && mode == platform::bluetooth::kRadioOff &&
                platform::bluetooth::SetRadioMode(platform::bluetooth::kRadioDiscoverable))
                m_bBluetoothSwitchedOn = true;
        }

        OpenPort();

        Trace("Configuring port\n");
        const uint64_t connectionStart = TickCount();
        if (m_PortState == PortState::Open)
            m_Port.SetReadTimeouts(static_cast<unsigned>(m_Timing.readInterval),
                                   static_cast<unsigned>(m_Timing.readTotal));
        bool paused = false;

        if (m_PortState == PortState::Open)
            ReadPort(buffer, connectionStart, paused);
        ClosePort();

        if (paused)
            Pause(connectionStart);

        ResetPauseTimer();
        // After a pause the stream goes on where it stopped: the parser keeps its state.
        if (!(paused && Option(optConnect))) {
            Trace("Starting new stream\n");
            parser.Reset();
        }

        SwitchRadioOffWhenUnwanted();
    }
    ClosePort();
}

bool CGPSPortThread::ReplayTrack()
{
    ITrackReplaySlot* slot = m_Context.replaySlot;
    if (!slot)
        return false;
    {
        CGlobalLock lock;
        if (!slot->TakeReplay())
            return false;
    }
    TrackPlayer player(m_Context.replayClient, m_bStop, m_Context.requestTrafficRefresh);
    player.SetTiming({m_Timing.trackFixPause, m_Timing.trackSegmentPause});
    bool stopped = false;
    try {
        slot->PaintReplay(player);
    } catch (IGPSClient*) {
        // The player abandons the painting this way when the thread must stop.
        stopped = true;
    }
    CGlobalLock lock;
    slot->EndReplay(stopped);
    return stopped;
}

void CGPSPortThread::ReplayNMEAFile()
{
    std::wstring name;
    {
        CGlobalLock lock;
        if (m_Context.nmeaReplayFile)
            name = *m_Context.nmeaReplayFile;
    }
    if (name.empty())
        return;
    // Only a plain file: a pipe or a device could block the open or never end, and then the
    // thread could not see its stop flag.
    const std::filesystem::path path(platform::ToUtf8(name));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    uint8_t chunk[kReplayChunk];
    while (!Stopping()) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n == 0)
            break;
        m_Context.parser->Feed(chunk, n);
        Sleep(m_Timing.replayPause);
    }
    std::fclose(file);
}

// Tries the port once a second plus eight after every failure while "Connect" is on; returns
// with the port open, or without one (Stop, "Connect" off, no port named).
void CGPSPortThread::OpenPort()
{
    for (;;) {
        if (Stopping() || !Option(optConnect)) {
            // A failed attempt leaves no handle behind to be read or closed.
            m_PortState = PortState::None;
            return;
        }
        if (Sleep(m_Timing.second))
            continue;
        const std::wstring name = m_Context.port ? m_Context.port->Get() : std::wstring();
        Trace("Port is %s\n", platform::ToUtf8(name).c_str());
        if (!name.empty())
            m_PortState = m_Port.Open(platform::ToUtf8(name)) ? PortState::Open : PortState::Failed;
        Trace("m_hPortFile is %s\n", HandleText().c_str());
        if (m_PortState == PortState::Failed) {
            for (int i = 0; i < 8 && !Stopping(); ++i)
                Sleep(m_Timing.second);
            continue;
        }
        // "Default" (no number) keeps the port's own speed.
        const std::wstring speedText = m_Context.portSpeed ? m_Context.portSpeed->Get() : std::wstring();
        const long speed = std::wcstol(speedText.c_str(), nullptr, 10);
        unsigned current = 0;
        if (speed > 0 && m_PortState == PortState::Open && m_Port.GetBaudRate(current) && speed <= 0x7FFFFFFF)
            m_Port.SetBaudRate(static_cast<unsigned>(speed));
        return;
    }
}

void CGPSPortThread::ReadPort(std::vector<uint8_t>& buffer, uint64_t connectionStart, bool& paused)
{
    CNMEAParser& parser = *m_Context.parser;
    int idle = 0;
    // The pause comes only before a read that follows a read without data: a port just opened
    // and a port that sends are read at once, so that what the port has is taken whatever the
    // rate (a multi-constellation receiver at 10 Hz sends more than 10 KB a second, more than a
    // serial port's input queue holds for half a second), and a quiet port still costs nothing
    // between its reads.
    bool pause = false;
    while (!Stopping() && m_PortState == PortState::Open) {
        Trace("Reading port\n");
        if (pause)
            Sleep(m_Timing.readPause);

        size_t count = 0;
        // What the port holds goes to the parser as soon as it is there: a 20 Hz receiver's
        // fixes reach the map one by one, not in batches once a second.
        if (!m_Port.ReadAvailable(buffer.data(), buffer.size(), count, &m_bStop))
            break; // unplugged, hung up or failed
        TraceBytes(buffer.data(), count);
        if (count == 0) {
            pause = true;
            idle += m_Timing.readPause;
            if (idle > m_Timing.idleLimit) {
                Trace("Reading underrun\n");
                break;
            }
            Trace("Re-reading\n");
            continue;
        }
        if (count > buffer.size()) {
            Trace("Reading overflow\n");
            break;
        }
        idle = 0;
        pause = false;
        parser.Feed(buffer.data(), count);

        if (ConnectPeriod() > 0 && TickCount() > connectionStart + static_cast<uint64_t>(m_Timing.maxConnectTime)) {
            paused = true;
            parser.SetPaused();
            Trace("Max GPS connect time\n");
            break;
        }
        if (!Option(optConnect)) {
            Trace("GPS disconnected\n");
            break;
        }
        SwitchRadioOffWhenUnwanted();
    }
}

// The gap of a periodic connection, until the period since the last configuration is over.
void CGPSPortThread::Pause(uint64_t connectionStart)
{
    const int period = ConnectPeriod();
    const uint64_t end = connectionStart + static_cast<uint64_t>(period > 0 ? period : 0) *
                                               static_cast<uint64_t>(m_Timing.minute);
    while (!Stopping()) {
        const uint64_t now = TickCount();
        if (now >= end || !Option(optConnect))
            break;
        Trace("Sleeping\n");
        SetPauseTimer(static_cast<double>(end - now) * 0.001);
        Sleep(m_Timing.second);
    }
}

void CGPSPortThread::SwitchRadioOffWhenUnwanted()
{
    if ((!Option(optConnect) || !Option(optBluetoothOn)) && m_bBluetoothSwitchedOn.exchange(false))
        platform::bluetooth::SetRadioMode(platform::bluetooth::kRadioOff);
}

void CGPSPortThread::ClosePort()
{
    if (m_PortState == PortState::Open) {
        Trace("Closing port\n");
        m_Port.Close();
    }
    m_PortState = PortState::None;
}

std::string CGPSPortThread::HandleText() const
{
    // The handle as a pointer value: 0 for no port, the invalid value after a failed open.
    intptr_t value = 0;
    if (m_PortState == PortState::Open)
        value = m_Port.GetHandle();
    else if (m_PortState == PortState::Failed)
        value = -1;
    char text[32];
    std::snprintf(text, sizeof text, "%p", reinterpret_cast<void*>(value));
    return text;
}

void CGPSPortThread::Trace(const char* format, ...)
{
    if (!m_bTrace)
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    if (n > 0)
        AppendTraceLine(text);
}

void CGPSPortThread::TraceBytes(const uint8_t* data, size_t count)
{
    if (!m_bTrace)
        return;
    std::string line = "Read " + std::to_string(count) + " bytes: ";
    line.append(reinterpret_cast<const char*>(data), count);
    line += '\n';
    AppendTraceLine(line);
}

void CGPSPortThread::AppendTraceLine(const std::string& text)
{
    std::wstring folder = m_Context.trackFolder ? m_Context.trackFolder->Get() : std::wstring();
    if (folder.empty())
        folder = platform::DocumentsFolder(); // as the track files do
    const std::string path = platform::ToUtf8(JoinPath(folder, L"Connection.log"));

    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const int64_t ms = duration_cast<milliseconds>(now).count();
    int64_t seconds = ms / 1000;
    int64_t offset = 0;
    if (platform::LocalTimeOffset(seconds, offset))
        seconds += offset;
    const int64_t ofDay = ((seconds % 86400) + 86400) % 86400;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d: ", static_cast<int>(ofDay / 3600),
                  static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60), static_cast<int>(ms % 1000));

    // Private (0600) like the NMEA dump: the log holds every position the receiver sent. A
    // FIFO or a device named "Connection.log" is refused instead of blocking the thread.
    const std::wstring widePath = platform::FromUtf8(path);
    std::wstring reason;
    FILE* file = platform::OpenForAppend(widePath, true, reason);
    if (!file)
        return; // the line is lost, the work goes on
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0 && static_cast<uint64_t>(size) >= m_LogLimit) {
            std::fclose(file);
            std::error_code ec;
            std::filesystem::rename(std::filesystem::path(path), std::filesystem::path(path + ".1"), ec);
            file = platform::OpenForAppend(widePath, true, reason);
            if (!file)
                return;
        }
    }
    std::fputs(stamp, file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}
