/*
 * Turns stored values into cell text and carries out the cells' context-menu commands. Setters
 * store a value under the global lock and mark it present; a later Paint takes the same lock,
 * formats the value into a local string, releases the lock and passes the string to PaintText. The
 * satellite bars differ: they are drawn straight from the data object with the lock held. Some
 * formatters call another monitor's getter from inside Paint, so the lock has to allow the same
 * thread to take it again.
 */
#include "display/Monitors.h"

#include "foundation/Formatting.h"
#include "foundation/GlobalLock.h"
#include "foundation/OleDate.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "platform/Clipboard.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>

namespace {

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

} // namespace

// --- CTextMonitor ---------------------------------------------------------------------

void CTextMonitor::Paint(IMonitorPainter& painter)
{
    std::wstring text;
    {
        // The lock covers just the copy, so threads that set the text do not wait for the drawing.
        CGlobalLock lock;
        text = m_Text;
    }
    PaintText(painter, text);
}

void CTextMonitor::SetText(const std::wstring& text)
{
    CGlobalLock lock;
    m_Text = text;
}

std::wstring CTextMonitor::GetText() const
{
    CGlobalLock lock;
    return m_Text;
}

// The callback is run later, under the global lock, each time the context menu is prepared. An
// empty callback is allowed and counts as no address.
void CTextMonitor::SetUrlKind(std::function<std::string()> currentUrl)
{
    m_nKind = KindUrl;
    m_CurrentUrl = std::move(currentUrl);
}

void CTextMonitor::PrepareContextMenu(IListAcceptor& menu)
{
    if (m_nKind != KindUrl)
        return;
    {
        CGlobalLock lock;
        // The address is fixed when the menu is built, so "Copy URL" copies the one that was
        // current then, even if the online address changes while the menu is open.
        m_Url = m_CurrentUrl ? m_CurrentUrl() : std::string();
    }
    if (!m_Url.empty())
        menu.AddItem(Tr(L"Copy URL"), kMonitorCmdCopyUrl);
}

void CTextMonitor::ProcessMenuCommand(int id)
{
    if (id == kMonitorCmdCopyUrl && m_nKind == KindUrl)
        platform::SetClipboardText(m_Url); // nothing happens when there is no clipboard
}

// --- CDoubleMonitor and its unit kinds --------------------------------------------------

void CDoubleMonitor::Paint(IMonitorPainter& painter)
{
    std::wstring text;
    {
        CGlobalLock lock;
        // Format is virtual and runs under the lock, so an override may read a companion monitor
        // without the value changing halfway.
        text = HasValue() ? Format(m_dValue) : std::wstring(kNoValueText);
    }
    PaintText(painter, text);
}

std::wstring CDoubleMonitor::Format(double value) const
{
    return FormatDouble(value, m_nPrecision);
}

void CDoubleMonitor::PrepareContextMenu(IListAcceptor& menu)
{
    if (m_bResettable)
        menu.AddItem(Tr(L"Reset"), kMonitorCmdReset);
}

void CDoubleMonitor::ProcessMenuCommand(int id)
{
    // Resetting goes through SetValue, so a persistent monitor also writes the 0 to its setting
    // and the cell shows a formatted zero, not "-".
    if (id == kMonitorCmdReset && m_bResettable)
        SetValue(0.0);
}

void CDoubleMonitor::SetValue(double value)
{
    CGlobalLock lock;
    m_dValue = value;
    SetHasValue(true);
    if (m_bPersistent)
        m_Setting.Set(value);
}

double CDoubleMonitor::GetValue() const
{
    CGlobalLock lock;
    return m_dValue;
}

// Call this before values arrive: the stored setting replaces whatever the monitor held. The value
// is assigned directly and not through SetValue, so merely loading a default does not write it
// back.
void CDoubleMonitor::MakePersistent(HKEY key, const std::wstring& name, double def)
{
    CGlobalLock lock;
    m_Setting.Init(key, name, def);
    m_bPersistent = true;
    m_dValue = m_Setting.Get();
    SetHasValue(true);
}

