// The HTTP client against real peers started by the test on free ports: Python's HTTP server
// as a tile server, and tinyproxy as a proxy that wants Basic authorisation.
#include "online/HttpRequest.h"

#include "tests/online/NetTestSupport.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Checks the HTTP client against independent programs, whose header lines, error pages and
// refusals are not scripted by the test. The fixture fills a temporary folder, starts the Python
// server on it and waits for its port; the tests then send requests through CHttpRequest and
// compare bodies, error texts and byte counts with the data kept in memory. The proxy settings
// outlast a request object, so TearDown clears them. A test is skipped when a program it needs is
// not installed.
const char kAgent[] = "Tolmo 0.4.24";

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Python's HTTP server on a folder of the test.
class TileServer {
public:
    explicit TileServer(const TempDir& dir)
        : port_(FreeLoopbackPort()),
          process_({"python3", "-m", "http.server", std::to_string(port_), "--bind", "127.0.0.1", "--directory",
                    (dir / "www").string()},
                   (dir / "server.log").string())
    {
    }
    // A program that could not be started gives false at once; otherwise the port is tried for up
    // to ten seconds.
    bool Ready() { return process_.started() && WaitForPort(port_, 10000); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // Declared before process_, because members are initialised in this order and the command line
    // of process_ reads port_.
    int port_;
    ChildProcess process_;
};

class HttpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves server_ null. GoogleTest then leaves out the test body but still runs
        // TearDown.
        if (!ToolExists("python3"))
            GTEST_SKIP() << "python3 is not installed";
        std::filesystem::create_directories(dir_ / "www" / "level=8");
        // The pattern reaches its first zero byte at index 231 (231 * 31 + 7 = 7168 = 28 * 256),
        // so a body taken as a C string would end after 231 bytes instead of 5000.
        tile_.resize(5000);
        for (size_t i = 0; i < tile_.size(); ++i)
            tile_[i] = static_cast<char>(i * 31 + 7); // zero bytes included
        WriteFile(dir_ / "www" / "level=8" / "x=1&y=2.png", tile_);
        big_.assign(static_cast<size_t>(CHttpResponse::kMaxReply) + 100000, 'b');
        WriteFile(dir_ / "www" / "big.bin", big_);
        server_ = std::make_unique<TileServer>(dir_);
        ASSERT_TRUE(server_->Ready()) << ReadAll(dir_ / "server.log");
    }
    void TearDown() override
    {
        SetHttpProxy(L"");
        SetHttpUseProxy(false);
    }

    // Declared before server_ and so destroyed after it: the Python process is ended and waited
    // for while this object still stands.
    TempDir dir_;
    std::string tile_;
    std::string big_;
    std::unique_ptr<TileServer> server_;
};

TEST_F(HttpPeerTest, TileServerRepliesAreTaken)
{
    CHttpRequest tile;
    tile.Request(server_->url("/level=8/x=1&y=2.png"), kAgent);
    ASSERT_TRUE(tile.IsOk()) << tile.GetResponse().GetError();
    EXPECT_EQ(tile.GetResponse().GetVersion(), "HTTP/1.0");
    EXPECT_EQ(std::string(tile.GetBody(), tile.GetBodyLength()), tile_);

    CHttpRequest missing;
    missing.Request(server_->url("/level=8/none.png"), kAgent);
    EXPECT_FALSE(missing.IsOk());
    EXPECT_EQ(missing.GetResponse().GetError(), "404 File not found");
    EXPECT_GT(missing.GetBodyLength(), 0); // the error page is kept

    // Longer than the limit: a failure, not the first part of the file.
    CHttpRequest big;
    big.Request(server_->url("/big.bin"), kAgent);
    EXPECT_FALSE(big.IsOk());
    EXPECT_EQ(big.GetResponse().GetError(), "Reply too long");
    EXPECT_EQ(big.GetBytesReceived(), CHttpResponse::kMaxReply);
    EXPECT_EQ(big.GetBody(), nullptr);
}

TEST_F(HttpPeerTest, TinyproxyWithBasicAuthorisation)
{
    if (!ToolExists("tinyproxy"))
        GTEST_SKIP() << "tinyproxy is not installed";
    const int port = FreeLoopbackPort();
    const auto conf = dir_ / "tinyproxy.conf";
    WriteFile(conf, "Port " + std::to_string(port) +
                        "\nListen 127.0.0.1\nTimeout 20\nMaxClients 4\nAllow 127.0.0.1\n"
                        "BasicAuth alice s3cret\nLogLevel Info\n");
    ChildProcess proxy({"tinyproxy", "-d", "-c", conf.string()}, (dir_ / "tinyproxy.log").string());
    ASSERT_TRUE(proxy.started());
    ASSERT_TRUE(WaitForPort(port, 10000)) << ReadAll(dir_ / "tinyproxy.log");
    const std::wstring where = L"127.0.0.1:" + std::to_wstring(port);

    SetHttpUseProxy(true);
    SetHttpProxy(L"alice:s3cret@" + where);
    CHttpRequest tile;
    tile.Request(server_->url("/level=8/x=1&y=2.png"), kAgent);
    ASSERT_TRUE(tile.IsOk()) << tile.GetResponse().GetError();
    EXPECT_EQ(std::string(tile.GetBody(), tile.GetBodyLength()), tile_);

    // Without a login tinyproxy asks for one (407); a wrong one it refuses (401).
    const std::pair<std::wstring, std::string> refused[] = {{where, "407 "}, {L"alice:wrong@" + where, "401 "}};
    for (const auto& [setting, code] : refused) {
        SetHttpProxy(setting);
        std::wstring wide;
        CHttpRequest request(&wide);
        request.Request(server_->url("/level=8/x=1&y=2.png"), kAgent);
        EXPECT_FALSE(request.IsOk());
        EXPECT_EQ(request.GetResponse().GetError().substr(0, 4), code) << request.GetResponse().GetError();
        // The proxy said no, not the tile server: nothing against the tile.
        EXPECT_TRUE(request.GetResponse().IsProxyFailure()) << code;
        EXPECT_EQ(wide.find(L"s3cret"), std::wstring::npos);
        EXPECT_EQ(wide.find(L"wrong"), std::wstring::npos);
    }

    // A tile server that is down: tinyproxy says so itself ("500 Unable to connect"). The
    // proxy works; the server cannot be reached, which says nothing about the tile.
    SetHttpProxy(L"alice:s3cret@" + where);
    CHttpRequest down;
    down.Request("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/8/1/2.png", kAgent);
    EXPECT_FALSE(down.IsOk());
    EXPECT_EQ(down.GetResponse().GetStatusCode(), "500") << down.GetResponse().GetError();
    EXPECT_FALSE(down.GetResponse().IsProxyFailure());
    EXPECT_TRUE(down.GetResponse().IsGatewayFailure());

    // The option off: straight to the server, past the proxy.
    SetHttpProxy(where);
    SetHttpUseProxy(false);
    CHttpRequest direct;
    direct.Request(server_->url("/level=8/x=1&y=2.png"), kAgent);
    EXPECT_TRUE(direct.IsOk()) << direct.GetResponse().GetError();
}

} // namespace
