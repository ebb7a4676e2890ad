// The online worker and the raster painter of the running program, through several rounds,
// against a tile server of the test's own on loopback that misbehaves as real ones do: a tile
// that is missing (404), one that answers a few bytes, a reply cut short, a chunked reply, an
// error page sent with status 200, and one that fails once and then comes. No receiver is
// attached and no key is pressed: only the worker's own redraws move the download on.
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"
#include "foundation/RegBase.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/Window.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/net/Socket.h"
#include "raster/GMPainter.h"
#include "tests/app/AppTestSupport.h"
#include "tests/online/NetTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <algorithm>
#include <climits>
#include <set>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using app_test::PumpUntil;

namespace {

std::string PathOf(const std::string& request)
{
    const size_t begin = request.find(' ');
    const size_t end = request.find(' ', begin + 1);
    return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                   : request.substr(begin + 1, end - begin - 1);
}

// Keys of the test server's source near the view, none of them cached yet.
std::vector<TileKey> LoopTiles(int count)
{
    std::vector<TileKey> keys;
    for (int i = 0; i < count; ++i)
        keys.emplace_back(uint8_t(6), uint8_t(8), 3000 + i, 1000);
    return keys;
}

// What the server does with a tile, given to the tiles in the order they are first asked for:
// the first (the one nearest the middle of the screen) is missing, and so on.
// Silent, CutJpeg and Broken are only given by a script of roles.
enum Role { Missing, Tiny, Cut, Chunked, ErrorPage, FailsOnce, Good, Silent, CutJpeg, Broken };
const char* const kRoleNames[] = {"404",  "50 bytes", "cut",    "chunked",        "HTML page",
                                  "fails once", "good", "silent", "JPEG cut, no length", "500"};

class TileDownloadWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        png_ = ReadFileText(fs::path(TOLMO_TEST_DATA) / "raster" / "red.png");
        ASSERT_GT(png_.size(), 100u);
        jpeg_ = ReadFileText(fs::path(TOLMO_TEST_DATA) / "raster" / "green.jpg");
        ASSERT_GT(jpeg_.size(), 300u);
        // ZoomOne 12 drawn at 80 %: a dozen tiles or more on the screen, whose edges lie off
        // the tiles' edges.
        app_test::WriteView(0.05, 0.07, 101376);
        app_test::WriteOption(L"LargeFonts", false);
        platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned) {
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_.push_back(caption + L": " + text);
            return platform::IDOK;
        });
        platform::SetDialogDriver([](platform::HWND) {});
    }
    void TearDown() override
    {
        app_test::CloseApp(app_, window_);
        platform::net::SetResolveFunction({});
    }

    // The map shown: the user-defined source served by the test's server (map type 8), or
    // any other; with a slow source, a second user-defined source (map type 9) is served by
    // a server that takes the connection and never answers.
    void Start(int mapType = 8, bool slowSource = false)
    {
        tiles_ = dir_.path() / "tiles";
        fs::create_directories(tiles_ / "loop");
        std::ofstream(tiles_ / "loop" / "mapcfg.ini", std::ios::binary)
            << "[Tiled MAP]\r\nURL="
            << (tilePort_ ? "http://127.0.0.1:" + std::to_string(tilePort_) : server_.url("")) << "/%ZOOM_00/%X/%Y.png"
            << "\r\nFilename=%Y.png\r\nSubpath=%ZOOM_00/%X\r\n";
        if (slowSource) {
            fs::create_directories(tiles_ / "slow");
            std::ofstream(tiles_ / "slow" / "mapcfg.ini", std::ios::binary)
                << "[Tiled MAP]\r\nURL=" << silent_.url("/%ZOOM_00/%X/%Y.png")
                << "\r\nFilename=%Y.png\r\nSubpath=%ZOOM_00/%X\r\n";
        }
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key),
                  platform::ERROR_SUCCESS);
        CRegScalar<int, 3> allow, type;
        allow.Init(key, L"AllowInternet", 0);
        allow.Set(1);
        type.Init(key, L"GMapType", 0);
        type.Set(mapType);
        CRegString host, folder;
        host.Init(key, L"ServiceHost");
        host.Set(L"127.0.0.1:" + std::to_wstring(servicePort_ ? servicePort_ : server_.port()));
        folder.Init(key, L"RasterMapFolder");
        folder.Set(platform::FromUtf8(tiles_.string()));
        if (!proxy_.empty()) {
            CRegString proxy;
            proxy.Init(key, L"Proxy");
            proxy.Set(proxy_);
        }
        platform::RegCloseKey(key);
        app_test::WriteOption(L"DownloadGoogleMaps", true);
        app_test::WriteOption(L"TrafficAgreement", true);

        app_ = std::make_unique<CMapApp>();
        // The worker's one-second steps are counted, and pass in a few milliseconds: enough
        // for the screen to repaint within a step or two, as it does within a second.
        app_->SetInternetWaitStep([this] {
            ++waited_;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        // The pauses after failures run on the worker's time: a second per step.
        app_->GetRasterPainter().SetClock([this] { return uint32_t(waited_.load()) * 1000u; });
        if (beforeWindow_)
            beforeWindow_(*app_);
        window_ = std::make_unique<platform::window::CMainWindow>(L"Tolmo", *app_);
        ASSERT_TRUE(window_->Create());
        app_->GetGPSPort().Stop(); // no receiver
        window_->Show();
        ASSERT_TRUE(PumpUntil([&] { return app_->GetPaintCount() > 0; }));
    }

    // The reply for a tile path; the role is given when the tile is first asked for.
    std::string Answer(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (path.rfind("/GetTraffic2.php?", 0) == 0)
            return "HTTP/1.0 200 OK\r\n\r\n3159000,159000,3159100,159000,50\n";
        if (path.rfind("/TeamGPS.php?", 0) == 0 || path.rfind("/TrafficLeg3.php?", 0) == 0)
            return "HTTP/1.0 200 OK\r\n\r\n";
        if (path == "/GoogleMaps.txt")
            return versionListReply_;
        if (!roles_.count(path)) {
            if (!script_.empty()) {
                roles_[path] = script_.front();
                if (script_.size() > 1)
                    script_.erase(script_.begin());
            } else {
                roles_[path] = next_ < Good ? Role(next_++) : Good;
            }
        }
        const int times = ++asked_[path];
        const std::string whole = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  std::to_string(png_.size()) + "\r\n\r\n" + png_;
        switch (roles_[path]) {
        case Missing: return "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>no such tile</html>";
        case Tiny: return "HTTP/1.0 200 OK\r\n\r\n" + png_.substr(0, 50);
        case Cut:
            return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(png_.size()) + "\r\n\r\n" +
                   png_.substr(0, png_.size() / 2);
        case Chunked: {
            std::ostringstream hex;
            hex << std::hex << png_.size();
            return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex.str() + "\r\n" + png_ + "\r\n0\r\n\r\n";
        }
        case ErrorPage:
            return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<!DOCTYPE html><html><head><title>Over "
                   "quota</title></head><body>This tile server only serves registered users. Please come back "
                   "tomorrow.</body></html>";
        case FailsOnce: return times == 1 ? "HTTP/1.0 503 Busy\r\n\r\n" : whole;
        case Silent: return std::string(); // the connection is held, nothing is said
        case Broken: return "HTTP/1.0 500 Internal Server Error\r\n\r\n"; // a tile it cannot render
        case CutJpeg:
            // No length: the close ends the body, and only the picture can tell it is cut.
            return "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + jpeg_.substr(0, jpeg_.size() * 2 / 3);
        case Good:
        default: return whole;
        }
    }

    void CheckFailingVersionList(const std::string& reply);

    fs::path CacheFile(const std::string& path) const { return tiles_ / "loop" / path.substr(1); }

    std::map<std::string, int> Asked()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }
    std::map<std::string, Role> Roles()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return roles_;
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    // True once a fresh paint wants no tile: every tile of the screen is there or left alone.
    bool ScreenSettled()
    {
        if (!app_test::Repaint(*app_, 2000))
            return false;
        TileKey key;
        return !app_->GetRasterPainter().GetWantedTile(key) && app_->GetRasterPainter().GetQueueSize() == 0;
    }

    // Whether every tile of the screen (of the test server's source) is in the cache, and
    // their count.
    bool ScreenStored(size_t* count = nullptr)
    {
        CGMPainter& raster = app_->GetRasterPainter();
        TileKeySet missing;
        int cached = 0;
        raster.CountTiles(raster.GetViewRect(), raster.GetPaintedZoomOne(), 8, false, &missing, &cached, nullptr);
        if (count)
            *count = size_t(cached);
        return raster.GetPaintedZoomOne() > 0 && missing.empty() && cached > 0;
    }

    // After the way to the tile server failed for a while (nothing counted against a tile), the
    // server answers again from upAt on (the worker's steps): every tile of the screen arrives,
    // each asked for once, within seconds (the longest pause after an unreachable server, ten
    // seconds, and a few rounds), not the minute or more a user would take for broken.
    void ExpectScreenArrivesSoon(int upAt)
    {
        size_t count = 0;
        EXPECT_TRUE(PumpUntil([&] { return ScreenStored(&count); }, 30000)) << count << " tiles";
        EXPECT_GE(count, 9u);
        // Steps of the worker, which a slow paint (a loaded machine) stretches: still far
        // below a minute's pause.
        EXPECT_LE(waited_ - upAt, 30);
        for (const auto& [path, times] : Asked())
            EXPECT_EQ(times, 1) << path;
    }
    // Waits until the worker has waited that many steps, its screen's tile still wanted and
    // not left alone.
    void AwaitStepsStillWanted(int steps)
    {
        ASSERT_TRUE(PumpUntil([&] { return waited_ >= steps; }, 30000));
        TileKey wanted;
        ASSERT_TRUE(app_->GetRasterPainter().GetWantedTile(wanted));
        EXPECT_FALSE(app_->GetRasterPainter().IsParked(wanted));
    }
    // tinyproxy on the port, checking the login ("user password") when one is given; false
    // when it did not come up.
    bool StartProxy(std::unique_ptr<ChildProcess>& proxy, int port, const std::string& login = {})
    {
        const fs::path conf = dir_.path() / "tinyproxy.conf";
        std::ofstream(conf) << "Port " << port
                            << "\nListen 127.0.0.1\nTimeout 20\nMaxClients 4\nAllow 127.0.0.1\nLogLevel Info\n"
                            << (login.empty() ? "" : "BasicAuth " + login + "\n");
        proxy = std::make_unique<ChildProcess>(std::vector<std::string>{"tinyproxy", "-d", "-c", conf.string()},
                                               (dir_.path() / "tinyproxy.log").string());
        return proxy->started() && WaitForPort(port, 10000);
    }

    // A proxy that works (no login), and the program set to use it; false when it did not
    // come up.
    bool UseWorkingProxy(std::unique_ptr<ChildProcess>& proxy)
    {
        const int port = FreeLoopbackPort();
        proxy_ = L"127.0.0.1:" + std::to_wstring(port);
        app_test::WriteOption(L"EnableProxy", true);
        return StartProxy(proxy, port);
    }

    // The tile server's behaviour, for server_ and for one that comes up later.
    void Serve(LoopbackServer& server, int fd)
    {
        const std::string path = PathOf(server.requests().back());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(path);
            waitedAt_[path] = waited_;
        }
        const std::string reply = Answer(path);
        if (reply.empty())
            server.HoldUntilClosed(fd);
        else
            LoopbackServer::SendAll(fd, reply);
    }

    TempHome home_;
    TempDir dir_;
    fs::path tiles_;
    std::string png_;
    std::string jpeg_;
    std::vector<Role> script_; // roles in the order of first requests; the last one repeats
    int servicePort_ = 0;      // the program's service: the test server unless set
    std::wstring proxy_;       // the setting "Proxy" ("Use proxy server" is set by the test)
    int tilePort_ = 0;         // the tile source's port: the test server's unless set
    std::mutex mutex_;
    std::map<std::string, Role> roles_;
    std::map<std::string, int> asked_;
    std::vector<std::string> seen_;
    // The worker's one-second waits so far, and their count when each path was last asked for.
    std::atomic<int> waited_{0};
    std::map<std::string, int> waitedAt_;
    std::vector<std::wstring> boxes_;
    int next_ = 0;
    std::string versionListReply_ = "HTTP/1.0 500 Internal Server Error\r\n\r\n";
    std::function<void(CMapApp&)> beforeWindow_;
    std::atomic<int> silentRequests_{0};
    std::vector<int> silentAt_; // the worker's waits so far at each of them
    static constexpr const char* kSilent = "(silent server)";
    // Takes each connection and answers nothing until the worker gives up on it. Its requests
    // are seen among the others.
    LoopbackServer silent_{[this](LoopbackServer& server, int fd) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(kSilent);
            silentAt_.push_back(waited_);
        }
        ++silentRequests_;
        server.HoldUntilClosed(fd);
    }};
    LoopbackServer server_{[this](LoopbackServer& server, int fd) { Serve(server, fd); }};
    std::unique_ptr<CMapApp> app_;
    std::unique_ptr<platform::window::CMainWindow> window_;
};

} // namespace