std::wstring CDistanceMonitor::Format(double value) const { return FormatDistance(value); }
std::wstring CHeightMonitor::Format(double value) const { return FormatAltitude(value); }
std::wstring CSpeedMonitor::Format(double value) const { return FormatSpeed(value); }

std::wstring CDegreeMonitorLon::Format(double value) const
{
    std::wstring lon, lat;
    // The formatter yields both texts at once, and the latitude is dropped here. Without a
    // companion the latitude counts as 0. GetValue takes the lock that Paint already holds.
    FormatCoordinates(value, m_pLat ? m_pLat->GetValue() : 0.0, lon, lat);
    return lon;
}

std::wstring CDegreeMonitorLat::Format(double value) const
{
    std::wstring lon, lat;
    FormatCoordinates(m_pLon ? m_pLon->GetValue() : 0.0, value, lon, lat);
    return lat;
}

// --- CTimeMonitor ---------------------------------------------------------------------

std::wstring CTimeMonitor::FormatLocalTime(int hour, int minute, int second, int biasMinutes)
{
    // The limit of one day either way keeps minute - biasMinutes above -2880 for any minute from 0
    // to 59, so the sum in the next step but one stays positive.
    biasMinutes = std::clamp(biasMinutes, -1440, 1440);
    const int m = minute - biasMinutes;
    // Subtracting the wrapped minute leaves a whole number of hours, so the division is exact for
    // negative values too. For 02:15 with bias 300, m is -285, e is 15 and the hour shift is -5,
    // giving 21:15 of the day before. For 23:30 with bias -60, m is 90, e is 30 and the shift is
    // 1, giving 00:30.
    const int e = ((m + 2880) % 60 + 60) % 60;
    const int h = ((hour + (m - e) / 60) % 24 + 24) % 24;
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%02d:%02d:%02d", h, e, second);
    return buffer;
}

void CTimeMonitor::Paint(IMonitorPainter& painter)
{
    std::wstring text = kNoValueText;
    {
        CGlobalLock lock;
        if (m_bValid.load()) {
            wchar_t buffer[48];
            if (m_bShowDate.load()) {
                std::swprintf(buffer, 48, L"%04d.%02d.%02d", m_nYear, m_nMonth, m_nDay);
                text = buffer;
            } else {
                // The zone's bias at that moment, daylight saving included. A time of day
                // has no moment of its own: it takes the bias of the present (a date of
                // month 0 would name some day in year -1, whose bias may be a local mean
                // time of the 19th century).
                int64_t utc = 0;
                if (m_nMonth >= 1 && m_nMonth <= 12 && m_nDay >= 1)
                    utc = DaysFromCivil(m_nYear, static_cast<unsigned>(m_nMonth), static_cast<unsigned>(m_nDay)) * 86400 +
                          m_nHour * 3600 + m_nMinute * 60 + m_nSecond;
                else {
                    const platform::SystemTime now = platform::GetSystemTimeUtc();
                    utc = DaysFromCivil(now.year, static_cast<unsigned>(now.month), static_cast<unsigned>(now.day)) *
                              86400 + now.hour * 3600 + now.minute * 60 + now.second;
                }
                int64_t offset = 0;
                // When the zone's offset cannot be found, the time is shown in UTC.
                if (!platform::LocalTimeOffset(utc, offset))
                    offset = 0;
                // The offset is local time minus UTC in seconds, while the bias is UTC minus local
                // time in minutes, hence the changed sign: 7200 becomes -120.
                text = FormatLocalTime(m_nHour, m_nMinute, m_nSecond, static_cast<int>(-offset / 60));
            }
        }
    }
    PaintText(painter, text);
}

