// The GPS data object: cuts the receiver's byte stream into NMEA 0183 sentences, reads
// position, time, quality and altitude from GGA, speed and date from RMC and satellites
// from GSV (from any talker: GP, GN, GL, GA, GB, BD...), and reports to the application
// through IGPSClient. It owns the GPS monitors, keeps the last sentence of every kind for
// the NMEA sentences dialog, can dump the raw stream to a file and can set the system clock
// from GPS time.
//
// A sentence whose "*hh" checksum does not match is dropped whole: a corrupted sentence
// never moves the position. A sentence without a checksum is read as it is.
//
// Every operation but SetClient takes g_GlobalLock for its whole duration; the client is
// called with the lock held, on the thread that feeds the parser.
#pragma once

#include "display/IListAcceptor.h"
#include "display/Monitors.h"
#include "gps/CalcSpeedMonitor.h"
#include "gps/IGPSClient.h"
#include "platform/Registry.h"
#include "platform/System.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CNMEAParser : public ISatelliteData {
public:
    CNMEAParser();
    ~CNMEAParser();
    CNMEAParser(const CNMEAParser&) = delete;
    CNMEAParser& operator=(const CNMEAParser&) = delete;

    void SetClient(IGPSClient* client) { m_pClient.store(client); }

    // Names the monitors, binds "MaxSpeed" to the key, starts the byte counter and hands
    // the monitors to addMonitor in bar order ("Raw GPS time" only with debug).
    void RegisterMonitors(const std::function<void(IMonitor&)>& addMonitor, HKEY key, bool debug);

    // The only entry for stream data (any number of bytes; the port reads 4096 at a time).
    void Feed(const void* data, size_t count);

    // A new stream or connection; the GPS switched off; a periodic connection paused.
    void Reset();
    void SetDisabled();
    void SetPaused();

    std::wstring GetDumpFile() const;
    // Empty stops dumping; bytes not yet written are dropped either way.
    void SetDumpFile(const std::wstring& path);

    void SetGPSTimeFromSystem();
    // Sets the system clock from "GPS time"; Failed (and nothing done) while it holds no
    // date. The caller shows a refusal (CTimeMonitor::ReportSetTimeResult).
    platform::SetTimeResult SetSystemTimeFromGPS();

    // The last sentence of every kind, in kind order.
    void ListSentences(IListAcceptor& list) const;
    // Writes them to a text file, one a line: a regular file or a new one (a FIFO or a device
    // there is refused, never waited for), new files private (0600), the old content kept
    // when the write fails. The lock is taken only to copy the sentences; never called with
    // it held. False with the reason (the path in front) on failure.
    bool SaveSentences(const std::wstring& path, std::wstring& error) const;
    size_t GetSentenceKindCount() const;

    // ISatelliteData (under g_GlobalLock): the satellites of every constellation's last
    // cycle, one after the other.
    int GetSatellitesInView() const override;
    int GetSignalStrength(int index) const override;

    // Monitors, for the application and the tests.
    CSpeedMonitor& GetSpeedMonitor() { return m_Speed; }
    CCalcSpeedMonitor& GetCalcSpeedMonitor() { return m_CalcSpeed; }
    CSpeedMonitor& GetMaxSpeedMonitor() { return m_MaxSpeed; }
    CTextMonitor& GetConnectionMonitor() { return m_Connection; }
    CTimeMonitor& GetTimeMonitor() { return m_GPSTime; }
    CMemoryMonitor& GetDataMonitor() { return m_GPSData; }
    CTextMonitor& GetRawTimeMonitor() { return m_RawGPSTime; }

    // The fix time as an OLE automation date in UTC: the day that puts the NMEA time
    // "hhmmss.ss" nearest to the reference (the monitor's time when it holds one, else the
    // system clock). 0.0 when the text is no time.
    static double NMEATimeToVariantTime(std::string_view time, const CTimeMonitor& reference);

    // Limits that keep garbage input from growing the parser's state.
    static constexpr size_t kMaxSentenceLength = 1000; // longer ones are dropped
    static constexpr size_t kMaxSentenceKinds = 64;
    static constexpr int kMaxSatellites = 99;

private:
    void ParseSentence();
    void ParseGGA(const std::vector<std::string_view>& f);
    void ParseRMC(const std::vector<std::string_view>& f);
    void ParseGSV(const std::vector<std::string_view>& f, std::string_view talker);
    void WriteDump(const uint8_t* data, size_t count);
    void SetConnectionText(const wchar_t* text);

    std::atomic<IGPSClient*> m_pClient{nullptr};
    std::string m_Sentence;
    std::atomic<bool> m_bCollecting{false};
    std::map<std::string, std::string, std::less<>> m_LastSentences;

    // One satellites-in-view cycle per constellation (talker and signal).
    struct SatelliteGroup {
        std::string key;
        int inView = 0;
        std::map<int, int> snr; // position in the cycle -> SNR (dB)
    };
    std::vector<SatelliteGroup> m_Satellites;

    CSpeedMonitor m_Speed;
    CCalcSpeedMonitor m_CalcSpeed;
    CSpeedMonitor m_MaxSpeed;
    CTextMonitor m_Connection;
    CTimeMonitor m_GPSTime;
    CMemoryMonitor m_GPSData;
    CTextMonitor m_RawGPSTime;

    std::wstring m_DumpFile;
    std::vector<uint8_t> m_DumpBuffer; // 4096 bytes
    size_t m_nDumpFill = 0;

    std::vector<std::string_view> m_Fields; // reused for every sentence
};
