// The program's HTTP/1.0 client: one GET per CHttpRequest, straight to the server or through
// the HTTP proxy of the setting "Proxy", with Basic proxy authorisation. The reply is split into
// its status line and its body; every failure leaves a short error text.
//
// The proxy login is a secret: it is kept only in its Base64 form, in memory, sent only in the
// authorisation line to the proxy, wiped when it is replaced, and never written to an error
// text or a log.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// One exchange: the request sent and the reply received.
class CHttpResponse {
public:
    // errorText, when not null, also receives every error as "text (error number)".
    explicit CHttpResponse(std::wstring* errorText = nullptr);

    // Sends the request for the URL and reads the reply; afterwards GetError is empty when the
    // exchange succeeded.
    void Fetch(const std::string& url, const std::string& agent);
    void SetError(const std::string& text);

    const std::string& GetError() const { return m_Error; }
    // Whether the exchange failed because the peer (or the resolver) did not answer within its
    // time-out: a server too slow for us rather than a reply that says no.
    bool IsTimedOut() const { return m_bTimedOut; }
    const std::string& GetVersion() const { return m_Version; }
    const std::string& GetStatusCode() const { return m_StatusCode; }
    const std::string& GetReason() const { return m_Reason; }
    // Whether a reply came at all (a status line): what failed then is what the peer said,
    // not the way to it (a name that does not resolve, a refused connection, a time-out).
    bool IsAnswered() const { return !m_StatusCode.empty(); }
    // Whether a connection to the peer (the proxy, when one is used) was made: a time-out
    // before that is the way failing, one after it a peer that keeps silent.
    bool IsConnected() const { return m_bConnected; }
    // Whether the request went through the proxy and the proxy failed us: it could not be
    // reached (also in time) or refused the login (407, or 401 when a login was sent). Such a
    // failure says nothing about the server asked for, and holds for every server.
    bool IsProxyFailure() const;
    // Whether the request went through the proxy and came back with a server error (500, 502,
    // 503, 504). A proxy that cannot reach the server answers so itself (tinyproxy with "500
    // Unable to connect"), and a client cannot tell that from the server's own: either way
    // the server cannot give its tiles now, which says nothing about a single tile.
    bool IsGatewayFailure() const;
    // Replies an HTTP/1.0 client cannot follow: a redirection to an https URL, a chunked body.
    bool IsRedirectToHttps() const { return m_bRedirectToHttps; }
    bool IsChunked() const { return m_bChunked; }
    // The body bytes, followed by a zero byte; null when the body is empty.
    const char* GetBody() const;
    int GetBodyLength() const { return m_BodyLength; }
    int GetBytesReceived() const { return m_BytesReceived; }
    int GetBytesSent() const { return m_BytesSent; }

    // A flag that, once set, ends the exchange within a second (the online worker's stop flag).
    void SetStopFlag(const std::atomic<bool>* stop) { m_Stop = stop; }
    // Limits of the waits, in milliseconds: connecting (and sending), the silence allowed
    // between two parts of the reply, and the whole reply.
    void SetTimeouts(int connectMs, int idleMs, int totalMs);

    // The most a reply can bring: room for the large tiles of today (512-pixel and high-dpi
    // tiles pass 100 KB), still bounded. A reply that fills it without its declared end, one
    // shorter than its Content-Length and a chunked one are failures, never a body.
    static constexpr int kMaxReply = 4 << 20;

private:
    void Exchange(const std::string& url, const std::string& agent);
    void ParseReply();
    // SetError for a failed socket call, whose error number says whether a wait ran out.
    void SetNetError(const std::string& text);

    std::string m_Error;
    bool m_bTimedOut = false;
    bool m_bViaProxy = false;
    bool m_bConnected = false;
    bool m_bProxyLogin = false;
    bool m_bRedirectToHttps = false;
    bool m_bChunked = false;
    std::string m_Version;
    std::string m_StatusCode;
    std::string m_Reason;
    int m_BodyLength = 0;
    std::vector<char> m_Buffer; // the reply and a zero byte after it
    size_t m_BodyOffset = 0;
    std::wstring* m_ErrorText = nullptr;
    int m_BytesReceived = 0;
    int m_BytesSent = 0;
    const std::atomic<bool>* m_Stop = nullptr;
    int m_ConnectTimeoutMs = 30000;
    int m_IdleTimeoutMs = 30000;
    int m_TotalTimeoutMs = 120000;
};

class CHttpRequest {
public:
    explicit CHttpRequest(std::wstring* errorText = nullptr) : m_Response(errorText) {}

    void Request(const std::string& url, const std::string& agent) { m_Response.Fetch(url, agent); }

    bool IsOk() const { return m_Response.GetError().empty(); }
    const char* GetBody() const { return m_Response.GetBody(); }
    int GetBodyLength() const { return m_Response.GetBodyLength(); }
    int GetBytesReceived() const { return m_Response.GetBytesReceived(); }
    int GetBytesSent() const { return m_Response.GetBytesSent(); }

    const CHttpResponse& GetResponse() const { return m_Response; }
    CHttpResponse& GetResponse() { return m_Response; }

private:
    CHttpResponse m_Response;
};

// Parses the proxy setting "user:password@host:port" (login and port optional; the port is
// 8080 when none is given) into the process-wide proxy values. Takes g_GlobalLock.
void SetHttpProxy(const std::wstring& setting);

// Whether requests go through the proxy (when a proxy host is set); the online worker sets it
// from the option "Use proxy server" before every request. Takes g_GlobalLock.
void SetHttpUseProxy(bool use);

// The parsed proxy host and port, and whether a login is set (the login itself is not handed
// out).
struct HttpProxyInfo {
    std::string host;
    std::string port;
    bool hasCredentials = false;
};
HttpProxyInfo GetHttpProxyInfo();

// Ends the use of the socket library when a request started it; called at exit.
void HttpShutdown();

// Standard Base64 with "=" padding, as in the proxy authorisation line.
std::string EncodeBase64(const std::string& bytes);
