// The online worker: all network traffic of the program goes through this one thread. Each
// round it picks at most one request (version check, place search, team position, traffic,
// raster downloads, in that order), makes sure the connection manager has a connection,
// performs the request, counts the bytes, shows a status text and hands the reply to its
// owner. Failures slow it down by a doubling back-off. The lock is never held while it waits
// or while a request is on the way.
#include "app/MapApp.h"

#include "foundation/AppVersion.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "foundation/Formatting.h"
#include "online/HttpRequest.h"
#include "online/SearchReply.h"
#include "platform/connection/Connection.h"
#include "platform/controls/MessageBox.h"
#include "platform/system/Phone.h"

#include <algorithm>
#include <chrono>

namespace {

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// Request kinds, in the order the worker's owners know them.
enum enumInternetRequest : int {
    irNone = 0,
    irVersionCheck = 1,
    irTraffic = 2,
    irRaster = 3,
    irSearch = 4,
    irTeam = 5,
};

// The connection manager's statuses while it is still working on a connection.
bool IsWaitingStatus(uint32_t status)
{
    using namespace platform::connection;
    switch (status) {
    case kStatusWaitingForPath:
    case kStatusWaitingForPhone:
    case kStatusWaitingConnection:
    case kStatusWaitingForResource:
    case kStatusWaitingForNetwork:
    case kStatusWaitingDisconnection:
    case kStatusWaitingForConnectionAbort: return true;
    default: return false;
    }
}

// How long a failed connection set-up is left before the next try, in seconds.
constexpr int kConnectionRetryWait = 60;
// The longest back-off after failed requests, in seconds.
constexpr int kMaxBackoff = 60;

} // namespace

int CMapApp::InternetThreadProc(CMapApp* app)
{
    app->InternetThread();
    return 0;
}

void CMapApp::SetInternetStatus(const std::wstring& status)
{
    CGlobalLock lock;
    m_InternetStatus = status;
}

std::wstring CMapApp::GetInternetStatus() const
{
    CGlobalLock lock;
    return m_InternetStatus;
}

bool CMapApp::InternetWait(int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        if (m_bStopInternetThread)
            return false;
        if (m_InternetWaitStep) {
            m_InternetWaitStep();
        } else {
            std::unique_lock<std::mutex> lock(m_InternetWakeMutex);
            m_InternetWake.wait_for(lock, std::chrono::seconds(1), [this] { return m_bStopInternetThread.load(); });
        }
    }
    return !m_bStopInternetThread;
}

void CMapApp::InternetThread()
{
    SetInternetStatus(L"Idle");
    std::wstring proxy;
    {
        CGlobalLock lock;
        proxy = m_Proxy.Get();
    }
    SetHttpProxy(proxy);
    int backoff = 1;
    uintptr_t connection = 0;
    while (!m_bStopInternetThread)
        InternetRound(connection, backoff);
    // The program ends: the connection manager may drop the connection now.
    if (connection)
        platform::connection::ReleaseConnection(connection, 0);
}