TEST_F(TileDownloadWorkerTest, TheScreenFillsAroundTilesThatNeverCome)
{
    Start();
    {
        // Sharing and a traffic refresh at the same time: neither holds the tiles up.
        CGlobalLock lock;
        app_->GetTeamGPS().SetUserName(L"ann");
        app_->GetTeamGPS().SetChannel(L"c");
        app_->GetTeamGPS().RequestUpdate();
        app_->GetTrafficNodes().RequestRefresh();
    }

    // Nothing but the worker's own redraws moves the download on: the test paints nothing
    // itself until the server has gone quiet for a while.
    const auto quiet = [&] {
        const size_t before = Seen().size();
        PumpUntil([] { return false; }, 1500);
        return Seen().size() == before && Roles().size() > size_t(Good);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline)
        done = quiet();
    ASSERT_TRUE(done) << Seen().size() << " requests";
    // A fresh paint wants nothing: every tile of the screen has come or was left alone.
    EXPECT_TRUE(ScreenSettled());
    // Left alone: no more requests for the tiles that failed, however often the screen paints.
    const auto asked = Asked();
    for (int i = 0; i < 5; ++i)
        ScreenSettled();
    EXPECT_EQ(Asked(), asked);

    const auto roles = Roles();
    EXPECT_GE(roles.size(), 9u); // the screen holds at least three by three tiles
    // The tiles that fail do not hold the good ones up: the worker, pacing itself, had waited
    // about 40 seconds when the last good tile came (two minutes leave room for repaints on a
    // busy machine). A back-off growing over all failures alike had it wait ten minutes, the
    // screen half empty meanwhile.
    int lastGood = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [path, role] : roles)
            if (role >= FailsOnce)
                lastGood = std::max(lastGood, waitedAt_.at(path));
    }
    EXPECT_LT(lastGood, 120) << "seconds waited";
    for (const auto& [path, role] : roles) {
        const fs::path file = CacheFile(path);
        if (role < FailsOnce) {
            EXPECT_EQ(asked.at(path), CGMPainter::kMaxTileFailures) << kRoleNames[role];
            EXPECT_FALSE(fs::exists(file)) << kRoleNames[role];
        } else {
            EXPECT_EQ(asked.at(path), role == FailsOnce ? 2 : 1) << path;
            EXPECT_EQ(ReadFileText(file), png_) << path;
        }
    }
    // Nothing but whole tiles in the cache: no error page, no half tile, no chunk framing, no
    // temporary file left behind.
    for (const auto& entry : fs::recursive_directory_iterator(tiles_ / "loop")) {
        if (!entry.is_regular_file() || entry.path().filename() == "mapcfg.ini")
            continue;
        EXPECT_EQ(ReadFileText(entry.path()), png_) << entry.path();
    }
    // The tiles of the view that are not in the cache are exactly those that never came.
    CGMPainter& raster = app_->GetRasterPainter();
    TileKeySet missing;
    int cached = 0;
    raster.CountTiles(raster.GetViewRect(), raster.GetPaintedZoomOne(), 8, false, &missing, &cached, nullptr);
    EXPECT_EQ(missing.size(), size_t(FailsOnce));
    EXPECT_EQ(cached, int(roles.size()) - FailsOnce);
    for (const TileKey& key : missing)
        EXPECT_TRUE(raster.IsParked(key)) << int(key.x) << "," << int(key.y);

    // The position went out once (no fix came after "Update now"), the traffic refresh too,
    // and its segment is there to be drawn.
    int team = 0, traffic = 0;
    for (const std::string& path : Seen()) {
        team += path.rfind("/TeamGPS.php?", 0) == 0;
        traffic += path.rfind("/GetTraffic2.php?", 0) == 0;
    }
    EXPECT_EQ(team, 1);
    EXPECT_EQ(traffic, 1);
    EXPECT_EQ(app_->GetTrafficNodes().GetSegments().size(), 1u);
    // The chunked reply, which an HTTP/1.0 client cannot take, was said once with its reason.
    EXPECT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return !boxes_.empty();
    }, 5000));
    PumpUntil([] { return false; }, 300);
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find(L"chunked"), std::wstring::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find(L"127.0.0.1:" + std::to_wstring(server_.port())), std::wstring::npos) << boxes_[0];
}

