// The monitor family: texts, numbers in the user's units, coordinates, times, course,
// memory, percentages and the satellites' signal bars. Owners (the application object, the
// GPS data object) set the values from any thread; the user-interface thread paints them;
// both under g_GlobalLock. An absent value shows as "-".
#pragma once

#include "display/Monitor.h"
#include "foundation/RegBase.h"
#include "platform/System.h"

#include <functional>
#include <string>

// Context-menu item ids of the monitors.
enum : int {
    kMonitorCmdReset = 1000,
    kMonitorCmdToggleOption = 1001,
    kMonitorCmdSetTime = 1002,
    kMonitorCmdToggleShowDate = 1003,
    kMonitorCmdCopyUrl = 1004,
};

// A text set by its owner, shown as it is. Of URL kind it offers to copy the application's
// current online address to the clipboard.
class CTextMonitor : public CMonitorBase {
public:
    enum { KindText = 0, KindUrl = 1 };

    void Paint(IMonitorPainter& painter) override;
    void PrepareContextMenu(IListAcceptor& menu) override;
    void ProcessMenuCommand(int id) override;

    void SetText(const std::wstring& text);
    std::wstring GetText() const;
    // URL kind: where the current online address comes from (kept by the online worker).
    void SetUrlKind(std::function<std::string()> currentUrl);

private:
    std::wstring m_Text = kNoValueText;
    int m_nKind = KindText;
    std::string m_Url; // the address copied by "Copy URL"
    std::function<std::string()> m_CurrentUrl;
};

// A number. Persistent ones keep their value in a setting (8-byte REG_BINARY); resettable
// ones offer "Reset", which sets 0 (the value stays present).
class CDoubleMonitor : public CMonitorBase {
public:
    void Paint(IMonitorPainter& painter) override;
    void PrepareContextMenu(IListAcceptor& menu) override;
    void ProcessMenuCommand(int id) override;

    // Under the lock: stores the value, marks it present and, when persistent, writes it.
    void SetValue(double value);
    double GetValue() const;
    void SetPrecision(int precision) { m_nPrecision = precision; }
    void SetResettable(bool resettable) { m_bResettable = resettable; }
    // Binds the setting (value, else name + "Def", else def), shows the stored value and
    // writes every later value.
    void MakePersistent(HKEY key, const std::wstring& name, double def);
    bool IsPersistent() const { return m_bPersistent; }

protected:
    virtual std::wstring Format(double value) const;

    double m_dValue = 0;
    int m_nPrecision = 1;
    CRegScalar<double, 3> m_Setting;
    bool m_bPersistent = false;
    bool m_bResettable = false;
};

class CDistanceMonitor : public CDoubleMonitor { // metres
protected:
    std::wstring Format(double value) const override;
};

class CHeightMonitor : public CDoubleMonitor { // metres
protected:
    std::wstring Format(double value) const override;
};

class CSpeedMonitor : public CDoubleMonitor { // km/h
protected:
    std::wstring Format(double value) const override;
};

class CDegreeMonitorLat;

// A longitude shown in the coordinate format, with its latitude companion (UTM needs both).
class CDegreeMonitorLon : public CDoubleMonitor {
public:
    void SetCompanion(const CDegreeMonitorLat* lat) { m_pLat = lat; }

protected:
    std::wstring Format(double value) const override;

private:
    const CDegreeMonitorLat* m_pLat = nullptr;
};

class CDegreeMonitorLat : public CDoubleMonitor {
public:
    void SetCompanion(const CDegreeMonitorLon* lon) { m_pLon = lon; }

protected:
    std::wstring Format(double value) const override;

private:
    const CDegreeMonitorLon* m_pLon = nullptr;
};

// A UTC date and time, shown as local time "hh:mm:ss" or as the UTC date "yyyy.mm.dd".
// While it holds a time it offers to set the system clock to it. A time of day without a
// date (sunrise, sunset) is shown with the zone's present offset from UTC.
class CTimeMonitor : public CMonitorBase {
public:
    void Paint(IMonitorPainter& painter) override;
    void PrepareContextMenu(IListAcceptor& menu) override;
    void ProcessMenuCommand(int id) override;
    void Reset() override;

    // Under the lock: stores the time (milliseconds are not kept) and marks it valid.
    void SetTime(const platform::SystemTime& utc);
    // Under the lock: a time of day without a date (year, month and day 0), from hours in
    // 0 <= hours < 24 (others are brought into that range; a value that is not finite
    // resets the monitor). Minutes and seconds are truncated, not rounded.
    void SetTimeOfDay(double hours);
    // False (and t unchanged) while no time is stored.
    bool GetTime(platform::SystemTime& utc) const;
    bool IsValid() const { return m_bValid.load(); }
    void SetShowDate(bool show) { m_bShowDate.store(show); }
    bool GetShowDate() const { return m_bShowDate.load(); }

    // Sets the system clock (UTC) to the stored time with milliseconds 0. Nothing happens,
    // and the result is Failed, while no time is stored.
    platform::SetTimeResult SetSystemClock();
    // Tells the user why the clock was not set (nothing for Ok).
    static void ReportSetTimeResult(platform::SetTimeResult result);

    // The shown local time for a UTC time and a bias (minutes, UTC = local + bias).
    static std::wstring FormatLocalTime(int hour, int minute, int second, int biasMinutes);

private:
    int m_nYear = 0, m_nMonth = 0, m_nDay = 0, m_nHour = 0, m_nMinute = 0, m_nSecond = 0;
    std::atomic<bool> m_bValid{false};
    std::atomic<bool> m_bShowDate{false};
};

// A course in whole degrees, "%d°".
class CAzimuthMonitor : public CMonitorBase {
public:
    void Paint(IMonitorPainter& painter) override;
    void SetValue(int degrees);
    int GetValue() const;

private:
    int m_nValue = 0;
};

// A byte count in the size units.
class CMemoryMonitor : public CMonitorBase {
public:
    void Paint(IMonitorPainter& painter) override;
    void SetValue(unsigned bytes);
    // Under the lock; only while a value is shown (the counter of received bytes).
    void AddValue(unsigned bytes);
    unsigned GetValue() const;

private:
    unsigned m_nValue = 0;
};

// A percentage, "%d%%".
class CPercentMonitor : public CMonitorBase {
public:
    void Paint(IMonitorPainter& painter) override;
    void SetValue(int percent);
    int GetValue() const { return m_nValue; }

private:
    int m_nValue = 0;
};

// What the satellites monitor reads of the GPS data object, under g_GlobalLock.
class ISatelliteData {
public:
    virtual int GetSatellitesInView() const = 0;
    // The signal-to-noise ratio (dB) of the satellite at that position of the last
    // satellites-in-view cycle; 0 when unknown.
    virtual int GetSignalStrength(int index) const = 0;

protected:
    ~ISatelliteData() = default;
};

// The satellites' signal strengths as bars below the label.
class CSatellitesMonitor : public CMonitorBase {
public:
    void Paint(IMonitorPainter& painter) override;
    void SetData(const ISatelliteData* data) { m_pData = data; }

private:
    const ISatelliteData* m_pData = nullptr;
};

// Draws one bar per satellite in view, at least 12 slots wide, each as high as its SNR.
void PaintSatelliteBars(const ISatelliteData& data, IMonitorPainter& painter);