void CTimeMonitor::PrepareContextMenu(IListAcceptor& menu)
{
    if (m_bValid.load())
        menu.AddItem(Tr(L"Set time"), kMonitorCmdSetTime);
    menu.AddItem(Tr(L"Toggle show date"), kMonitorCmdToggleShowDate);
}

void CTimeMonitor::ProcessMenuCommand(int id)
{
    if (id == kMonitorCmdSetTime) {
        // The time may have been reset between opening the menu and choosing the item, so the flag
        // is tested again.
        if (m_bValid.load()) // the item is offered only while a time is held
            ReportSetTimeResult(SetSystemClock());
    }
    else if (id == kMonitorCmdToggleShowDate)
        m_bShowDate.store(!m_bShowDate.load());
}

void CTimeMonitor::Reset()
{
    // Two flags say that a time is present: m_bValid drives this class, the base flag answers
    // HasValue. They must change together.
    m_bValid.store(false);
    CMonitorBase::Reset();
}

void CTimeMonitor::SetTime(const platform::SystemTime& utc)
{
    CGlobalLock lock;
    m_nYear = utc.year;
    m_nMonth = utc.month;
    m_nDay = utc.day;
    m_nHour = utc.hour;
    m_nMinute = utc.minute;
    m_nSecond = utc.second;
    m_bValid.store(true);
    SetHasValue(true);
}

void CTimeMonitor::SetTimeOfDay(double hours)
{
    CGlobalLock lock;
    if (!std::isfinite(hours)) {
        Reset();
        return;
    }
    // fmod keeps the sign of its argument, so -1.5 stays -1.5 here and becomes 22.5 below, which
    // is 22:30:00.
    hours = std::fmod(hours, 24.0);
    if (hours < 0)
        hours += 24.0;
    if (hours >= 24.0) // a tiny negative value rounds up to 24 when 24 is added
        hours = 0.0;
    // Each part is cut off and the remainder carried on: 6.765625 gives hour 6, then 45.9375
    // minutes, then 56.25 seconds, stored as 06:45:56. The clamps keep rounding errors from
    // producing 60 or a negative part.
    const int h = std::clamp(static_cast<int>(hours), 0, 23);
    const double minutes = (hours - h) * 60.0;
    const int m = std::clamp(static_cast<int>(minutes), 0, 59);
    const int s = std::clamp(static_cast<int>((minutes - m) * 60.0), 0, 59);
    // Month 0 marks a time without a date; Paint tests it to choose the present moment for the
    // zone's offset.
    m_nYear = m_nMonth = m_nDay = 0;
    m_nHour = h;
    m_nMinute = m;
    m_nSecond = s;
    m_bValid.store(true);
    SetHasValue(true);
}

bool CTimeMonitor::GetTime(platform::SystemTime& utc) const
{
    CGlobalLock lock;
    if (!m_bValid.load())
        return false;
    // All fields are copied under one lock, so a caller cannot get the date of one fix with the
    // time of another.
    utc = platform::SystemTime{m_nYear, m_nMonth, m_nDay, m_nHour, m_nMinute, m_nSecond, 0};
    return true;
}

platform::SetTimeResult CTimeMonitor::SetSystemClock()
{
    platform::SystemTime t;
    // GetTime hands over a copy and has released its lock on return, so this method does not hold
    // it while the clock is being set.
    if (!GetTime(t))
        return platform::SetTimeResult::Failed;
    return platform::SetSystemTimeUtc(t);
}

void CTimeMonitor::ReportSetTimeResult(platform::SetTimeResult result)
{
    if (result == platform::SetTimeResult::Ok)
        return;
    const wchar_t* text = result == platform::SetTimeResult::NotPermitted
                              ? L"The system time was not set: this program is not allowed to change the clock."
                              : L"The system time could not be set.";
    ShowMessage(Tr(text), Tr(L"Set time"));
}

// --- Small value monitors ---------------------------------------------------------------

