// Zidi DER: the device's last position shared in a named channel. The team settings give the
// channel and the user's name, every fix gives the position, and once the user asked to share
// ("Update now") the online worker sends the position in every round it has nothing more
// urgent to do. Everything here is read and written under g_GlobalLock.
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

    // "Update now": from now on the position goes out in every round; never cleared.
    void RequestUpdate();
    bool IsSending() const;

    // The sharing request while sending is on, else an empty text. The names go in
    // percent-encoded, so that no typed text adds a parameter or breaks the request.
    std::string GetRequestUrl() const;

private:
    std::function<std::string()> m_ServerHost;
    std::wstring m_Channel;
    std::wstring m_UserName;
    GeoPoint m_Position{0, 0};
    uint32_t m_PositionTick = 0;
    bool m_bSend = false;
};
