// The online worker: all network traffic of the program goes through this one thread. Each
// round it picks at most one request (version check, place search, team position, traffic,
// raster downloads, in that order), makes sure the connection manager has a connection,
// performs the request, counts the bytes, shows a status text and hands the reply to its
// owner. A kind of request that fails waits a doubling pause of its own while the others go
// on; the raster painter paces failed tiles by tile and by source. The lock is never held while it waits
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
#include "platform/system/IdleTime.h"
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

bool CMapApp::InternetWait(int seconds, bool wakeable)
{
    for (int i = 0; i < seconds; ++i) {
        if (m_bStopInternetThread)
            return false;
        if (m_InternetWaitStep) {
            m_InternetWaitStep();
        } else {
            std::unique_lock<std::mutex> lock(m_InternetWakeMutex);
            m_InternetWake.wait_for(lock, std::chrono::seconds(1), [this, wakeable] {
                return m_bStopInternetThread.load() || (wakeable && m_bInternetWakeRequested);
            });
            if (wakeable && m_bInternetWakeRequested) {
                // New work (a paint wants a tile): looked at now, not after the rest of the wait.
                m_bInternetWakeRequested = false;
                ++m_InternetSteps;
                return !m_bStopInternetThread;
            }
        }
        ++m_InternetSteps;
    }
    return !m_bStopInternetThread;
}

void CMapApp::WakeInternetThread()
{
    std::lock_guard<std::mutex> lock(m_InternetWakeMutex);
    m_bInternetWakeRequested = true;
    m_InternetWake.notify_all();
}

uint32_t CMapApp::InternetNow() const
{
    if (m_InternetClock)
        return m_InternetClock();
    if (m_InternetWaitStep)
        return m_InternetSteps.load() * 1000u;
    return uint32_t(platform::system::GetTickCount());
}

bool CMapApp::IsServicePaused(const ServicePause& pause, uint32_t requests)
{
    if (pause.failures == 0)
        return false;
    // The user asked again, or the service moved: the next round tries at once.
    if (pause.requests != requests || pause.host != GetServerHost())
        return false;
    uint32_t wait = 1000;
    for (int i = 1; i < pause.failures && wait < uint32_t(kMaxBackoff) * 1000u; ++i)
        wait *= 2;
    wait = std::min(wait, uint32_t(kMaxBackoff) * 1000u);
    return InternetNow() - pause.since < wait; // unsigned: survives the wrap
}

void CMapApp::CountServiceFailure(ServicePause& pause, uint32_t requests)
{
    const std::string host = GetServerHost();
    if (pause.requests != requests || pause.host != host)
        pause.failures = 0;
    ++pause.failures;
    pause.since = InternetNow();
    pause.host = host;
    pause.requests = requests;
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
    uintptr_t connection = 0;
    while (!m_bStopInternetThread)
        InternetRound(connection);
    // The program ends: the connection manager may drop the connection now.
    if (connection)
        platform::connection::ReleaseConnection(connection, 0);
}

namespace {

// A service's text for a message box: at most a screenful. A reply may be megabytes long
// (an error page, a wrong host), and a box of that would not fit and could not be closed.
std::wstring LimitToScreenful(const std::wstring& text)
{
    constexpr size_t kMaxLines = 20;
    constexpr size_t kMaxChars = 1000;
    size_t end = 0;
    size_t lines = 0;
    while (end < text.size() && end < kMaxChars) {
        if (text[end] == L'\n' && ++lines >= kMaxLines)
            break;
        ++end;
    }
    if (end >= text.size())
        return text;
    return text.substr(0, end) + L"\n...";
}

} // namespace

