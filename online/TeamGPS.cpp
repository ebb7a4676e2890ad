/*
 * Keeps the shared position and decides when it is to be sent. SetPosition numbers the fixes in
 * m_FixCount, GetRequestUrl notes in m_RequestFix which one the URL carries, and OnRequestDone
 * copies that number to m_DeliveredFix on success. A request is due while the counts differ or
 * "Update now" is pending. Now takes no lock itself; its callers here already hold it.
 */
#include "online/TeamGPS.h"

#include "foundation/GlobalLock.h"
#include "online/UrlText.h"
#include "platform/system/IdleTime.h"

#include <cstdio>

void CTeamGPS::SetServerHost(std::function<std::string()> host)
{
    CGlobalLock lock;
    m_ServerHost = std::move(host);
}

void CTeamGPS::SetChannel(const std::wstring& channel)
{
    CGlobalLock lock;
    m_Channel = channel;
}

std::wstring CTeamGPS::GetChannel() const
{
    CGlobalLock lock;
    return m_Channel;
}

void CTeamGPS::SetUserName(const std::wstring& name)
{
    CGlobalLock lock;
    m_UserName = name;
}

std::wstring CTeamGPS::GetUserName() const
{
    CGlobalLock lock;
    return m_UserName;
}

void CTeamGPS::SetPosition(const GeoPoint& position, uint32_t tick)
{
    CGlobalLock lock;
    m_Position = position;
    m_PositionTick = tick;
    ++m_FixCount;
}

GeoPoint CTeamGPS::GetPosition() const
{
    CGlobalLock lock;
    return m_Position;
}

uint32_t CTeamGPS::GetPositionTick() const
{
    CGlobalLock lock;
    return m_PositionTick;
}

void CTeamGPS::RequestUpdate()
{
    CGlobalLock lock;
    m_bSend = true;
    m_bUpdateDue = true;
    ++m_UpdateRequests;
}

uint32_t CTeamGPS::GetUpdateRequestCount() const
{
    CGlobalLock lock;
    return m_UpdateRequests;
}

void CTeamGPS::SetClock(std::function<uint32_t()> tick)
{
    CGlobalLock lock;
    m_Tick = std::move(tick);
}

uint32_t CTeamGPS::Now() const
{
    // The cast keeps the low 32 bits, so this tick wraps after about 49.7 days.
    return m_Tick ? m_Tick() : static_cast<uint32_t>(platform::system::GetTickCount());
}

void CTeamGPS::OnRequestDone(bool delivered)
{
    CGlobalLock lock;
    m_bAttempted = true;
    m_LastAttempt = Now();
    if (delivered) {
        // Not m_FixCount: if the URL carried fix 7 and fix 8 came in meanwhile, 7 is noted as
        // delivered and 8 stays due.
        m_DeliveredFix = m_RequestFix;
        m_bUpdateDue = false;
    }
}

bool CTeamGPS::IsSending() const
{
    CGlobalLock lock;
    return m_bSend;
}

std::string CTeamGPS::GetRequestUrl()
{
    CGlobalLock lock;
    if (!m_bSend || (!m_bUpdateDue && m_FixCount == m_DeliveredFix))
        return {};
    // Unsigned: the interval survives the wrap of the tick.
    if (m_bAttempted && Now() - m_LastAttempt < kUpdateInterval)
        return {};
    m_RequestFix = m_FixCount;
    const std::string host = m_ServerHost ? m_ServerHost() : std::string();
    // The service takes positions in units of 2^24 per 360 degrees.
    char position[64];
    // Two numbers of at most 11 characters and 10 of text make 32, so the buffer cannot cut the
    // line.
    std::snprintf(position, sizeof(position), "&lat=%d&lng=%d", m_Position.lat >> 6, m_Position.lon >> 6);
    return "http://" + host + "/TeamGPS.php?name=" + PercentEncodeWide(m_UserName) +
           "&channel=" + PercentEncodeWide(m_Channel) + position;
}
