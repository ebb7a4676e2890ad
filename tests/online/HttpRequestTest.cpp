// The HTTP client against a loopback server of the test's own: the request bytes, the split of
// the reply, the proxy setting, and replies that are broken or hostile.
#include "online/HttpRequest.h"

#include "platform/net/Socket.h"

#include "tests/online/NetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <netdb.h>

namespace {

// The expected requests in the tests spell this text out instead of building it from the constant,
// so a change here has to be made in those literals as well.
const char kAgent[] = "Tolmo 0.4.24";

// Every test starts without a proxy; the proxy values are process-wide.
class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProxy(); }
    // Runs even when an ASSERT leaves a test early, so a proxy set in the middle of a test does
    // not stay behind for whatever runs next in the same process.
    void TearDown() override { ResetProxy(); }
    static void ResetProxy()
    {
        // Both values are reset because they are independent: a setting can be stored while the
        // switch is off, and the switch can be on with an empty setting.
        SetHttpProxy(L"");
        SetHttpUseProxy(false);
    }
};

TEST_F(HttpRequestTest, DirectRequestCarriesPathHostWithoutPortAndAgent)
{
    // The reply counts 17 bytes of status line, 17 of Content-Type line, 2 of blank line and 5 of
    // body, which gives the 41 bytes received that are checked below.
    LoopbackServer server(LoopbackServer::Reply("HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\nhello"));
    CHttpRequest request;
    // The path has '=', '&' and a '?' after them, and is expected in the request line exactly as
    // given, without escaping or cutting at the query.
    request.Request(server.url("/tiles/x=1&y=2?z=3"), kAgent);
    ASSERT_TRUE(request.IsOk()) << request.GetResponse().GetError();
    const std::string expected =
        "GET /tiles/x=1&y=2?z=3 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Tolmo 0.4.24\r\n\r\n";
    // ASSERT rather than EXPECT, because the next line reads element 0 of the list and must not
    // run when the list is empty.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], expected);
    EXPECT_EQ(request.GetBytesSent(), static_cast<int>(expected.size()));
    EXPECT_EQ(request.GetBytesReceived(), 41);
    // The length is settled first, and the test ends here if it is wrong, since the next line
    // builds a string from the bare pointer and relies on a body and its closing zero byte.
    ASSERT_EQ(request.GetBodyLength(), 5);
    EXPECT_EQ(std::string(request.GetBody()), "hello"); // the body ends in a zero byte
    EXPECT_EQ(request.GetResponse().GetVersion(), "HTTP/1.0");
    EXPECT_EQ(request.GetResponse().GetStatusCode(), "200");
    EXPECT_EQ(request.GetResponse().GetReason(), "OK");
}

TEST_F(HttpRequestTest, ProxyGetsWholeUrlAndLoginOnlyWhenUsed)
{
    // One server plays the proxy for the whole table; its list of requests grows with each case,
    // which is why the loop looks at the last entry and not the first.
    LoopbackServer proxy(LoopbackServer::Reply("HTTP/1.0 200 OK\r\n\r\nvia proxy"));
    const std::wstring port = std::to_wstring(proxy.port());

    struct Case {
        std::wstring setting;
        bool use;
        std::string authLine; // empty: none
    };
    // With a proxy the request line carries the whole URL, port 81 included, while the Host line
    // still leaves the port out. A setting without a login must give no Proxy-Authorization line
    // at all, so authLine is empty there.
    const Case cases[] = {
        {L"alice:s3cret@127.0.0.1:" + port, true, "Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"},
        {L"127.0.0.1:" + port, true, ""},
        // A user name that is an e-mail address: the login runs to the last '@'.
        {L"me@example.org:pw@127.0.0.1:" + port, true, "Proxy-Authorization: Basic " +
                                                          EncodeBase64("me@example.org:pw") + "\r\n"},
        // Latin-1 letters go as their own bytes; a character above 0xFF keeps its low byte.
        {L"\u00e9t\u00e9:p\u00e4ss\u0141@127.0.0.1:" + port, true, "Proxy-Authorization: Basic " +
                                                                     EncodeBase64("\xe9t\xe9:p\xe4ss\x41") + "\r\n"},
    };
    for (const auto& c : cases) {
        SetHttpProxy(c.setting);
        SetHttpUseProxy(c.use);
        CHttpRequest request;
        request.Request("http://tile.example.org:81/a/b.png", kAgent);
        EXPECT_TRUE(request.IsOk()) << request.GetResponse().GetError();
        // Guards the back() that follows, which is undefined on an empty vector.
        ASSERT_FALSE(proxy.requests().empty());
        EXPECT_EQ(proxy.requests().back(), "GET http://tile.example.org:81/a/b.png HTTP/1.0\r\n"
                                           "Host: tile.example.org\r\nUser-Agent: Tolmo 0.4.24\r\n" +
                                               c.authLine + "\r\n");
    }
    // The table builds its expected logins with EncodeBase64 itself, so a fault there would show
    // on both sides and cancel out. This literal pins the result independently: 9 bytes give 12
    // characters without padding, and U+0141 has become the byte 0x41.
    EXPECT_EQ(EncodeBase64("\xe9t\xe9:p\xe4ss\x41"), "6XTpOnDkc3NB");

    // With the option off the server is asked directly, and the login goes nowhere.
    SetHttpProxy(L"alice:s3cret@127.0.0.1:" + port);
    // The setting with its login stays stored and points at a live proxy; the switch alone
    // decides, so a client that looked at the setting only would still reach the proxy.
    SetHttpUseProxy(false);
    LoopbackServer direct(LoopbackServer::Reply("HTTP/1.0 200 OK\r\n\r\n"));
    CHttpRequest request;
    request.Request(direct.url("/v"), kAgent);
    EXPECT_TRUE(request.IsOk());
    ASSERT_EQ(direct.requests().size(), 1u);
    EXPECT_EQ(direct.requests()[0].find("Proxy-Authorization"), std::string::npos);
    // rfind with position 0 can match only at the start, so this is a prefix test: the direct
    // request line holds the bare path and not the whole URL.
    EXPECT_EQ(direct.requests()[0].rfind("GET /v HTTP/1.0\r\n", 0), 0u);
}