void CAzimuthMonitor::Paint(IMonitorPainter& painter)
{
    std::wstring text = kNoValueText;
    {
        CGlobalLock lock;
        if (HasValue()) {
            wchar_t buffer[32];
            // The number is not brought into a range: 360 shows as 360° and a negative course
            // keeps its sign.
            std::swprintf(buffer, 32, L"%d\u00B0", m_nValue);
            text = buffer;
        }
    }
    PaintText(painter, text);
}

void CAzimuthMonitor::SetValue(int degrees)
{
    CGlobalLock lock;
    m_nValue = degrees;
    SetHasValue(true);
}

int CAzimuthMonitor::GetValue() const
{
    CGlobalLock lock;
    return m_nValue;
}

void CMemoryMonitor::Paint(IMonitorPainter& painter)
{
    std::wstring text = kNoValueText;
    {
        CGlobalLock lock;
        if (HasValue())
            text = FormatByteSize(m_nValue);
    }
    PaintText(painter, text);
}

void CMemoryMonitor::SetValue(unsigned bytes)
{
    CGlobalLock lock;
    m_nValue = bytes;
    SetHasValue(true);
}

void CMemoryMonitor::AddValue(unsigned bytes)
{
    CGlobalLock lock;
    // Bytes that arrive before the first SetValue, or after Reset and before the next SetValue,
    // are not counted. Reset clears the flag but leaves the old number in place.
    if (HasValue())
        m_nValue += bytes; // a 32-bit counter: it wraps as the receiver's byte count would
}

unsigned CMemoryMonitor::GetValue() const
{
    CGlobalLock lock;
    return m_nValue;
}

void CPercentMonitor::Paint(IMonitorPainter& painter)
{
    std::wstring text = kNoValueText;
    {
        CGlobalLock lock;
        if (HasValue()) {
            wchar_t buffer[32];
            std::swprintf(buffer, 32, L"%d%%", m_nValue);
            text = buffer;
        }
    }
    PaintText(painter, text);
}

void CPercentMonitor::SetValue(int percent)
{
    CGlobalLock lock;
    m_nValue = percent;
    SetHasValue(true);
}

// --- Satellites -------------------------------------------------------------------------

void CSatellitesMonitor::Paint(IMonitorPainter& painter)
{
    // The label goes first because it moves the rest of the cell down, and the bars belong below
    // it.
    painter.PaintTextLine(m_Label.c_str());
    if (m_pData)
        PaintSatelliteBars(*m_pData, painter);
}

void PaintSatelliteBars(const ISatelliteData& data, IMonitorPainter& painter)
{
    // Held for the whole loop, so the satellite count and the strengths come from the same state
    // of the data.
    CGlobalLock lock;
    const platform::gdi::Size size = painter.GetMonitorSize();
    const int n = std::max(data.GetSatellitesInView(), 0);
    // Up to 12 satellites the bars keep their width; beyond that the slots shrink so that all fit.
    const int slots = std::max(n, 12);
    const int64_t w = size.cx - 2;
    const int64_t h = size.cy - 4;
    for (int i = 0; i < n; ++i) {
        const int64_t snr = std::clamp(data.GetSignalStrength(i), 0, 99);
        // In a cell 122 wide and 104 high, w is 120 and h is 100. With 12 slots the first bar runs
        // from x 2 to 11 and the second from 12 to 21, which leaves a gap. A strength of 40 gives
        // top 62 and bottom 103; a strength of 0 still gives a thin strip from 102 to 103.
        const int x0 = static_cast<int>(w * i / slots + 2);
        const int x1 = static_cast<int>(w * (i + 1) / slots + 1);
        const int top = static_cast<int>((100 - snr) * h / 100 + 2);
        const int bottom = static_cast<int>(h + 3);
        // In a very small cell w or h can be negative or a slot narrower than the gap, which would
        // swap the edges; min and max keep the rectangle in order.
        painter.PaintBar(platform::gdi::Rect{std::min(x0, x1), std::min(top, bottom), std::max(x0, x1),
                                             std::max(top, bottom)});
    }
}