void CMapApp::InternetRound(uintptr_t& connection, int& backoff)
{
    namespace conn = platform::connection;
    const std::atomic<bool>& stopping = m_bStopInternetThread;
    const platform::HWND owner = m_hInternetOwner;

    std::string url;
    int kind = irNone;
    bool versionCheck;
    {
        CGlobalLock lock;
        if (!m_SearchUrl.empty()) {
            url = m_SearchUrl;
            kind = irSearch;
        }
        versionCheck = m_bVersionCheckRequested;
    }
    if (versionCheck) {
        // A pending search waits for a later round.
        url = "http://" + GetServerHost() + "/LatestVersion.php?version=" + GetAppVersion().Format();
        kind = irVersionCheck;
    }
    if (url.empty() && !stopping) {
        url = m_TeamGPS.GetRequestUrl();
        if (!url.empty())
            kind = irTeam;
    }
    if (url.empty() && !stopping) {
        url = m_TrafficNodes.GetRequestUrl(m_Painter.GetCenter());
        if (!url.empty()) {
            bool agreed;
            {
                CGlobalLock lock;
                agreed = m_TrafficAgreement.Get();
            }
            if (!agreed) {
                const int answer = platform::MessageBoxStoppable(
                    owner,
                    Tr(L"By accepting this you agree to the following: Tolmo is allowed to transfer some "
                       L"information about your movement to server, where the information is used to "
                       L"calculate traffic situation. The impersonated result belongs to Ostrand and is "
                       L"publicly available via Tolmo."),
                    Tr(L"Traffic information"), platform::MB_ICONWARNING | platform::MB_OKCANCEL, &stopping);
                if (stopping) {
                    // The program ends: no answer was given, so nothing is stored or cancelled.
                    url.clear();
                } else if (answer == platform::IDOK) {
                    CGlobalLock lock;
                    m_TrafficAgreement.Set(true);
                } else {
                    m_TrafficNodes.CancelRefresh();
                    url.clear();
                }
            }
            if (!url.empty())
                kind = irTraffic;
        }
    }
    if (url.empty() && !stopping) {
        url = GetNextRasterRequestUrl();
        if (!url.empty())
            kind = irRaster;
    }

    if (url.empty() || stopping || !IsInternetAllowed()) {
        if (!stopping)
            InternetWait(1);
        return;
    }

    // The connection: reused while the manager reports it connected.
    bool ready = false;
    if (connection) {
        uint32_t status = conn::kStatusUnknown;
        if (!conn::GetConnectionStatus(connection, &status))
            status = conn::kStatusUnknown;
        if (status == conn::kStatusConnected) {
            ready = true;
        } else if (IsWaitingStatus(status)) {
            InternetWait(1);
            return;
        } else {
            conn::ReleaseConnection(connection, 0);
            connection = 0;
            SetInternetStatus(Tr(L"Error"));
            if (!InternetWait(kConnectionRetryWait))
                return;
        }
    }
    if (!ready) {
        conn::ConnectionInfo info;
        info.size = 64;
        info.params = conn::kParamDestination;
        info.flags = 0;
        info.priority = conn::kPriorityUserInteractive;
        info.exclusive = false;
        info.disabled = false;
        info.destination = conn::kInternetDestination;
        conn::ConnectionHandle handle = 0;
        if (conn::EstablishConnection(info, &handle) && handle) {
            connection = handle;
            SetInternetStatus(L"Connecting");
            InternetWait(1);
        } else {
            SetInternetStatus(Tr(L"Error"));
            InternetWait(kConnectionRetryWait);
        }
        return;
    }

    SetInternetStatus(L"Requesting");
    {
        CGlobalLock lock;
        m_CurrentRequestUrl = url;
    }
    CHttpRequest request;
    request.GetResponse().SetStopFlag(&m_bStopInternetThread);
    if (m_InternetTimeouts.size() == 3)
        request.GetResponse().SetTimeouts(m_InternetTimeouts[0], m_InternetTimeouts[1], m_InternetTimeouts[2]);
    SetHttpUseProxy(GetOptions().Get(optEnableProxy));
    request.Request(url, GetAppVersion().FormatUserAgent());
    {
        CGlobalLock lock;
        const auto in = static_cast<unsigned>(std::max(0, request.GetBytesReceived()));
        const auto out = static_cast<unsigned>(std::max(0, request.GetBytesSent()));
        m_DataIn.AddValue(in);
        m_DataOut.AddValue(out);
        m_DataTotal.AddValue(in + out);
    }

    // A raster reply that is no tile (too short, no picture) or a map-service version list
    // that does not parse whole is a failure too: it slows the worker down like any other.
    bool ok = !stopping && request.IsOk();
    bool tileGivenUp = false;
    if (ok && kind == irRaster)
        ok = OnRasterRequestDone(url, request.GetBody(), request.GetBodyLength(), &tileGivenUp);
    else if (!ok && kind == irRaster)
        tileGivenUp = OnRasterRequestFailed(url, request.GetResponse().IsTimedOut());
    if (kind == irRaster)
        m_Painter.Redraw(); // the next paint says which tile is wanted now
    if (kind == irTeam)
        m_TeamGPS.OnRequestDone(ok);

    if (!ok) {
        SetInternetStatus(L"Error");
        if (kind == irSearch) {
            {
                CGlobalLock lock;
                // A search typed meanwhile stays pending.
                if (m_SearchUrl == url)
                    m_SearchUrl.clear();
            }
            platform::MessageBoxStoppable(owner, Tr(L"Search failed"), Tr(L"Search"),
                                          platform::MB_ICONERROR | platform::MB_OK, &stopping);
        }
        InternetWait(backoff);
        // A tile that has now been given up takes its back-off with it: the failures were
        // that tile's own (missing, an error page, a few bytes), and the next request is
        // another tile. Kept growing, a handful of such tiles on the screen would make the
        // good tiles beside them wait for minutes. Each tile still fails only a few times,
        // so a server that fails everything still gets few requests. A failed map-service
        // version list is the same: it pauses by itself, and the rounds go to the others.
        backoff = tileGivenUp ? 1 : std::min(2 * backoff, kMaxBackoff);
        return;
    }

    SetInternetStatus(L"Ok");
    backoff = 1;
    const char* body = request.GetBody();
    const int length = request.GetBodyLength();
    switch (kind) {
    case irVersionCheck: {
        CGlobalLock lock;
        const std::wstring text = body ? Utf8ToWide(std::string(body, static_cast<size_t>(length))) : std::wstring();
        if (!text.empty())
            AddPendingMessage(text);
        m_bVersionCheckRequested = false;
        break;
    }
    case irTraffic: {
        {
            CGlobalLock lock;
            m_TrafficNodes.OnRequestDone(url);
            m_TrafficNodes.OnResponse(url, body, length);
        }
        m_Painter.Redraw();
        break;
    }
    case irRaster:
        break; // handed over above
    case irSearch: {
        {
            CGlobalLock lock;
            if (m_SearchUrl == url)
                m_SearchUrl.clear();
        }
        ParseSearchReply(body, length);
        if (m_pInternetWindow)
            m_pInternetWindow->PostCommand(kCmdSearchResults);
        break;
    }
    case irTeam:
    default:
        // The reply is not used; the position was handed over above.
        break;
    }
}