TEST_F(HttpRequestTest, ProxySettingIsParsed)
{
    // A missing port is expected as 8080. The setting with a zero character is built with an
    // explicit length of 13 (9 for the name, 1 for the zero, 3 for \":99\"), since a plain literal
    // would end at the zero; the parser is expected to stop there, so 99 is not taken as the port.
    struct Case {
        std::wstring setting;
        std::string host, port;
        bool credentials;
    } const cases[] = {
        {L"proxy.lan", "proxy.lan", "8080", false},
        {L"proxy.lan:3128", "proxy.lan", "3128", false},
        {L"u:p@proxy.lan", "proxy.lan", "8080", true},
        {L"u:p@proxy.lan:3128", "proxy.lan", "3128", true},
        {L"me@mail.lan:p@ss@proxy.lan:3128", "proxy.lan", "3128", true},
        // An at sign in front is no login: it stays part of the host.
        {L"@proxy.lan:3128", "@proxy.lan", "3128", false},
        {std::wstring(L"proxy.lan\0:99", 13), "proxy.lan", "8080", false},
        // A setting longer than the settings field takes is used whole, not cut.
        {std::wstring(98, L'h') + L":1234", std::string(98, 'h'), "1234", false},
        {L"user:" + std::wstring(150, L't') + L"@proxy.lan:3128", "proxy.lan", "3128", true},
        {L"", "", "8080", false},
    };
    // The switch is left off by SetUp and not touched here, so the setting has to be parsed
    // whether or not the proxy is in use.
    for (const auto& c : cases) {
        SetHttpProxy(c.setting);
        const HttpProxyInfo info = GetHttpProxyInfo();
        EXPECT_EQ(info.host, c.host);
        EXPECT_EQ(info.port, c.port);
        // Only the presence of a login is compared here; its text is checked through the header
        // line in the proxy test.
        EXPECT_EQ(info.hasCredentials, c.credentials);
    }
}

// The inputs of one, two and three bytes cover the three padding forms: two signs, one sign, none.
TEST_F(HttpRequestTest, Base64IsStandardWithPadding)
{
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
    EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
    // Bytes from 0x80 up are negative where char is signed, and would smear their sign bits over
    // the neighbours if shifted unconverted. Here the 24 bits split into 63, 63, 58 and 0, which
    // are '/', '/', '6' and 'A'.
    EXPECT_EQ(EncodeBase64("\xff\xfe\x80"), "//6A");
}