void CMapApp::InternetRound(uintptr_t& connection)
{
    namespace conn = platform::connection;
    const std::atomic<bool>& stopping = m_bStopInternetThread;
    const platform::HWND owner = m_hInternetOwner;

    std::string url;
    int kind = irNone;
    bool versionCheck;
    uint32_t versionRequests;
    {
        CGlobalLock lock;
        if (!m_SearchUrl.empty()) {
            url = m_SearchUrl;
            kind = irSearch;
        }
        versionCheck = m_bVersionCheckRequested;
        versionRequests = m_VersionCheckRequests;
    }
    // A kind of request that failed rests for its own pause; meanwhile the rounds go to the
    // kinds after it, so that an unreachable service never keeps the map from filling.
    if (versionCheck && !IsServicePaused(m_VersionCheckPause, versionRequests)) {
        // A pending search waits for a later round.
        url = "http://" + GetServerHost() + "/LatestVersion.php?version=" + GetAppVersion().Format();
        kind = irVersionCheck;
    }
    const uint32_t teamRequests = m_TeamGPS.GetUpdateRequestCount();
    if (url.empty() && !stopping && !IsServicePaused(m_TeamPause, teamRequests)) {
        url = m_TeamGPS.GetRequestUrl();
        if (!url.empty())
            kind = irTeam;
    }
    const uint32_t trafficRequests = m_TrafficNodes.GetRefreshRequestCount();
    if (url.empty() && !stopping && !IsServicePaused(m_TrafficPause, trafficRequests)) {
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
        std::string search;
        if (!url.empty() && !stopping) {
            CGlobalLock lock;
            search = m_SearchUrl;
        }
        if (!search.empty()) {
            // The search cannot go out: said at once, and "Searching ..." leaves the map,
            // instead of a search that waits for ever.
            {
                CGlobalLock lock;
                if (m_SearchUrl == search)
                    m_SearchUrl.clear();
            }
            m_Painter.Redraw();
            platform::MessageBoxStoppable(owner,
                                          Tr(L"The internet connection is not allowed (setting \"Allow internet "
                                             L"connection\")."),
                                          Tr(L"Search"), platform::MB_ICONERROR | platform::MB_OK, &stopping);
            return;
        }
        // Nothing to do: a paint that wants a tile ends the wait at once.
        if (!stopping)
            InternetWait(1, url.empty());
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
    if (kind == irRaster)
        OnRasterRequestSent(url);
    request.Request(url, GetAppVersion().FormatUserAgent());
    {
        CGlobalLock lock;
        const auto in = static_cast<unsigned>(std::max(0, request.GetBytesReceived()));
        const auto out = static_cast<unsigned>(std::max(0, request.GetBytesSent()));
        m_DataIn.AddValue(in);
        m_DataOut.AddValue(out);
        m_DataTotal.AddValue(in + out);
    }

    // A raster reply that is no tile (too short, no whole picture) or a map-service version
    // list that does not parse whole is a failure too. The painter paces its own failures,
    // by tile and by source: the next round goes on with the next tile at once.
    bool ok = !stopping && request.IsOk();
    if (kind == irRaster && !stopping) {
        if (ok)
            ok = OnRasterRequestDone(url, request.GetBody(), request.GetBodyLength(), nullptr);
        else
            OnRasterRequestFailed(url, request.GetResponse());
        m_Painter.Redraw(); // the next paint says which tiles are wanted now
    }
    if (kind == irTeam)
        m_TeamGPS.OnRequestDone(ok);

    if (!ok) {
        SetInternetStatus(L"Error");
        if (stopping)
            return;
        switch (kind) {
        case irVersionCheck: CountServiceFailure(m_VersionCheckPause, versionRequests); break;
        case irTraffic: CountServiceFailure(m_TrafficPause, trafficRequests); break;
        case irTeam: CountServiceFailure(m_TeamPause, teamRequests); break;
        case irSearch: {
            {
                CGlobalLock lock;
                // A search typed meanwhile stays pending.
                if (m_SearchUrl == url)
                    m_SearchUrl.clear();
            }
            platform::MessageBoxStoppable(owner, Tr(L"Search failed"), Tr(L"Search"),
                                          platform::MB_ICONERROR | platform::MB_OK, &stopping);
            break;
        }
        default: break;
        }
        return;
    }

    SetInternetStatus(L"Ok");
    const char* body = request.GetBody();
    const int length = request.GetBodyLength();
    switch (kind) {
    case irVersionCheck: {
        m_VersionCheckPause = ServicePause();
        CGlobalLock lock;
        const std::wstring text = body ? Utf8ToWide(std::string(body, static_cast<size_t>(length))) : std::wstring();
        if (!text.empty())
            AddPendingMessage(LimitToScreenful(text));
        m_bVersionCheckRequested = false;
        break;
    }
    case irTraffic: {
        m_TrafficPause = ServicePause();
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
        m_TeamPause = ServicePause();
        break; // the reply is not used; the position was handed over above
    default:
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
    ++m_VersionCheckRequests;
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

void CMapApp::OnRasterRequestSent(const std::string& url)
{
    if (m_pGMPainter)
        m_pGMPainter->OnRequestSent(url);
}

bool CMapApp::OnRasterRequestFailed(const std::string& url, const CHttpResponse& response)
{
    if (!m_pGMPainter)
        return false;
    // Only a server that took the request and kept silent let the tile time out; a name or a
    // connection that timed out is the way to the server failing, as a refused one is (a
    // tunnel drops the packets: nothing refuses them). Through a proxy, a server error may be
    // the proxy's word that the server cannot be reached.
    CGMPainter::RequestFailure failure = CGMPainter::RequestFailure::Answer;
    if (response.IsProxyFailure())
        failure = CGMPainter::RequestFailure::ProxyUnreachable;
    else if (response.IsGatewayFailure())
        failure = CGMPainter::RequestFailure::Unreachable;
    else if (response.IsTimedOut() && response.IsConnected())
        failure = CGMPainter::RequestFailure::TimedOut;
    else if (!response.IsAnswered())
        failure = CGMPainter::RequestFailure::Unreachable;
    // What an HTTP/1.0 client cannot follow fails every tile of the source alike: said once,
    // or the map would stay blank with nothing but "Error" to go by.
    std::wstring reason;
    if (response.IsRedirectToHttps())
        reason = Tr(L"the server redirects to https");
    else if (response.IsChunked())
        reason = Tr(L"the server answered with a chunked body");
    return m_pGMPainter->OnRequestFailed(url, failure, reason);
}
