// The GPS port thread: the program's second thread. It owns the receiver's serial port
// (a serial device or a Bluetooth serial link, whose radio it may switch on), reads the byte
// stream and hands every block to the NMEA parser. Between connections it replays a track
// chosen with "Replay track" (through TrackPlayer) and an NMEA file as if a receiver sent
// them; it can connect periodically (a few seconds of data in every period, "Paused" in
// between); it can write a trace of its work to "Connection.log".
//
// It reports only through the parser and the track player, and so through IGPSClient: it
// never touches a window, a menu or a message box. Every wait wakes at once when Stop is
// called, and a port read within a tenth of a second, so the thread is joined, never killed.
//
// The application owns one object (declared after everything its context names, so that it
// goes first), gives it the settings it reads (SetContext) and calls Start at start-up and
// again after the port or its speed changed (a running thread is stopped and joined first),
// Stop at exit, then SwitchBluetoothOff. The object keeps the stop flag, the thread, the port
// and the flag that the program switched the radio on.
#pragma once

#include "display/IPainter.h"
#include "display/Monitors.h"
#include "foundation/RegBase.h"
#include "gps/IGPSClient.h"
#include "gps/NMEAParser.h"
#include "platform/serial/SerialPort.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The replay slot that "Replay track" fills, as the thread sees it (the tracks live above this
// library). The thread takes the slot's track out under g_GlobalLock, so that a new "Replay
// track" can fill the slot while the taken one is replayed without the lock.
class ITrackReplaySlot {
public:
    // Under the lock: takes the slot's track for a replay and leaves the slot empty; false
    // (and nothing taken) when the slot holds no points.
    virtual bool TakeReplay() = 0;
    // Without the lock: paints the taken track into the player.
    virtual void PaintReplay(IPainter& player) = 0;
    // Under the lock, after the painting: a replay cut short by the stop flag puts its track
    // back into the slot (unless a newer one waits there); a finished one is dropped.
    virtual void EndReplay(bool stopped) = 0;

protected:
    ~ITrackReplaySlot() = default;
};

class CGPSPortThread {
public:
    // What the thread reads and updates, all owned by the application, which keeps them alive
    // while the thread runs. Only the parser is required.
    struct Context {
        CNMEAParser* parser = nullptr;
        const CRegString* port = nullptr;                  // "Port": the device path
        const CRegString* portSpeed = nullptr;             // "PortSpeed": bits per second or "Default"
        const CRegScalar<int, 3>* connectPeriod = nullptr; // "ConnectPeriod": minutes, 0 always connected
        const CRegString* trackFolder = nullptr;           // "TrackFolder": where "Connection.log" goes
        CDoubleMonitor* pauseTimer = nullptr;              // "Pause timer": seconds left in a pause
        const std::wstring* nmeaReplayFile = nullptr;      // read under g_GlobalLock; empty: none
        ITrackReplaySlot* replaySlot = nullptr;            // "Replay track"; none: no track replays
        IGPSClient* replayClient = nullptr;                // receives the replayed fixes
        std::function<void()> requestTrafficRefresh;       // at every segment end of a replay; may be empty
    };

    // The durations of the thread's work, in milliseconds. Tests run it faster.
    struct Timing {
        int second = 1000;          // the unit of every wait for the port and of the pause
        int readPause = 500;        // before a read that follows one without data
        int idleLimit = 9999;       // read pauses without data before the port is given up
        int readInterval = 50;      // the port's read time-outs
        int readTotal = 1000;
        int maxConnectTime = 5000;  // data time of a periodic connection
        int minute = 60000;         // the unit of "ConnectPeriod"
        int replayPause = 10;       // after every 10 bytes of an NMEA replay file
        int trackFixPause = 50;     // after every fix of a track replay
        int trackSegmentPause = 100; // after every segment of a track replay
    };

    static constexpr size_t kReadBufferSize = 4096;
    // "Connection.log" starts afresh past this size, its previous content kept as
    // "Connection.log.1" (the one before that goes): at 10 fixes a second it grows by about
    // 10 MB an hour, and it holds every position of the person.
    static constexpr uint64_t kConnectionLogLimit = 4u << 20;
    static constexpr size_t kReplayChunk = 10;

    CGPSPortThread() = default;
    ~CGPSPortThread(); // stops the thread
    CGPSPortThread(const CGPSPortThread&) = delete;
    CGPSPortThread& operator=(const CGPSPortThread&) = delete;

    // Only while the thread is not running.
    void SetContext(const Context& context) { m_Context = context; }
    void SetTiming(const Timing& timing) { m_Timing = timing; }
    void SetConnectionLogLimit(uint64_t bytes) { m_LogLimit = bytes; }

    // Starts the thread; a running one is stopped and joined first. Start, Stop and
    // SwitchBluetoothOff belong to one thread (the user interface's).
    void Start();
    // Asks the thread to end, wakes its waits and joins it. Nothing when it is not running.
    void Stop();
    bool IsRunning() const { return m_Thread.joinable(); }

    // The stop flag, for work that runs on the thread and must end with it (a track replay).
    bool IsStopRequested() const { return m_bStop.load(); }
    const std::atomic<bool>& GetStopFlag() const { return m_bStop; }

    // Whether the program switched the Bluetooth radio on (and has not switched it off).
    bool IsBluetoothSwitchedOn() const { return m_bBluetoothSwitchedOn.load(); }
    // At exit, after Stop: a radio that the program switched on is switched off again.
    void SwitchBluetoothOff();

private:
    enum class PortState { None, Open, Failed };

    void GPSThread();
    // True when the replay was cut short by the stop flag.
    bool ReplayTrack();
    void ReplayNMEAFile();
    void OpenPort();
    void ReadPort(std::vector<uint8_t>& buffer, uint64_t connectionStart, bool& paused);
    void Pause(uint64_t connectionStart);
    void SwitchRadioOffWhenUnwanted();
    void ClosePort();

    // Waits the milliseconds or until Stop; true when the thread must stop.
    bool Sleep(int milliseconds);
    bool Stopping() const { return m_bStop.load(); }
    uint64_t TickCount() const;
    int ConnectPeriod() const;
    void SetPauseTimer(double seconds);
    void ResetPauseTimer();

    // The connection log: one line per call, each opened, appended and closed again.
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TraceBytes(const uint8_t* data, size_t count);
    void AppendTraceLine(const std::string& text);
    std::string HandleText() const;

    Context m_Context;
    Timing m_Timing;
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::mutex m_WaitMutex;
    std::condition_variable m_Wake;
    std::atomic<bool> m_bBluetoothSwitchedOn{false};

    // The thread's own state.
    platform::serial::SerialPort m_Port;
    PortState m_PortState = PortState::None;
    bool m_bTrace = false;
    uint64_t m_LogLimit = kConnectionLogLimit;
};