TEST_F(HttpRequestTest, UrlErrorsNeedNoServer)
{
    struct Case {
        std::string url, error;
    } const cases[] = {
        {"https://example.org/", "Cannot find http://"},
        {"HTTP://example.org/", "Cannot find http://"},
        {"http://example.org", "Cannot find /"},
        {"http://example.org:80", "Cannot find /"},
        {"http://example.org/a\r\nX-Evil: 1", "Bad character in URL"},
        {"http://example.org/a b", "Bad character in URL"},
        {"http:///nohost", "Cannot resolve name"},
    };
    for (const auto& c : cases) {
        // Fresh in each round, so text left by one case cannot satisfy the check of the next.
        std::wstring wide;
        CHttpRequest request(&wide);
        request.Request(c.url, kAgent);
        EXPECT_FALSE(request.IsOk()) << c.url;
        EXPECT_EQ(request.GetResponse().GetError(), c.error) << c.url;
        EXPECT_EQ(request.GetBody(), nullptr);
        EXPECT_EQ(request.GetBodyLength(), 0);
        // Zero bytes sent shows that the refusal came before the exchange and not from a server's
        // answer.
        EXPECT_EQ(request.GetBytesSent(), 0);
        // The caller's text gets the error and the error number.
        const std::wstring prefix(c.error.begin(), c.error.end());
        // The number itself is left open, as it differs with the kind of error; the test fixes
        // just the form, for example \"Cannot find / (\", then a number, then \")\".
        EXPECT_EQ(wide.rfind(prefix + L" (", 0), 0u) << c.url;
        EXPECT_EQ(wide.back(), L')');
    }
}

TEST_F(HttpRequestTest, ConnectAndProxyFailures)
{
    // The refusal rests on nothing listening at this port when the request is made.
    const int closed = FreeLoopbackPort();
    CHttpRequest refused;
    refused.Request("http://127.0.0.1:" + std::to_string(closed) + "/", kAgent);
    EXPECT_EQ(refused.GetResponse().GetError(), "Cannot connect");

    SetHttpProxy(L"alice:s3cret@127.0.0.1:" + std::to_wstring(closed));
    SetHttpUseProxy(true);
    std::wstring wide;
    CHttpRequest viaProxy(&wide);
    viaProxy.Request("http://example.org/", kAgent);
    // The same text as for a refused direct connection; the proxy's part in it is told by
    // IsProxyFailure, which another test checks.
    EXPECT_EQ(viaProxy.GetResponse().GetError(), "Cannot connect");
    // Neither the login nor its Base64 form shows in an error.
    EXPECT_EQ(wide.find(L"s3cret"), std::wstring::npos);
    EXPECT_EQ(wide.find(L"YWxpY2U6czNjcmV0"), std::wstring::npos);

    // The switch is still on and the port is the closed one, so if this setting were used the
    // error would be \"Cannot connect\". Getting \"Cannot resolve name\" for the URL's own empty
    // host shows that the proxy was passed over.
    SetHttpProxy(L"u:p@:" + std::to_wstring(closed)); // no host: not used
    CHttpRequest noProxyHost;
    noProxyHost.Request("http:///x", kAgent);
    EXPECT_EQ(noProxyHost.GetResponse().GetError(), "Cannot resolve name");
}