bool CMapApp::IsInternetAllowed()
{
    int allow;
    bool registered, roamingFlag;
    {
        CGlobalLock lock;
        allow = m_AllowInternet.Get();
        registered = m_bPhoneNotificationRegistered;
        roamingFlag = m_bRoaming;
    }
    if (allow == 0)
        return false;
    if (allow & 1)
        return true;
    if (allow & 2) {
        const bool roaming = registered ? roamingFlag : platform::system::IsPhoneRoaming();
        if (roaming) {
            SetInternetStatus(Tr(L"Roaming"));
            return false;
        }
        return true;
    }
    return false;
}

std::string CMapApp::GetServerHost()
{
    CGlobalLock lock;
    return WideToUtf8(GetOptions().Get(optTestServer) ? m_TestServiceHost.Get() : m_ServiceHost.Get());
}

void CMapApp::RequestVersionCheck()
{
    CGlobalLock lock;
    m_bVersionCheckRequested = true;
}

void CMapApp::SetSearchUrl(const std::string& url)
{
    CGlobalLock lock;
    m_SearchUrl = url;
}

std::string CMapApp::GetSearchUrl() const
{
    CGlobalLock lock;
    return m_SearchUrl;
}

void CMapApp::ParseSearchReply(const char* body, int length)
{
    CGlobalLock lock;
    std::vector<int> ids;
    for (const CWaypoints::CPoint& point : m_SearchResults.GetPoints())
        ids.push_back(point.m_iId);
    for (int id : ids)
        m_SearchResults.DeletePoint(id);
    ScanSearchReply(body, length, [this](const std::string& name, const std::string& lat, const std::string& lon) {
        AddSearchResult(name, lat, lon);
    });
}

void CMapApp::AddSearchResult(const std::string& name, const std::string& latText, const std::string& lonText)
{
    std::wstring wide = Utf8ToWide(name);
    if (wide.size() > 1000)
        wide.resize(1000);
    const double lat = ParseDouble(latText);
    const double lon = ParseDouble(lonText);
    m_SearchResults.InsertPoint(CWaypoints::CPoint(lon, lat, 0, wide));
}

std::string CMapApp::GetNextRasterRequestUrl()
{
    return m_pGMPainter ? m_pGMPainter->GetNextRequestUrl() : std::string();
}

bool CMapApp::OnRasterRequestDone(const std::string& url, const char* body, int length, bool* gaveUp)
{
    return m_pGMPainter &&
        m_pGMPainter->OnRequestDone(url, body, length > 0 ? static_cast<size_t>(length) : 0, gaveUp);
}

bool CMapApp::OnRasterRequestFailed(const std::string& url, bool timedOut)
{
    return m_pGMPainter && m_pGMPainter->OnRequestFailed(url, timedOut);
}
