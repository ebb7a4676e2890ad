// Zidi DER: the device's last position shared in a named channel. The team settings give the
// channel and the user's name, every fix gives the position, and once the user asked to share
// ("Update now") the online worker sends the position when it has nothing more urgent to do:
// at once, then again for each new fix, at most once every few seconds, so that the rounds
// between are left to traffic and tiles. Everything here is read and written under
// g_GlobalLock.
#pragma once

#include "foundation/GeoPoint.h"

#include <cstdint>
#include <functional>
#include <string>

class CTeamGPS {
public:
    // The host of the program's own service ("name" or "name:port"), asked at every request.
    void SetServerHost(std::function<std::string()> host);

    void SetChannel(const std::wstring& channel);
    std::wstring GetChannel() const;
    void SetUserName(const std::wstring& name);
    std::wstring GetUserName() const;

    // Every fix.
    void SetPosition(const GeoPoint& position, uint32_t tick);
    GeoPoint GetPosition() const;
    uint32_t GetPositionTick() const;

    // "Update now": the position goes out at the next chance, and from now on after each new
    // fix; never cleared.
    void RequestUpdate();
    bool IsSending() const;
    // How often "Update now" was chosen so far: a new one ends the worker's pause after
    // failed requests.
    uint32_t GetUpdateRequestCount() const;

    // The sharing request when an update is due (sending is on, a fix not yet delivered or
    // "Update now", and the pause since the last attempt over), else an empty text. A request
    // that is not sent stays due. The names go in percent-encoded, so that no typed text adds
    // a parameter or breaks the request.
    std::string GetRequestUrl();
    // The request last given out was sent; delivered when the service answered it. Either way
    // the next one waits for the pause; an undelivered position is tried again after it.
    void OnRequestDone(bool delivered);

    // The shortest time between two sharing requests, in milliseconds.
    static constexpr uint32_t kUpdateInterval = 5000;
    // The millisecond clock of the pause (the system's tick unless replaced, as tests do).
    void SetClock(std::function<uint32_t()> tick);

private:
    uint32_t Now() const;

    std::function<std::string()> m_ServerHost;
    std::wstring m_Channel;
    std::wstring m_UserName;
    GeoPoint m_Position{0, 0};
    uint32_t m_PositionTick = 0;
    bool m_bSend = false;
    // Fixes counted as they come; the one the last request carried and the last delivered.
    uint32_t m_FixCount = 0;
    uint32_t m_RequestFix = 0;
    uint32_t m_DeliveredFix = 0;
    bool m_bUpdateDue = false;
    uint32_t m_UpdateRequests = 0;
    bool m_bAttempted = false;
    uint32_t m_LastAttempt = 0;
    std::function<uint32_t()> m_Tick;
};