// Replies as a server sends them, and what the client makes of them.
TEST_F(HttpRequestTest, RepliesAreSplitOrRefused)
{
    // The cases follow the order in which a reply can fail: nothing at all, the two spaces of the
    // status line, the blank line after the header, then the length of the body. The status code
    // stays empty until the header has its end, so \"header never ends\" expects none although its
    // first line is whole, while \"body cut short\" expects 200. An error status outranks the
    // chunked check, so the 404 keeps its 11 raw bytes as body.
    struct Case {
        const char* name;
        std::string reply;
        std::string error;       // empty: success
        std::string body;        // the body kept
        std::string statusCode;
    } const cases[] = {
        {"plain", "HTTP/1.0 200 OK\r\n\r\nabc", "", "abc", "200"},
        {"empty body", "HTTP/1.0 200 OK\r\n\r\n", "", "", "200"},
        {"length agrees", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "", "hello", "200"},
        {"reason with spaces", "HTTP/1.0 200 All is well\r\n\r\nx", "", "x", "200"},
        {"not found", "HTTP/1.0 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing", "404 Not Found", "missing", "404"},
        {"nothing", "", "Nothing received", "", ""},
        {"no space", "HTTP/1.0", "First space not found", "", ""},
        {"one space", "HTTP/1.0 200\r\n\r\nabc", "Second space not found", "", ""},
        {"spaces below the first line", "HTTP/1.0 200\r\nX: a b\r\n\r\n", "No two spaces in first line found", "", ""},
        {"no line end", "HTTP/1.0 200 OK", "No two spaces in first line found", "", ""},
        {"header never ends", "HTTP/1.0 200 OK\r\nServer: x\r\n", "Body not found", "", ""},
        {"body cut short", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly this",
         "Connection closed before end of body", "", "200"},
        {"huge length", "HTTP/1.0 200 OK\r\ncontent-length: 99999999999999999999999999\r\n\r\nabc",
         "Connection closed before end of body", "", "200"},
        {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nabc", "Bad Content-Length", "", "200"},
        {"garbled length", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\nabc", "Bad Content-Length", "", "200"},
        {"bytes past the declared end", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "", "abc", "200"},
        // Framing of a body sent in chunks would be taken for the body's bytes.
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "Chunked reply", "", "200"},
        {"chunked, any case", "HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, CHUNKED\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "Chunked reply", "", "200"},
        {"chunked error page", "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
         "404 Not Found", "1\r\nx\r\n0\r\n\r\n", "404"},
    };
    for (const auto& c : cases) {
        // A server of its own for each case, as the reply is fixed when the server is built.
        LoopbackServer server(LoopbackServer::Reply(c.reply));
        CHttpRequest request;
        request.Request(server.url("/t"), kAgent);
        EXPECT_EQ(request.GetResponse().GetError(), c.error) << c.name;
        EXPECT_EQ(request.IsOk(), c.error.empty()) << c.name;
        EXPECT_EQ(request.GetBodyLength(), static_cast<int>(c.body.size())) << c.name;
        // No body is a null pointer, also for a success with an empty body, so callers must look
        // at the length or the pointer before reading. The branch also keeps std::string from
        // being built from null.
        if (c.body.empty())
            EXPECT_EQ(request.GetBody(), nullptr) << c.name;
        else
            EXPECT_EQ(std::string(request.GetBody(), request.GetBodyLength()), c.body) << c.name;
        EXPECT_EQ(request.GetResponse().GetStatusCode(), c.statusCode) << c.name;
        // Counts what came off the socket, not what was kept: the case with bytes past the
        // declared end receives 44 bytes (17 + 19 + 2 + 6) and keeps a body of 3.
        EXPECT_EQ(request.GetBytesReceived(), static_cast<int>(c.reply.size())) << c.name;
    }
}

// What failed: the peer's answer, or the way to it; and the replies an HTTP/1.0 client cannot
// follow, told apart so that the user can be told why.
TEST_F(HttpRequestTest, FailuresTellAnAnswerFromTheWayToThePeer)
{
    // The https flag must be found whatever the case of the header name and of the scheme and with
    // extra blanks before the value, while a redirect to plain http leaves it unset. A chunked
    // reply counts as answered although the request fails.
    struct Case {
        const char* name;
        std::string reply;
        bool answered;
        bool https;
        bool chunked;
    } const cases[] = {
        {"moved to https", "HTTP/1.1 301 Moved Permanently\r\nLocation: https://tiles.example.org/1/2/3.png\r\n\r\n",
         true, true, false},
        {"found at https", "HTTP/1.1 302 Found\r\nlocation:  HTTPS://tiles.example.org/x\r\n\r\n", true, true, false},
        {"moved to http", "HTTP/1.1 301 Moved Permanently\r\nLocation: http://other.example.org/x\r\n\r\n", true,
         false, false},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true, false, true},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", true, false, false},
        {"nothing", "", false, false, false},
    };
    for (const Case& c : cases) {
        LoopbackServer server(LoopbackServer::Reply(c.reply));
        CHttpRequest request;
        request.Request(server.url("/t"), kAgent);
        // None of these replies is a success, the 200 sent in chunks included, so the flags are
        // the means of telling them apart.
        EXPECT_FALSE(request.IsOk()) << c.name;
        EXPECT_EQ(request.GetResponse().IsAnswered(), c.answered) << c.name;
        EXPECT_EQ(request.GetResponse().IsRedirectToHttps(), c.https) << c.name;
        EXPECT_EQ(request.GetResponse().IsChunked(), c.chunked) << c.name;
        EXPECT_FALSE(request.GetResponse().IsProxyFailure()) << c.name;
    }
    const int closed = FreeLoopbackPort();
    CHttpRequest refused;
    refused.Request("http://127.0.0.1:" + std::to_string(closed) + "/", kAgent);
    // A refused connection without a proxy sets neither flag: nobody answered, and there was no
    // proxy to blame.
    EXPECT_FALSE(refused.GetResponse().IsAnswered());
    EXPECT_FALSE(refused.GetResponse().IsProxyFailure());

    // Through a proxy that is down, or that refuses the login: the proxy failed, not the server.
    SetHttpProxy(L"127.0.0.1:" + std::to_wstring(closed));
    SetHttpUseProxy(true);
    CHttpRequest proxyDown;
    proxyDown.Request("http://example.org/", kAgent);
    EXPECT_TRUE(proxyDown.GetResponse().IsProxyFailure());
    LoopbackServer proxy(LoopbackServer::Reply("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"));
    SetHttpProxy(L"u:p@127.0.0.1:" + std::to_wstring(proxy.port()));
    CHttpRequest login;
    login.Request("http://example.org/", kAgent);
    // With status 407 both flags hold at once: an answer did arrive, and it was the proxy that
    // refused.
    EXPECT_TRUE(login.GetResponse().IsAnswered());
    EXPECT_TRUE(login.GetResponse().IsProxyFailure());
    EXPECT_FALSE(login.GetResponse().IsGatewayFailure());
    // A server error through the proxy may be the proxy's own word that the server cannot be
    // reached; a client error is the server's.
    for (const char* status : {"500 Unable to connect", "502 Bad Gateway", "503 Service Unavailable", "504 Gateway Timeout",
                               "404 Not Found"}) {
        LoopbackServer gateway(LoopbackServer::Reply(std::string("HTTP/1.0 ") + status + "\r\n\r\n"));
        SetHttpProxy(L"127.0.0.1:" + std::to_wstring(gateway.port()));
        CHttpRequest request;
        request.Request("http://example.org/", kAgent);
        EXPECT_FALSE(request.GetResponse().IsProxyFailure()) << status;
        // The first digit decides: the four statuses from 500 to 504 count as a gateway failure,
        // 404 does not. None of them is a proxy failure, as the proxy may be passing on the
        // server's answer.
        EXPECT_EQ(request.GetResponse().IsGatewayFailure(), status[0] == '5') << status;
    }
    // The last gateway setting stays stored, but with the switch off the 502 below comes straight
    // from the server and must not be read as a gateway's.
    SetHttpUseProxy(false);
    LoopbackServer direct(LoopbackServer::Reply("HTTP/1.0 502 Bad Gateway\r\n\r\n"));
    CHttpRequest server;
    server.Request(direct.url("/"), kAgent);
    EXPECT_FALSE(server.GetResponse().IsGatewayFailure()); // the server's own
}

// A time-out before the connection stands is the way failing (a tunnel drops the packets);
// one after it a peer that keeps silent. Through a proxy the first is the proxy's failure.
TEST_F(HttpRequestTest, ATimeOutTellsAWayThatDropsFromAPeerThatKeepsSilent)
{
    BlackHole hole;
    // Without a port that leaves connects unanswered the time-out before the connection cannot be
    // produced, so the test is skipped rather than failed.
    if (!hole.Holds())
        GTEST_SKIP() << "this kernel answers connects to a full queue";
    CHttpRequest dropped;
    // The three limits, in milliseconds, are for the connection, for a silence while receiving,
    // and for the reply as a whole. They are set on the response object before Request starts the
    // exchange.
    dropped.GetResponse().SetTimeouts(300, 300, 1000);
    dropped.Request("http://127.0.0.1:" + std::to_string(hole.port()) + "/", kAgent);
    EXPECT_TRUE(dropped.GetResponse().IsTimedOut()) << dropped.GetResponse().GetError();
    EXPECT_FALSE(dropped.GetResponse().IsConnected());
    EXPECT_FALSE(dropped.GetResponse().IsProxyFailure());

    // Takes the connection and then sends nothing, so the connect succeeds and the wait for a
    // reply is what runs out. The same server serves below as a silent proxy.
    LoopbackServer silent([](LoopbackServer& server, int fd) { server.HoldUntilClosed(fd); });
    CHttpRequest quiet;
    quiet.GetResponse().SetTimeouts(300, 300, 1000);
    quiet.Request(silent.url("/"), kAgent);
    EXPECT_TRUE(quiet.GetResponse().IsTimedOut()) << quiet.GetResponse().GetError();
    // IsTimedOut is true in both cases; IsConnected is what separates a dropped way from a silent
    // peer.
    EXPECT_TRUE(quiet.GetResponse().IsConnected());

    SetHttpProxy(L"127.0.0.1:" + std::to_wstring(hole.port()));
    SetHttpUseProxy(true);
    CHttpRequest viaDropped;
    viaDropped.GetResponse().SetTimeouts(300, 300, 1000);
    viaDropped.Request("http://example.org/", kAgent);
    EXPECT_TRUE(viaDropped.GetResponse().IsTimedOut());
    EXPECT_TRUE(viaDropped.GetResponse().IsProxyFailure());
    // A proxy that takes the request and keeps silent may be waiting for a silent server.
    SetHttpProxy(L"127.0.0.1:" + std::to_wstring(silent.port()));
    CHttpRequest viaSilent;
    viaSilent.GetResponse().SetTimeouts(300, 300, 1000);
    viaSilent.Request("http://example.org/", kAgent);
    EXPECT_TRUE(viaSilent.GetResponse().IsTimedOut());
    // Once the proxy is connected, the silence cannot be pinned on it, so the flag stays off,
    // unlike in the case before, where the proxy itself could not be reached.
    EXPECT_FALSE(viaSilent.GetResponse().IsProxyFailure());
    SetHttpUseProxy(false);
}

// Tiles of today pass the 100 KB of older clients: a large body arrives whole, binary bytes and
// all; one that fills the buffer without its declared end is a failure, never a cut body.
TEST_F(HttpRequestTest, LargeRepliesArriveWholeOrFailAtTheLimit)
{
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats. That puts zero
    // bytes and line ends in the body, so code that treats it as text, or stops at a zero, is
    // caught.
    const auto binary = [](size_t n) {
        std::string body(n, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i * 7);
        return body;
    };
    const size_t limit = CHttpResponse::kMaxReply;
    // The limit covers header and body together. A reply that fills the buffer exactly is good
    // when its declared length shows it complete; without a length, a full buffer cannot be told
    // from a cut reply.
    struct Case {
        const char* name;
        size_t bodySize;
        bool declare; // a Content-Length of the whole body
        bool ok;
    } const cases[] = {
        {"a 512-pixel tile", 600000, true, true},
        {"large, no length given", 600000, false, true},
        {"exactly filling the buffer", limit - 64, true, true},
        {"past the limit", limit + 5000, true, false},
        {"past the limit, no length given", limit + 5000, false, false},
    };
    for (const Case& c : cases) {
        const std::string body = binary(c.bodySize);
        std::string header = "HTTP/1.0 200 OK\r\n";
        if (c.declare)
            header += "Content-Length: " + std::to_string(c.bodySize) + "\r\n";
        header += "\r\n";
        // Pads the header so that header and body together come to the limit exactly. The filler
        // goes in before the final blank line: with a length of seven digits the header is 44
        // bytes, and 18 X plus a line end bring it to 64. A status line or length line grown past
        // 62 bytes would make the count wrap round.
        if (c.bodySize == limit - 64)
            header.insert(header.size() - 2, std::string(64 - header.size() - 2, 'X') + "\r\n"); // 64 in all
        // The handler reads header and body by reference; they are declared before the server and
        // so are destroyed after it.
        LoopbackServer server([&](LoopbackServer&, int fd) { LoopbackServer::SendAll(fd, header + body); });
        CHttpRequest request;
        request.Request(server.url("/big"), kAgent);
        EXPECT_EQ(request.IsOk(), c.ok) << c.name << ": " << request.GetResponse().GetError();
        if (c.ok) {
            ASSERT_EQ(request.GetBodyLength(), static_cast<int>(c.bodySize)) << c.name;
            // Compared inside EXPECT_TRUE, so that a mismatch prints the name of the case and not
            // 600000 or more bytes of binary data.
            EXPECT_TRUE(std::string(request.GetBody(), request.GetBodyLength()) == body) << c.name;
        } else {
            EXPECT_EQ(request.GetResponse().GetError(), "Reply too long") << c.name;
            EXPECT_EQ(request.GetBody(), nullptr) << c.name;
            // Reading stops at the limit exactly, although the server has at least 5000 bytes more
            // to send.
            EXPECT_EQ(request.GetBytesReceived(), CHttpResponse::kMaxReply) << c.name;
        }
    }
}

// A server that leaves the connection open after the declared body is not waited for.
TEST_F(HttpRequestTest, ADeclaredBodyEndsTheReplyWithoutTheClose)
{
    LoopbackServer server([](LoopbackServer& s, int fd) {
        LoopbackServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
        s.HoldUntilClosed(fd);
    });
    CHttpRequest request;
    // The silence limit of 5 seconds lies well above the 2 seconds allowed below, so a client that
    // waited for the close would fail the timing check.
    request.GetResponse().SetTimeouts(2000, 5000, 10000);
    const auto start = std::chrono::steady_clock::now();
    request.Request(server.url("/"), kAgent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(request.IsOk()) << request.GetResponse().GetError();
    EXPECT_EQ(std::string(request.GetBody(), request.GetBodyLength()), "hello");
}

// The same with the reply sent a byte at a time: the end of the header is found though it
// arrives in parts.
TEST_F(HttpRequestTest, ADeclaredBodySentInBytesEndsTheReplyWithoutTheClose)
{
    LoopbackServer server([](LoopbackServer& s, int fd) {
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
        for (char c : reply) {
            // A failed send means that the client is gone, so there is nobody left to hold the
            // connection for.
            if (!LoopbackServer::SendAll(fd, std::string(1, c)))
                return;
            // The reply has 43 bytes, so sending takes at least 215 ms, far below the 3 seconds
            // allowed. The pauses make it likely that the four bytes ending the header arrive in
            // separate reads.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        s.HoldUntilClosed(fd);
    });
    CHttpRequest request;
    request.GetResponse().SetTimeouts(2000, 5000, 10000);
    const auto start = std::chrono::steady_clock::now();
    request.Request(server.url("/"), kAgent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ASSERT_TRUE(request.IsOk()) << request.GetResponse().GetError();
    EXPECT_EQ(std::string(request.GetBody(), request.GetBodyLength()), "hello");
}

TEST_F(HttpRequestTest, EndlessHeaderEndsAtTheLimit)
{
    LoopbackServer server([](LoopbackServer& s, int fd) {
        if (!LoopbackServer::SendAll(fd, "HTTP/1.0 200 OK\r\n"))
            return;
        const std::string line = "X-Padding: " + std::string(1000, 'a') + "\r\n";
        // Each line is 1013 bytes and no blank line ever follows. The loop ends when the client
        // closes and a send fails, or when the server is being shut down.
        while (!s.stopping() && LoopbackServer::SendAll(fd, line)) {
        }
    });
    CHttpRequest request;
    request.Request(server.url("/"), kAgent);
    // The buffer is full here too, but the missing end of the header is reported before the size,
    // unlike for a large body, which gives \"Reply too long\".
    EXPECT_EQ(request.GetResponse().GetError(), "Body not found");
    EXPECT_EQ(request.GetBytesReceived(), CHttpResponse::kMaxReply);
    EXPECT_EQ(request.GetBody(), nullptr);
}

TEST_F(HttpRequestTest, ResetMidBodyIsAReceiveError)
{
    LoopbackServer server([](LoopbackServer&, int fd) {
        LoopbackServer::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\npart of a ti");
        linger l = {1, 0}; // close with a reset instead of an orderly end
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        // Keeps the connection open for a moment so that the partial body can reach the client; a
        // close with a linger time of zero drops whatever is still unsent.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    CHttpRequest request;
    request.Request(server.url("/"), kAgent);
    // The reply declares no length, so after an orderly close \"part of a ti\" would pass as a
    // whole body. The reset is the one sign that it was cut, and must not be taken for the end.
    EXPECT_EQ(request.GetResponse().GetError(), "Error receiving");
    EXPECT_FALSE(request.GetResponse().IsTimedOut()); // the peer went away: no slowness
    EXPECT_EQ(request.GetBody(), nullptr);
}

TEST_F(HttpRequestTest, SilentServerTimesOut)
{
    LoopbackServer server([](LoopbackServer& s, int fd) { s.HoldUntilClosed(fd); });
    std::wstring wide;
    CHttpRequest request(&wide);
    // The 300 ms for silence should end the wait; the 3 seconds allowed below lie under the
    // whole-reply limit of 5 seconds, so the test fails if that one did it.
    request.GetResponse().SetTimeouts(2000, 300, 5000);
    const auto start = std::chrono::steady_clock::now();
    request.Request(server.url("/"), kAgent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(request.GetResponse().GetError(), "Error receiving");
    EXPECT_EQ(wide, L"Error receiving (110)");
    EXPECT_TRUE(request.GetResponse().IsTimedOut());
    // The next exchange on this thread starts afresh: a refusal that follows is no time-out,
    // although the last error number of the thread still says one.
    LoopbackServer refusing(LoopbackServer::Reply("HTTP/1.0 404 Not Found\r\n\r\n"));
    // The same object is used again, so the time-out flag of the first exchange has to be cleared
    // as well.
    request.Request(refusing.url("/"), kAgent);
    EXPECT_EQ(request.GetResponse().GetError(), "404 Not Found");
    EXPECT_FALSE(request.GetResponse().IsTimedOut());
}

TEST_F(HttpRequestTest, DrippingServerMeetsTheWholeReplyLimit)
{
    LoopbackServer server([](LoopbackServer& s, int fd) {
        LoopbackServer::SendAll(fd, "HTTP/1.0 200 OK\r\n");
        while (!s.stopping() && LoopbackServer::SendAll(fd, "X"))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    CHttpRequest request;
    // A byte every 50 ms never lets the silence limit of 500 ms run out, so the 600 ms for the
    // whole reply must end it. Without that limit a slow sender could hold the client for as long
    // as it liked.
    request.GetResponse().SetTimeouts(2000, 500, 600);
    const auto start = std::chrono::steady_clock::now();
    request.Request(server.url("/"), kAgent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(request.GetResponse().GetError(), "Error receiving");
    EXPECT_TRUE(request.GetResponse().IsTimedOut());
}

TEST_F(HttpRequestTest, StopFlagEndsTheWaitWithinASecond)
{
    LoopbackServer server([](LoopbackServer& s, int fd) { s.HoldUntilClosed(fd); });
    // The response object is given a pointer to this flag, so the flag is declared before the
    // request and outlives it.
    std::atomic<bool> stop{false};
    std::wstring wide;
    CHttpRequest request(&wide);
    request.GetResponse().SetStopFlag(&stop);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    request.Request(server.url("/"), kAgent);
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the checks, since destroying a thread that is still joinable ends the program,
    // and the thread refers to the local flag.
    stopper.join();
    // The flag is set at 200 ms and must be seen within a second, which makes 1200 ms and leaves
    // 300 ms to spare.
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    EXPECT_EQ(request.GetResponse().GetError(), "Error receiving");
    // A stop has its own error number, different from the 110 of a time-out, so a cancelled
    // request can be told from a slow server.
    EXPECT_EQ(wide, L"Error receiving (125)");
    EXPECT_FALSE(request.GetResponse().IsTimedOut()); // stopped, not slow
}

// A resolver that does not answer (a dead name server) holds neither the exit nor the worker
// past its limit: the stop flag is seen within a second, and the wait ends at the connect
// time-out.
TEST_F(HttpRequestTest, ASlowNameLookupEndsAtTheStopOrTheTimeOut)
{
    // Shared, not a plain local: the request returns while the lookup may still be sleeping, so
    // the resolver holds its own reference and can read the flag safely after the caller has gone
    // on.
    auto release = std::make_shared<std::atomic<bool>>(false);
    platform::net::SetResolveFunction([release](const char* host, const char* service, const addrinfo* hints,
                                                addrinfo** result) {
        // Blocks for up to 10 seconds (200 rounds of 50 ms), far longer than the 1500 ms allowed
        // to a request, but still comes to an end if the flag is never set.
        for (int i = 0; i < 200 && !*release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ::getaddrinfo(host, service, hints, result);
    });
    struct Case {
        const char* name;
        bool stop;
        int connectMs;
        int errorNumber;
    } const cases[] = {
        {"stopped", true, 30000, 125},
        {"timed out", false, 600, 110},
    };
    for (const Case& c : cases) {
        std::atomic<bool> stop{false};
        std::wstring wide;
        CHttpRequest request(&wide);
        request.GetResponse().SetStopFlag(&stop);
        // In the \"stopped\" case the 30 seconds for connecting are out of reach, so only the flag
        // can end the wait in time; in the other case 600 ms end it. The later limits are too long
        // to matter in either.
        request.GetResponse().SetTimeouts(c.connectMs, 30000, 60000);
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // In the \"timed out\" case this stores false again, so the thread changes nothing
            // there.
            stop = c.stop;
        });
        const auto start = std::chrono::steady_clock::now();
        // Even a numeric address goes through the replaced resolver, so no real name lookup is
        // needed, and the request never gets as far as connecting.
        request.Request("http://127.0.0.1:9/tile.png", kAgent);
        const auto took = std::chrono::steady_clock::now() - start;
        stopper.join();
        EXPECT_LT(took, std::chrono::milliseconds(1500)) << c.name;
        EXPECT_EQ(request.GetResponse().GetError(), "Cannot resolve name") << c.name;
        EXPECT_EQ(wide, L"Cannot resolve name (" + std::to_wstring(c.errorNumber) + L")") << c.name;
        EXPECT_EQ(request.GetResponse().IsTimedOut(), c.errorNumber == 110) << c.name;
    }
    *release = true;
    // An empty function brings the default back. This has to be done here, as TearDown resets the
    // proxy values and not the resolver.
    platform::net::SetResolveFunction({});
    // The system's resolver again.
    LoopbackServer server(LoopbackServer::Reply("HTTP/1.0 200 OK\r\n\r\nabc"));
    CHttpRequest request;
    request.Request(server.url("/"), kAgent);
    EXPECT_TRUE(request.IsOk()) << request.GetResponse().GetError();
}

// The first exchange leaves an error, a status of 404, a 2-byte body and 23 bytes received. The
// second fails while its URL is being read, before any exchange, so the empty values show that
// Request clears the old results at its start and not just when a new reply arrives.
TEST_F(HttpRequestTest, RequestObjectIsReusable)
{
    LoopbackServer server(LoopbackServer::Reply("HTTP/1.0 404 Gone\r\n\r\nno"));
    CHttpRequest request;
    request.Request(server.url("/"), kAgent);
    EXPECT_EQ(request.GetResponse().GetError(), "404 Gone");
    request.Request("http://nowhere", kAgent);
    EXPECT_EQ(request.GetResponse().GetError(), "Cannot find /");
    EXPECT_EQ(request.GetBodyLength(), 0);
    EXPECT_EQ(request.GetBytesReceived(), 0);
    EXPECT_TRUE(request.GetResponse().GetStatusCode().empty());
}

} // namespace
