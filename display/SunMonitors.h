// CSunMonitors: sunrise, sunset and day or night for the receiver's position and the GPS date,
// worked out on every fix; keeps the Sun's azimuth for the sun line on the map and, with
// "Automatic light", switches the night colours on at sunset and off at sunrise.
#pragma once

#include "display/Monitors.h"
#include "foundation/GeoPoint.h"

#include <functional>

class CSunMonitors {
public:
    // Runs a command as the menu item would (the command dispatcher). The sun calls it with
    // the low-light command from the GPS thread while g_GlobalLock is held, so whatever it
    // does to windows or menus must be queued to the user-interface thread.
    using CommandHandler = std::function<void(int command)>;

    CSunMonitors() = default;
    CSunMonitors(const CSunMonitors&) = delete;
    CSunMonitors& operator=(const CSunMonitors&) = delete;

    // Names the monitors "Sunrise", "Daytime" and "Sunset" and hands them over in that order.
    void RegisterMonitors(const std::function<void(IMonitor&)>& addMonitor);
    void SetCommandHandler(CommandHandler handler) { m_ExecuteCommand = std::move(handler); }
    // Where boolean options are read (by command id): the program's options unless another
    // source is set (tests).
    void SetOptionSource(std::function<bool(int)> options) { m_Options = std::move(options); }

    // For every fix, under g_GlobalLock: the times for the position and the date of the GPS
    // time; without a date, or on a day without sunrise or sunset, the three monitors are
    // reset (the azimuth is still worked out when there is a date).
    void Update(const CTimeMonitor& gpsTime, const GeoPoint& position);

    // Degrees clockwise from north (-90 to 270); 0 before the first fix with a date.
    double GetAzimuth() const;

    CTimeMonitor& GetSunrise() { return m_Sunrise; }
    CTimeMonitor& GetSunset() { return m_Sunset; }
    CTextMonitor& GetDaytime() { return m_Daytime; }

private:
    void ResetMonitors();
    bool GetOption(int id) const;
    void ExecuteCommand(int id);

    CTimeMonitor m_Sunrise;
    CTimeMonitor m_Sunset;
    CTextMonitor m_Daytime;
    bool m_bLightEvaluated = false;
    bool m_bLastNight = false;
    double m_Azimuth = 0;
    CommandHandler m_ExecuteCommand;
    std::function<bool(int)> m_Options;
};
