#include "online/HttpRequest.h"

#include "foundation/GlobalLock.h"
#include "platform/net/Socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

std::atomic<bool> g_SocketsStarted{false};

// The proxy values; read and written under g_GlobalLock.
std::string g_ProxyHost;
std::string g_ProxyPort = "8080";
std::string g_ProxyCredentials; // Base64 of "user:password"
bool g_UseProxy = false;

// Overwrites a text that held a secret before its memory is given back or reused.
void Wipe(std::string& text)
{
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Bytes that would end the request line or start a header line of their own.
bool HasControlOrSpace(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

std::wstring Widen(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

// The value of a header field (name given in lower case, with its colon), found case-blind
// in the header block; false when the header has no such line.
bool FindHeaderField(const char* header, size_t size, const char* name, std::string& value)
{
    const size_t nameLength = std::strlen(name);
    size_t line = 0;
    while (line < size) {
        size_t end = line;
        while (end + 1 < size && !(header[end] == '\r' && header[end + 1] == '\n'))
            ++end;
        if (end + 1 >= size)
            end = size;
        if (end - line >= nameLength) {
            bool match = true;
            for (size_t i = 0; i < nameLength && match; ++i) {
                char c = header[line + i];
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
                match = c == name[i];
            }
            if (match) {
                value.assign(header + line + nameLength, end - line - nameLength);
                return true;
            }
        }
        line = end + 2;
    }
    return false;
}

enum class LengthField { Absent, Valid, Invalid };

// The Content-Length field of the header block, when there is one. A value too large for any
// reply counts as valid and very large.
LengthField FindContentLength(const char* header, size_t size, unsigned long long& value)
{
    std::string text;
    if (!FindHeaderField(header, size, "content-length:", text))
        return LengthField::Absent;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return LengthField::Invalid;
    value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > 1000000000000ULL ? value : value * 10 + static_cast<unsigned>(text[i] - '0');
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i == text.size() ? LengthField::Valid : LengthField::Invalid;
}

// A body sent in chunks carries its framing in the bytes; an HTTP/1.0 client does not undo it.
bool IsChunkedHeader(const char* header, size_t size)
{
    std::string text;
    if (!FindHeaderField(header, size, "transfer-encoding:", text))
        return false;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text.find("chunked") != std::string::npos;
}

// Where the header block ends (the index of its CR LF CR LF), or npos. The search starts at
// `from`: the bytes before it were searched already, so that a reply dripped in small parts is
// not searched from its start at every part.
size_t FindHeaderEnd(const std::vector<char>& buffer, size_t size, size_t from)
{
    const std::string_view data(buffer.data(), size);
    return data.find("\r\n\r\n", from);
}

} // namespace

std::string EncodeBase64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

void SetHttpProxy(const std::wstring& setting)
{
    // The whole setting is used: a stored proxy longer than the settings field takes (a long
    // login token) must reach the proxy as it is, since a cut login only fails every request.
    std::string text;
    for (size_t i = 0; i < setting.size(); ++i) {
        const char c = static_cast<char>(setting[i] & 0xFF);
        if (c == 0)
            break;
        text.push_back(c);
    }
    std::string credentials;
    size_t start = 0;
    // A host name holds no '@', so the login runs to the last one: a user name may be an
    // e-mail address ("me@example.org:pw@proxy:3128").
    const size_t at = text.rfind('@');
    if (at != std::string::npos && at > 0) {
        std::string login = text.substr(0, at);
        credentials = EncodeBase64(login);
        Wipe(login);
        start = at + 1;
    }
    std::string host;
    std::string port = "8080";
    const size_t colon = text.find(':', start);
    if (colon == std::string::npos) {
        host = text.substr(start);
    } else {
        host = text.substr(start, colon - start);
        port = text.substr(colon + 1);
    }
    Wipe(text);

    CGlobalLock lock;
    Wipe(g_ProxyCredentials);
    g_ProxyHost = std::move(host);
    g_ProxyPort = std::move(port);
    g_ProxyCredentials = std::move(credentials);
}

void SetHttpUseProxy(bool use)
{
    CGlobalLock lock;
    g_UseProxy = use;
}

HttpProxyInfo GetHttpProxyInfo()
{
    CGlobalLock lock;
    return {g_ProxyHost, g_ProxyPort, !g_ProxyCredentials.empty()};
}

void HttpShutdown()
{
    if (g_SocketsStarted.exchange(false))
        platform::net::Cleanup();
}

CHttpResponse::CHttpResponse(std::wstring* errorText) : m_ErrorText(errorText) {}

const char* CHttpResponse::GetBody() const
{
    return m_BodyLength > 0 ? m_Buffer.data() + m_BodyOffset : nullptr;
}

void CHttpResponse::SetTimeouts(int connectMs, int idleMs, int totalMs)
{
    m_ConnectTimeoutMs = connectMs;
    m_IdleTimeoutMs = idleMs;
    m_TotalTimeoutMs = totalMs;
}

void CHttpResponse::SetError(const std::string& text)
{
    m_Error = text;
    if (m_ErrorText)
        *m_ErrorText = Widen(text) + L" (" + std::to_wstring(platform::net::GetLastError()) + L")";
}

void CHttpResponse::SetNetError(const std::string& text)
{
    m_bTimedOut = platform::net::GetLastError() == platform::net::kErrorTimedOut;
    SetError(text);
}

bool CHttpResponse::IsProxyFailure() const
{
    if (!m_bViaProxy || m_Error.empty())
        return false;
    if (!IsAnswered())
        return !m_bConnected; // a proxy that goes silent may be waiting for a silent server
    // A proxy that checks a login refuses it with 407, some (tinyproxy) with 401.
    return m_StatusCode == "407" || (m_StatusCode == "401" && m_bProxyLogin);
}

bool CHttpResponse::IsGatewayFailure() const
{
    return m_bViaProxy && !m_Error.empty() &&
           (m_StatusCode == "500" || m_StatusCode == "502" || m_StatusCode == "503" || m_StatusCode == "504");
}

void CHttpResponse::Fetch(const std::string& url, const std::string& agent)
{
    m_bTimedOut = false;
    m_bViaProxy = false;
    m_bConnected = false;
    m_bProxyLogin = false;
    m_bRedirectToHttps = false;
    m_bChunked = false;
    m_BytesReceived = 0;
    m_BytesSent = 0;
    m_BodyLength = 0;
    m_BodyOffset = 0;
    m_Error.clear();
    m_Version.clear();
    m_StatusCode.clear();
    m_Reason.clear();
    m_Buffer.clear();
    if (!g_SocketsStarted.load() && platform::net::Startup())
        g_SocketsStarted = true;
    Exchange(url, agent);
    // Every failure but an unwanted status leaves the body empty.
    if (!m_Error.empty() && m_StatusCode.empty())
        m_BodyLength = 0;
}

void CHttpResponse::Exchange(const std::string& url, const std::string& agent)
{
    if (!StartsWith(url, "http://")) {
        SetError("Cannot find http://");
        return;
    }
    const size_t path = url.find('/', 7);
    if (path == std::string::npos) {
        SetError("Cannot find /");
        return;
    }
    // A URL made from a template, a server's list or a search text must not be able to end the
    // request line early and add header lines of its own.
    if (HasControlOrSpace(url)) {
        SetError("Bad character in URL");
        return;
    }
    std::string port = "80";
    size_t hostEnd = path;
    const size_t colon = url.find(':', 7);
    if (colon != std::string::npos && colon < path) {
        port = url.substr(colon + 1, path - colon - 1);
        hostEnd = colon;
    }
    const std::string host = url.substr(7, hostEnd - 7);

    std::string proxyHost, proxyPort, credentials;
    bool useProxy = false;
    {
        CGlobalLock lock;
        useProxy = g_UseProxy && !g_ProxyHost.empty();
        if (useProxy) {
            proxyHost = g_ProxyHost;
            proxyPort = g_ProxyPort;
            credentials = g_ProxyCredentials;
        }
    }

    m_bViaProxy = useProxy;
    m_bProxyLogin = useProxy && !credentials.empty();
    platform::net::AddressList addresses;
    // Name resolution is bounded like the connect, and sees the stop flag.
    if (!addresses.Resolve(useProxy ? proxyHost : host, useProxy ? proxyPort : port, m_ConnectTimeoutMs, m_Stop)) {
        Wipe(credentials);
        SetNetError(useProxy ? "Cannot resolve proxy name" : "Cannot resolve name");
        return;
    }
    platform::net::TcpSocket socket;
    if (!socket.Create()) {
        Wipe(credentials);
        SetError("Cannot create socket");
        return;
    }
    if (!socket.Connect(addresses, m_ConnectTimeoutMs, m_Stop)) {
        Wipe(credentials);
        SetNetError("Cannot connect");
        return;
    }
    m_bConnected = true;

    std::string request = "GET ";
    request += useProxy ? url : url.substr(path);
    request += " HTTP/1.0\r\nHost: ";
    request += host;
    request += "\r\nUser-Agent: ";
    request += agent;
    request += "\r\n";
    if (useProxy && !credentials.empty()) {
        request += "Proxy-Authorization: Basic ";
        request += credentials;
        request += "\r\n";
    }
    request += "\r\n";
    Wipe(credentials);
    const long sent = socket.Send(request.data(), request.size(), m_ConnectTimeoutMs, m_Stop);
    const size_t requestLength = request.size();
    Wipe(request);
    if (sent > 0)
        m_BytesSent += static_cast<int>(sent);
    if (sent < 0) {
        SetNetError("Cannot send header");
        return;
    }
    if (static_cast<size_t>(sent) < requestLength) {
        SetError("Cannot send header"); // sent in part: no wait ran out
        return;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(m_TotalTimeoutMs, 0));
    // The buffer grows with the reply, up to the limit, so that a small reply costs little.
    constexpr size_t kStep = 65536;
    const size_t limit = static_cast<size_t>(kMaxReply);
    size_t got = 0;
    size_t headerEnd = std::string::npos;
    unsigned long long declared = 0;
    bool lengthKnown = false;
    long n = 0;
    size_t searched = 0; // the header end is not within the bytes before this
    while (got < limit) {
        if (m_Buffer.size() < got + kStep + 1)
            m_Buffer.resize(std::min(got + kStep, limit) + 1);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A server that drips its reply must not hold the worker for ever either.
        const int wait = static_cast<int>(std::max<long long>(0, std::min<long long>(left, m_IdleTimeoutMs)));
        const size_t room = std::min(m_Buffer.size() - 1, limit) - got;
        n = socket.Receive(m_Buffer.data() + got, room, wait, m_Stop);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        m_BytesReceived += static_cast<int>(n);
        if (headerEnd == std::string::npos) {
            headerEnd = FindHeaderEnd(m_Buffer, got, searched);
            // The end may begin in the last three bytes and finish in the next part.
            searched = got < 3 ? 0 : got - 3;
            if (headerEnd != std::string::npos)
                lengthKnown = FindContentLength(m_Buffer.data(), headerEnd, declared) == LengthField::Valid;
        }
        // A server that keeps the connection open after a body of declared length is not
        // waited for.
        if (lengthKnown && got - (headerEnd + 4) >= declared)
            break;
    }
    m_Buffer.resize(got + 1);
    m_Buffer[got] = 0;
    socket.Close();
    if (n < 0) {
        SetNetError("Error receiving");
        return;
    }
    if (got == 0) {
        SetError("Nothing received");
        return;
    }
    ParseReply();
}

void CHttpResponse::ParseReply()
{
    const size_t size = m_Buffer.size() - 1;
    const std::string_view data(m_Buffer.data(), size);
    const size_t first = data.find(' ');
    if (first == std::string_view::npos) {
        SetError("First space not found");
        return;
    }
    const size_t second = data.find(' ', first + 1);
    if (second == std::string_view::npos) {
        SetError("Second space not found");
        return;
    }
    const size_t lineEnd = data.find("\r\n");
    if (lineEnd == std::string_view::npos || lineEnd < second) {
        SetError("No two spaces in first line found");
        return;
    }
    const size_t headerEnd = data.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) {
        SetError("Body not found");
        return;
    }
    m_Version.assign(data.substr(0, first));
    m_StatusCode.assign(data.substr(first + 1, second - first - 1));
    m_Reason.assign(data.substr(second + 1, lineEnd - second - 1));
    m_BodyOffset = headerEnd + 4;
    m_BodyLength = static_cast<int>(size - m_BodyOffset);

    if (m_StatusCode != "200") {
        if (m_StatusCode == "301" || m_StatusCode == "302" || m_StatusCode == "303" || m_StatusCode == "307" ||
            m_StatusCode == "308") {
            std::string location;
            if (FindHeaderField(m_Buffer.data(), headerEnd, "location:", location)) {
                const size_t start = location.find_first_not_of(" \t");
                m_bRedirectToHttps = start != std::string::npos && location.size() - start >= 8 &&
                                     (location.compare(start, 8, "https://") == 0 ||
                                      location.compare(start, 8, "HTTPS://") == 0);
            }
        }
        SetError(m_StatusCode + " " + m_Reason);
        return;
    }
    // The header is otherwise not interpreted, but a declared length tells a body cut short
    // from a whole one, so that half a tile is never taken as a tile; and a body that fills
    // the buffer without its declared end was cut at the limit.
    if (IsChunkedHeader(m_Buffer.data(), headerEnd)) {
        m_bChunked = true;
        m_BodyLength = 0;
        SetError("Chunked reply");
        return;
    }
    const bool full = size >= static_cast<size_t>(kMaxReply);
    unsigned long long declared = 0;
    switch (FindContentLength(m_Buffer.data(), headerEnd, declared)) {
    case LengthField::Invalid:
        m_BodyLength = 0;
        SetError("Bad Content-Length");
        return;
    case LengthField::Valid:
        if (declared > static_cast<unsigned long long>(m_BodyLength)) {
            m_BodyLength = 0;
            SetError(full ? "Reply too long" : "Connection closed before end of body");
        } else {
            // Bytes after the declared end belong to no body.
            m_BodyLength = static_cast<int>(declared);
        }
        return;
    case LengthField::Absent:
        if (full) {
            m_BodyLength = 0;
            SetError("Reply too long");
        }
        return;
    }
}