// Sharing with fixes arriving all the time: the position goes out at most once per pause, and
// the rounds between bring the tiles and the traffic refresh.
TEST_F(TileDownloadWorkerTest, SharingWithFixesComingLeavesRoundsForTilesAndTraffic)
{
    Start();
    {
        CGlobalLock lock;
        app_->GetTeamGPS().RequestUpdate();
        app_->GetTrafficNodes().RequestRefresh();
    }
    std::atomic<bool> stop{false};
    std::thread fixes([&] {
        for (uint32_t tick = 1; !stop; ++tick) {
            app_->GetTeamGPS().SetPosition(GeoPoint(int(tick), int(tick)), tick);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto begin = std::chrono::steady_clock::now();
    const bool traffic = PumpUntil([&] { return app_->GetTrafficNodes().GetSegments().size() == 1; }, 20000);
    const bool tiles = PumpUntil([&] { return Roles().size() >= Good + 3u; }, 20000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    stop = true;
    fixes.join();
    EXPECT_TRUE(traffic);
    EXPECT_TRUE(tiles);
    int team = 0;
    for (const std::string& path : Seen())
        team += path.rfind("/TeamGPS.php?", 0) == 0;
    EXPECT_GE(team, 1);
    EXPECT_LE(team, 1 + int(seconds * 1000 / CTeamGPS::kUpdateInterval) + 1) << seconds << " s";
}

// A program service that answers the version list with an error page or a text that is no
// list is not asked before every Google tile: it is left alone for a growing pause, the
// Google tiles go out meanwhile with the built-in prefixes, and another source's queued tiles
// arrive.
void TileDownloadWorkerTest::CheckFailingVersionList(const std::string& reply)
{
    // The Google servers' names are not looked up for real: no test goes out to the
    // internet. Only the loopback address resolves.
    struct Lookups {
        std::mutex mutex;
        std::vector<std::string> names;
    };
    auto lookups = std::make_shared<Lookups>();
    platform::net::SetResolveFunction([lookups](const char* host, const char* service, const addrinfo* hints,
                                                addrinfo** result) {
        {
            std::lock_guard<std::mutex> lock(lookups->mutex);
            lookups->names.push_back(host);
        }
        return std::string(host) == "127.0.0.1" ? ::getaddrinfo(host, service, hints, result) : EAI_NONAME;
    });
    versionListReply_ = reply;
    next_ = Good;
    Start(3); // Google satellite on the screen
    const std::vector<TileKey> queued = LoopTiles(4);
    CGMFileHolder& store = app_->GetRasterPainter().GetFileHolder();
    store.AddToQueue(TileKeySet(queued.begin(), queued.end()));
    const auto allStored = [&] {
        for (const TileKey& key : queued)
            if (!store.IsTileCached(key))
                return false;
        return true;
    };
    EXPECT_TRUE(PumpUntil(allStored, 30000));
    // Many rounds: five minutes of the worker's time.
    EXPECT_TRUE(PumpUntil([&] { return waited_ >= 300; }, 30000)) << waited_;
    const int seconds = waited_;
    int lists = 0;
    for (const std::string& path : Seen())
        lists += path == "/GoogleMaps.txt";
    // Asked at the start and after pauses of 30, 60, 120 seconds...: a handful in five
    // minutes (one more for a round on its way), never before every tile.
    int expected = 1;
    for (int pause = 30, at = 30; at <= seconds; pause *= 2, at += pause)
        ++expected;
    EXPECT_GE(lists, 1);
    EXPECT_LE(lists, expected + 1) << seconds << " s";
    EXPECT_FALSE(app_->GetRasterPainter().IsMapVersionListReceived());
    // Meanwhile the Google tiles were tried with the built-in servers.
    {
        std::lock_guard<std::mutex> lock(lookups->mutex);
        EXPECT_TRUE(std::any_of(lookups->names.begin(), lookups->names.end(),
                                [](const std::string& name) { return name.rfind("khm", 0) == 0; }));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(TileDownloadWorkerTest, AVersionListAnsweredWithAnErrorIsAskedForRarely)
{
    CheckFailingVersionList("HTTP/1.0 500 Internal Server Error\r\nContent-Type: text/html\r\n\r\n<html>down</html>");
}

TEST_F(TileDownloadWorkerTest, AVersionListAnsweredWithGarbageIsAskedForRarely)
{
    CheckFailingVersionList(
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>[\"http://a\"] moved</body></html>");
}

// A tile server that takes every connection and never answers: a few different tiles time
// out, then its source rests, while the traffic refresh and another source's tiles are served;
// after the pause it is tried again.
TEST_F(TileDownloadWorkerTest, ATileServerThatNeverAnswersLeavesTheNextRoundsToOthers)
{
    next_ = Good;
    // Long enough for the test to ask for the others while the first try waits.
    beforeWindow_ = [](CMapApp& app) { app.SetInternetTimeouts(2000, 1000, 2000); };
    Start(9, true); // the silent server's map on the screen
    ASSERT_TRUE(PumpUntil([&] { return silentRequests_ >= 1; }, 20000));
    app_->GetTrafficNodes().RequestRefresh();
    const std::vector<TileKey> queued = LoopTiles(3);
    CGMFileHolder& store = app_->GetRasterPainter().GetFileHolder();
    store.AddToQueue(TileKeySet(queued.begin(), queued.end()));
    const auto served = [&] {
        for (const TileKey& key : queued)
            if (!store.IsTileCached(key))
                return false;
        return app_->GetTrafficNodes().GetSegments().size() == 1;
    };
    ASSERT_TRUE(PumpUntil(served, 30000));
    EXPECT_EQ(silentRequests_, CGMPainter::kTimeoutsBeforePause);
    EXPECT_TRUE(app_->GetRasterPainter().IsSourcePaused(9));
    TileKey wanted;
    EXPECT_TRUE(app_->GetRasterPainter().GetWantedTile(wanted)); // still wanted: it waits
    EXPECT_EQ(wanted.type, 9);
    EXPECT_FALSE(app_->GetRasterPainter().IsParked(wanted)); // silence is no failure of a tile

    // After the pause it is tried again.
    ASSERT_TRUE(PumpUntil([&] { return silentRequests_ > CGMPainter::kTimeoutsBeforePause; }, 30000));
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_GT(silentAt_.size(), size_t(CGMPainter::kTimeoutsBeforePause));
    EXPECT_GE(silentAt_[CGMPainter::kTimeoutsBeforePause] - silentAt_[CGMPainter::kTimeoutsBeforePause - 1],
              int(CGMPainter::kFirstRetryPauseMs / 1000));
}

// The stop is seen within a second while the worker waits for a server that does not answer,
// with the program's own time-outs of half a minute.
TEST_F(TileDownloadWorkerTest, AStopIsSeenWithinASecondWhileATileServerKeepsSilent)
{
    Start(9, true);
    ASSERT_TRUE(PumpUntil([&] { return silentRequests_ >= 1; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto begin = std::chrono::steady_clock::now();
    app_->StopThreads();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
    EXPECT_EQ(silentRequests_, 1);
}

// The program's service unreachable (a closed port) while a traffic refresh, a version check
// or "Update now" waits: each is tried again after pauses of its own, and the screen's tiles
// come meanwhile, as they would without it.
class ServiceDownTest : public TileDownloadWorkerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServiceDownTest, TheScreenFillsWhileTheServiceIsUnreachable)
{
    next_ = Good;
    servicePort_ = FreeLoopbackPort(); // nothing listens there
    const std::string kind = GetParam();
    beforeWindow_ = [kind](CMapApp& app) {
        if (kind == "traffic refresh") {
            app.GetTrafficNodes().RequestRefresh();
        } else if (kind == "version check") {
            app.RequestVersionCheck();
        } else {
            app.GetTeamGPS().SetUserName(L"ann");
            app.GetTeamGPS().SetChannel(L"c");
            app.GetTeamGPS().RequestUpdate();
        }
    };
    Start();
    size_t count = 0;
    EXPECT_TRUE(PumpUntil([&] { return ScreenStored(&count); }, 30000)) << count << " tiles";
    EXPECT_GE(count, 9u);
    // Within a few seconds of the worker's own time, not after the shared back-off had grown
    // to a minute a round.
    EXPECT_LT(waited_, 30);
    // The service is still asked (it may come back), but only after growing pauses.
    if (kind == "traffic refresh") {
        EXPECT_TRUE(app_->GetTrafficNodes().IsRefreshWanted());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServiceDownTest, ::testing::Values("traffic refresh", "version check", "update now"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

// A tile server that refuses connections for longer than a minute (down, or in a tunnel),
// then comes up: no tile was counted against, every tile of the screen arrives, each asked for
// once it answered.
TEST_F(TileDownloadWorkerTest, TilesComeOnceTheirServerIsUpAgain)
{
    next_ = Good;
    tilePort_ = FreeLoopbackPort();
    Start();
    AwaitStepsStillWanted(90);
    EXPECT_TRUE(app_->GetRasterPainter().IsSourcePaused(8) || !ScreenStored());
    const int upAt = waited_;
    LoopbackServer up([this](LoopbackServer& server, int fd) { Serve(server, fd); }, tilePort_);
    ExpectScreenArrivesSoon(upAt);
}

// The same where connections are not refused but dropped (a tunnel, a mobile link without a
// signal): a connect that times out is the way failing, not a silent tile. Taken for one, a
// few of them paused the source for half a minute, doubling to ten.
TEST_F(TileDownloadWorkerTest, TilesComeOnceConnectionsToTheirServerAreNoLongerDropped)
{
    auto hole = std::make_unique<BlackHole>();
    if (!hole->Holds())
        GTEST_SKIP() << "this kernel answers connects to a full queue";
    next_ = Good;
    tilePort_ = hole->port();
    beforeWindow_ = [](CMapApp& app) { app.SetInternetTimeouts(200, 1000, 2000); };
    Start();
    AwaitStepsStillWanted(60);
    hole.reset();
    const int upAt = waited_;
    LoopbackServer up([this](LoopbackServer& server, int fd) { Serve(server, fd); }, tilePort_);
    ExpectScreenArrivesSoon(upAt);
}

// Through a proxy that works, the tile server down, then up: the proxy's "500 Unable to
// connect" is no answer of the server about a tile. Counted as one, every tile of the screen
// was left alone before the server came back.
TEST_F(TileDownloadWorkerTest, TilesComeThroughAWorkingProxyOnceTheirServerIsUp)
{
    if (!ToolExists("tinyproxy"))
        GTEST_SKIP() << "tinyproxy is not installed";
    std::unique_ptr<ChildProcess> proxy;
    ASSERT_TRUE(UseWorkingProxy(proxy));
    next_ = Good;
    tilePort_ = FreeLoopbackPort();
    Start();
    AwaitStepsStillWanted(60);
    const int upAt = waited_;
    LoopbackServer up([this](LoopbackServer& server, int fd) { Serve(server, fd); }, tilePort_);
    ExpectScreenArrivesSoon(upAt);
}

// One tile of the screen's own source never answers: the others arrive before it is asked
// for again, and the source goes on.
TEST_F(TileDownloadWorkerTest, ASilentTileDoesNotHoldUpTheOthersOfItsSource)
{
    script_ = {Silent, Good};
    beforeWindow_ = [](CMapApp& app) { app.SetInternetTimeouts(2000, 800, 1500); };
    Start();
    size_t count = 0;
    ASSERT_TRUE(PumpUntil([&] {
        const auto asked = Asked();
        return ScreenStored(&count) || (asked.size() > 1 && std::any_of(asked.begin(), asked.end(), [](const auto& a) {
                   return a.second >= 2;
               }));
    }, 30000));
    const auto roles = Roles();
    std::string silent;
    for (const auto& [path, role] : roles)
        if (role == Silent)
            silent = path;
    ASSERT_FALSE(silent.empty());
    // Every other tile of the screen was asked for before the silent one's second try.
    ASSERT_TRUE(PumpUntil([&] { return Asked()[silent] >= 2; }, 30000));
    const std::vector<std::string> seen = Seen();
    const auto second = std::find(std::find(seen.begin(), seen.end(), silent) + 1, seen.end(), silent);
    ASSERT_NE(second, seen.end());
    const std::set<std::string> before(seen.begin(), second);
    EXPECT_GE(before.size(), 9u);
    for (const auto& [path, role] : Roles()) {
        if (role == Good) {
            EXPECT_TRUE(before.count(path)) << path;
        }
    }
}

// A JPEG cut short by a server that sends no length decodes, grey below the cut: it is no
// tile, and nothing of it is stored.
TEST_F(TileDownloadWorkerTest, AJpegCutWithoutALengthIsNotStored)
{
    script_ = {CutJpeg};
    Start();
    // Settled once every tile asked for has had its tries: between two tries of a tile the
    // screen may want nothing for a moment.
    const auto allTried = [&] {
        const auto asked = Asked();
        return asked.size() >= 9u && std::all_of(asked.begin(), asked.end(), [](const auto& a) {
                   return a.second >= CGMPainter::kMaxTileFailures;
               });
    };
    ASSERT_TRUE(PumpUntil([&] { return allTried() && ScreenSettled(); }, 60000));
    const auto asked = Asked();
    EXPECT_GE(asked.size(), 9u);
    for (const auto& [path, times] : asked)
        EXPECT_EQ(times, CGMPainter::kMaxTileFailures) << path;
    for (const auto& entry : fs::recursive_directory_iterator(tiles_ / "loop"))
        EXPECT_FALSE(entry.is_regular_file() && entry.path().filename() != "mapcfg.ini") << entry.path();
}

// A screen of good tiles fills back to back: the worker does not wait between them (a wait a
// tile was a second a tile).
TEST_F(TileDownloadWorkerTest, AGoodScreenFillsWithoutWaitsBetweenTiles)
{
    next_ = Good;
    Start();
    size_t count = 0;
    ASSERT_TRUE(PumpUntil([&] { return ScreenStored(&count); }, 30000)) << count;
    EXPECT_GE(count, 9u);
    int first = INT_MAX, last = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [path, at] : waitedAt_) {
            first = std::min(first, at);
            last = std::max(last, at);
        }
    }
    EXPECT_LE(last - first, 2) << count << " tiles";
}

// Through a proxy, a tile the server cannot render (500): taken, as the proxy's word, for a
// server that cannot be reached, it must not keep the other tiles of the screen waiting
// behind it, tried first after every pause.
TEST_F(TileDownloadWorkerTest, ATileTheServerFailsThroughAProxyDoesNotHoldUpTheOthers)
{
    if (!ToolExists("tinyproxy"))
        GTEST_SKIP() << "tinyproxy is not installed";
    std::unique_ptr<ChildProcess> proxy;
    ASSERT_TRUE(UseWorkingProxy(proxy));
    script_ = {Broken, Good};
    Start();
    const auto othersStored = [&] {
        size_t stored = 0;
        const auto roles = Roles();
        for (const auto& [path, role] : roles)
            stored += role == Good && fs::exists(CacheFile(path));
        return roles.size() >= 9 && stored + 1 == roles.size();
    };
    EXPECT_TRUE(PumpUntil(othersStored, 30000)) << Roles().size() << " tiles asked for";
    EXPECT_LT(waited_, 30); // the worker's steps, stretched by slow paints on a loaded machine
}

// The proxy down, then up: while it cannot be reached nothing counts against a tile and the
// tile server is not asked; once it passes requests on, every tile of the screen arrives.
TEST_F(TileDownloadWorkerTest, TilesComeThroughTheProxyOnceItIsUp)
{
    if (!ToolExists("tinyproxy"))
        GTEST_SKIP() << "tinyproxy is not installed";
    next_ = Good;
    const int port = FreeLoopbackPort();
    proxy_ = L"alice:s3cret@127.0.0.1:" + std::to_wstring(port);
    app_test::WriteOption(L"EnableProxy", true);
    Start();
    AwaitStepsStillWanted(90);
    EXPECT_TRUE(Seen().empty());
    std::unique_ptr<ChildProcess> proxy;
    ASSERT_TRUE(StartProxy(proxy, port, "alice s3cret"));
    ExpectScreenArrivesSoon(waited_);
}
