// The online worker inside the running application, against a loopback server of the test's
// own: the order of the requests, the back-off after failures, the connection manager's
// statuses, the traffic agreement, the failed search, the permission setting and the stop.
// The worker's one-second steps are counted by the test instead of waited for, except where
// the stop itself is what is tested.
#include "app/MapApp.h"

#include "foundation/AppVersion.h"
#include "foundation/GlobalLock.h"
#include "foundation/RegBase.h"
#include "platform/connection/Connection.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/Window.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/app/AppTestSupport.h"
#include "tests/online/NetTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using app_test::PumpUntil;

namespace {

namespace conn = platform::connection;

struct Box {
    std::wstring text;
    std::wstring caption;
    unsigned type;
};

// One request as the server saw it, with the worker's step count at that moment.
struct Seen {
    std::string path;
    int steps;
};

// PumpUntil for a state that may come and go (the status text changes every round): true
// once the condition was seen to hold.
template <typename F>
bool SeenOnce(F condition, int ms = 20000)
{
    bool held = false;
    PumpUntil([&] { return held = held || condition(); }, ms);
    return held;
}

std::string PathOf(const std::string& request)
{
    const size_t begin = request.find(' ');
    const size_t end = request.find(' ', begin + 1);
    return begin == std::string::npos || end == std::string::npos ? std::string() : request.substr(begin + 1, end - begin - 1);
}

class InternetThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::EnsureGuiApplication();
        app_test::WriteView(48.1, 9.2, 1200);
        oldHandler_ = platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption,
                                                            unsigned type) {
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_.push_back({text, caption, type});
            return answer_.load();
        });
        // A dialog that opens (the search results) is noted and closed at once.
        platform::SetDialogDriver([this](platform::HWND dialog) { dialogs_.push_back(platform::GetWindowText(dialog)); });
    }
    void TearDown() override
    {
        platform::SetDialogDriver(nullptr);
        if (app_)
            app_->Exit();
        window_.reset();
        app_.reset();
        platform::SetMessageBoxHandler(oldHandler_);
        conn::SetConnectionBackend({});
        platform::RegShutdown();
    }

    // The settings of a previous run, then the program with its window.
    void Start(int allowInternet, bool countSteps = true)
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, CMapApp::kRegistryKey, &key),
                  platform::ERROR_SUCCESS);
        CRegScalar<int, 3> allow;
        allow.Init(key, L"AllowInternet", 0);
        allow.Set(allowInternet);
        CRegString host;
        host.Init(key, L"ServiceHost");
        host.Set(L"127.0.0.1:" + std::to_wstring(server_.port()));
        platform::RegCloseKey(key);

        app_ = std::make_unique<CMapApp>();
        if (countSteps)
            app_->SetInternetWaitStep([this] {
                ++steps_;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        window_ = std::make_unique<platform::window::CMainWindow>(L"Tolmo", *app_);
        ASSERT_TRUE(window_->Create());
        app_->GetGPSPort().Stop(); // no receiver here
    }

    // The server's answer to a path.
    std::string Answer(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (path.rfind("/LatestVersion.php?", 0) == 0)
            return failVersion_ ? "HTTP/1.0 500 Broken\r\n\r\n"
                                : "HTTP/1.0 200 OK\r\n\r\n" + (versionText_.empty() ? "Tolmo 9.0.0 is out" : versionText_);
        if (path.rfind("/namefinder/", 0) == 0)
            return failSearch_ ? "HTTP/1.0 404 Not Found\r\n\r\n"
                               : "HTTP/1.0 200 OK\r\n\r\n<?xml version=\"1.0\"?><searchresults>"
                                 "<named name=\"K\xC3\xB6ln\" lat=\"50.94\" lon=\"6.96\"/></searchresults>";
        if (path.rfind("/GetTraffic2.php?", 0) == 0)
            return "HTTP/1.0 200 OK\r\n\r\n3159000,159000,3159100,159000,50\n";
        return "HTTP/1.0 200 OK\r\n\r\n";
    }

    std::vector<Seen> seen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::vector<Box> boxes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return boxes_;
    }
    bool WaitForRequests(size_t count, int ms = 20000)
    {
        return PumpUntil([&] { return seen().size() >= count; }, ms);
    }

    TempHome home_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::vector<Box> boxes_;
    std::vector<std::wstring> dialogs_; // captions, on the user-interface thread
    std::atomic<int> answer_{platform::IDOK};
    std::atomic<int> steps_{0};
    bool failVersion_ = false;
    std::string versionText_;
    bool failSearch_ = false;
    LoopbackServer server_{[this](LoopbackServer& server, int fd) {
        const std::string path = PathOf(server.requests().back());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({path, steps_.load()});
        }
        LoopbackServer::SendAll(fd, Answer(path));
    }};
    platform::MessageBoxHandler oldHandler_;
    std::unique_ptr<CMapApp> app_;
    std::unique_ptr<platform::window::CMainWindow> window_;
};

} // namespace

TEST_F(InternetThreadTest, OneRequestPerRoundInOrderOfPrecedence)
{
    Start(1);
    const std::string searchPath = "/namefinder/search.xml?find=K%C3%B6ln";
    {
        // All at once, so that one round sees them together.
        CGlobalLock lock;
        app_->SetSearchUrl(server_.url(searchPath));
        app_->RequestVersionCheck();
        app_->GetTeamGPS().SetUserName(L"ann");
        app_->GetTeamGPS().SetChannel(L"c");
        app_->GetTeamGPS().RequestUpdate();
        app_->GetTrafficNodes().RequestRefresh();
    }
    ASSERT_TRUE(WaitForRequests(4));
    const std::vector<Seen> requests = seen();
    EXPECT_EQ(requests[0].path, "/LatestVersion.php?version=" + GetAppVersion().Format());
    EXPECT_EQ(requests[1].path, searchPath);
    EXPECT_EQ(requests[2].path.rfind("/TeamGPS.php?name=ann&channel=c&lat=", 0), 0u) << requests[2].path;
    // The position went out once; without a new fix it is not sent again, and the lower
    // kinds of request get their rounds.
    EXPECT_EQ(requests[3].path.rfind("/GetTraffic2.php?lat=", 0), 0u) << requests[3].path;
    const int steps = steps_;
    ASSERT_TRUE(PumpUntil([&] { return steps_ > steps + 20; }));
    EXPECT_EQ(seen().size(), 4u);
    EXPECT_NE(server_.requests()[0].find("User-Agent: " + GetAppVersion().FormatUserAgent() + "\r\n"), std::string::npos);

    // The search results are in, and the version text waits for the timer (which shows it).
    EXPECT_TRUE(PumpUntil([&] { return app_->GetSearchResults().GetPointCount() == 1; }));
    {
        CGlobalLock lock;
        const CWaypoints::CPoint& place = app_->GetSearchResults().GetPoints().front();
        EXPECT_EQ(place.m_Name, L"K\u00F6ln");
        EXPECT_NEAR(place.m_dLat, 50.94, 1e-9);
        EXPECT_NEAR(place.m_dLon, 6.96, 1e-9);
    }
    EXPECT_EQ(app_->GetSearchUrl(), "");
    // Their arrival opens the results list.
    EXPECT_TRUE(PumpUntil([&] { return std::count(dialogs_.begin(), dialogs_.end(), L"Search results") == 1; }));
    EXPECT_TRUE(SeenOnce([&] {
        for (const Box& b : boxes())
            if (b.text == L"Tolmo 9.0.0 is out")
                return true;
        return app_->GetPendingMessage() == L"Tolmo 9.0.0 is out";
    }));
    EXPECT_TRUE(SeenOnce([&] { return app_->GetInternetStatus() == L"Ok"; }));

    // Every byte is counted.
    EXPECT_GT(app_->GetDataInMonitor().GetValue(), 0u);
    EXPECT_GT(app_->GetDataOutMonitor().GetValue(), 0u);
    EXPECT_EQ(app_->GetDataTotalMonitor().GetValue(),
              app_->GetDataInMonitor().GetValue() + app_->GetDataOutMonitor().GetValue());
}

TEST_F(InternetThreadTest, FailuresDoubleTheWaitUpToAMinuteAndASuccessResetsIt)
{
    failVersion_ = true;
    Start(1);
    app_->RequestVersionCheck();
    ASSERT_TRUE(WaitForRequests(9, 60000));
    std::vector<Seen> requests = seen();
    const int expected[] = {1, 2, 4, 8, 16, 32, 60, 60};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(requests[i + 1].steps - requests[i].steps, expected[i]) << i;
    EXPECT_TRUE(SeenOnce([&] { return app_->GetInternetStatus() == L"Error"; }));

    // A success: the check is done, the wait back to one second.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failVersion_ = false;
    }
    ASSERT_TRUE(SeenOnce([&] { return app_->GetInternetStatus() == L"Ok"; }, 60000));
    const size_t done = seen().size();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failVersion_ = true;
    }
    app_->RequestVersionCheck();
    ASSERT_TRUE(WaitForRequests(done + 2));
    requests = seen();
    EXPECT_EQ(requests[done + 1].steps - requests[done].steps, 1);
}

// A kind that keeps failing waits by itself: another kind's first try goes at once, and the
// user asking again ends the pause.
TEST_F(InternetThreadTest, AFailingKindDelaysNoOtherAndANewRequestEndsItsPause)
{
    failVersion_ = true;
    Start(1);
    app_->RequestVersionCheck();
    ASSERT_TRUE(WaitForRequests(6, 60000)); // now in a pause of 32 seconds
    const int before = steps_;
    app_->SetSearchUrl(server_.url("/namefinder/search.xml?find=x"));
    ASSERT_TRUE(WaitForRequests(7));
    std::vector<Seen> requests = seen();
    EXPECT_EQ(requests[6].path.rfind("/namefinder/", 0), 0u) << requests[6].path;
    EXPECT_LE(requests[6].steps - before, 1);
    const int asked = steps_;
    app_->RequestVersionCheck();
    ASSERT_TRUE(WaitForRequests(8));
    requests = seen();
    EXPECT_EQ(requests[7].path.rfind("/LatestVersion.php?", 0), 0u) << requests[7].path;
    EXPECT_LE(requests[7].steps - asked, 1);
}

TEST_F(InternetThreadTest, ConnectionManagerStatusesAreWaitedForOrRetried)
{
    std::mutex logMutex;
    std::vector<std::string> log;
    std::atomic<int> establishCalls{0};
    std::atomic<int> statusCalls{0};
    auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(what + "@" + std::to_string(steps_.load()));
    };
    conn::SetConnectionBackend({
        [&](const conn::ConnectionInfo& info, conn::ConnectionHandle* handle) {
            EXPECT_EQ(info.size, 64u);
            EXPECT_EQ(info.params, conn::kParamDestination);
            EXPECT_EQ(info.priority, conn::kPriorityUserInteractive);
            EXPECT_EQ(info.destination, conn::kInternetDestination);
            const int n = ++establishCalls;
            note("establish");
            if (n == 1)
                return false; // the first set-up fails
            *handle = static_cast<conn::ConnectionHandle>(100 + n);
            return true;
        },
        [&](conn::ConnectionHandle handle, uint32_t* status) {
            const int n = ++statusCalls;
            note("status" + std::to_string(handle));
            // Waiting three times, then connected, then failed.
            *status = n <= 3 ? conn::kStatusWaitingForResource : n == 4 ? conn::kStatusConnected
                      : n == 5 ? conn::kStatusConnectionFailed : conn::kStatusConnected;
            return true;
        },
        [&](conn::ConnectionHandle handle, uint32_t) {
            note("release" + std::to_string(handle));
            return true;
        },
    });
    Start(1);
    {
        // The position goes out once; the traffic refresh takes the next round.
        CGlobalLock lock;
        app_->GetTeamGPS().RequestUpdate();
        app_->GetTrafficNodes().RequestRefresh();
    }
    ASSERT_TRUE(WaitForRequests(2, 60000));
    std::vector<std::string> events;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        events = log;
    }
    // Step counts relative to the first event.
    const int base = std::stoi(events[0].substr(events[0].find('@') + 1));
    std::vector<std::string> relative;
    for (const std::string& e : events) {
        const size_t at = e.find('@');
        relative.push_back(e.substr(0, at) + "@" + std::to_string(std::stoi(e.substr(at + 1)) - base));
    }
    const std::vector<std::string> expected = {
        "establish@0",    // fails: "Error" for up to a minute
        "establish@60",   // "Connecting", a second
        "status102@61",   // waiting: no request, no release
        "status102@62", "status102@63",
        "status102@64",   // connected: the request, and at once the next round
        "status102@64",   // failed: released, a minute, a new connection
        "release102@64", "establish@124",
    };
    ASSERT_GE(relative.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(relative.begin(), relative.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(seen()[0].steps - base, 64);
    app_->Exit(); // before the backend's state goes
}

TEST_F(InternetThreadTest, RefusingTheTrafficAgreementStopsTheRefreshUntilAskedAgain)
{
    answer_ = platform::IDCANCEL;
    Start(1);
    app_->GetTrafficNodes().RequestRefresh();
    ASSERT_TRUE(PumpUntil([&] { return !boxes().empty(); }));
    EXPECT_TRUE(PumpUntil([&] { return !app_->GetTrafficNodes().IsRefreshWanted(); }));
    const Box box = boxes()[0];
    EXPECT_EQ(box.caption, L"Traffic information");
    EXPECT_EQ(box.text.rfind(L"By accepting this you agree to the following: Tolmo is allowed", 0), 0u);
    EXPECT_EQ(box.type, platform::MB_ICONWARNING | platform::MB_OKCANCEL);
    const int steps = steps_;
    ASSERT_TRUE(PumpUntil([&] { return steps_ > steps + 5; }));
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(boxes().size(), 1u);

    // Asked again, the box comes again; accepted, the refresh goes out and is drawn.
    answer_ = platform::IDOK;
    app_->GetTrafficNodes().RequestRefresh();
    ASSERT_TRUE(WaitForRequests(1));
    EXPECT_EQ(seen()[0].path.rfind("/GetTraffic2.php?lat=", 0), 0u);
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(PumpUntil([&] { return app_->GetTrafficNodes().GetSegments().size() == 1; }));
    CRegScalar<bool, 3> agreement;
    agreement.Init(app_->GetRegistryKey(), L"TrafficAgreement", false);
    EXPECT_TRUE(agreement.Get());
    // Agreed once, never asked again.
    app_->GetTrafficNodes().RequestRefresh();
    ASSERT_TRUE(WaitForRequests(2));
    EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(InternetThreadTest, AFailedSearchIsReportedAndDropped)
{
    failSearch_ = true;
    Start(1);
    app_->SetSearchUrl(server_.url("/namefinder/search.xml?find=nowhere"));
    ASSERT_TRUE(PumpUntil([&] { return !boxes().empty(); }));
    const Box box = boxes()[0];
    EXPECT_EQ(box.text, L"Search failed");
    EXPECT_EQ(box.caption, L"Search");
    EXPECT_EQ(box.type, platform::MB_ICONERROR | platform::MB_OK);
    EXPECT_EQ(app_->GetSearchUrl(), "");
    const int steps = steps_;
    ASSERT_TRUE(PumpUntil([&] { return steps_ > steps + 5; }));
    EXPECT_EQ(seen().size(), 1u); // not tried again
    EXPECT_EQ(app_->GetSearchResults().GetPointCount(), 0);
}

// With "Allow internet connection" at "Never" a search cannot go out: that is said at once,
// and "Searching ..." leaves the map, instead of a search that waits for ever.
TEST_F(InternetThreadTest, ASearchThatMayNotGoOutIsSaidAndDropped)
{
    Start(0);
    app_->SetSearchUrl(server_.url("/namefinder/search.xml?find=K%C3%B6ln"));
    ASSERT_TRUE(PumpUntil([&] { return !boxes().empty(); }));
    const Box box = boxes()[0];
    EXPECT_NE(box.text.find(L"not allowed"), std::wstring::npos) << box.text;
    EXPECT_EQ(box.caption, L"Search");
    EXPECT_EQ(app_->GetSearchUrl(), "");
    EXPECT_TRUE(seen().empty());
}

// A version text of megabytes (an error page, a wrong host) is shown as a screenful at most.
TEST_F(InternetThreadTest, AHugeVersionTextIsShownAsAScreenful)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        versionText_ = std::string(3 << 20, 'x');
        for (int i = 0; i < 1000; ++i)
            versionText_[size_t(i) * 50] = '\n';
    }
    Start(1);
    app_->RequestVersionCheck();
    std::wstring shown;
    ASSERT_TRUE(PumpUntil([&] {
        for (const Box& b : boxes())
            if (b.text.find(L"xxxx") != std::wstring::npos)
                shown = b.text;
        if (shown.empty())
            shown = app_->GetPendingMessage();
        return !shown.empty();
    }));
    EXPECT_LE(shown.size(), 1100u);
    EXPECT_LE(std::count(shown.begin(), shown.end(), L'\n'), 21);
}

TEST_F(InternetThreadTest, NothingGoesOutUnlessInternetUseIsAllowed)
{
    std::atomic<int> establishCalls{0};
    conn::SetConnectionBackend({
        [&](const conn::ConnectionInfo&, conn::ConnectionHandle* handle) {
            ++establishCalls;
            *handle = 1;
            return true;
        },
        [](conn::ConnectionHandle, uint32_t* status) {
            *status = conn::kStatusConnected;
            return true;
        },
        [](conn::ConnectionHandle, uint32_t) { return true; },
    });
    Start(0); // "Never"
    app_->RequestVersionCheck();
    ASSERT_TRUE(PumpUntil([&] { return steps_ > 10; }));
    EXPECT_FALSE(app_->IsInternetAllowed());
    EXPECT_EQ(establishCalls, 0);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(app_->GetInternetStatus(), L"Idle");
    app_->Exit(); // before the backend's state goes
}

TEST_F(InternetThreadTest, HomeNetworkOnlyAndAlwaysAllowAsLongAsNoRoaming)
{
    for (int allow : {2, 3}) {
        Start(allow);
        EXPECT_TRUE(app_->IsInternetAllowed()) << allow; // never roaming here
        app_->RequestVersionCheck();
        EXPECT_TRUE(WaitForRequests(seen().size() + 1)) << allow;
        app_->Exit();
        window_.reset();
        app_.reset();
    }
}

TEST_F(InternetThreadTest, StoppingEndsTheWorkerWithinASecondDuringALongWait)
{
    conn::SetConnectionBackend({
        [](const conn::ConnectionInfo&, conn::ConnectionHandle*) { return false; }, // a minute's wait
        [](conn::ConnectionHandle, uint32_t* status) {
            *status = conn::kStatusConnectionFailed;
            return true;
        },
        [](conn::ConnectionHandle, uint32_t) { return true; },
    });
    Start(1, false); // real one-second steps
    app_->RequestVersionCheck();
    ASSERT_TRUE(SeenOnce([&] { return app_->GetInternetStatus() == L"Error"; }));
    const auto begin = std::chrono::steady_clock::now();
    app_->StopThreads();
    const auto took = std::chrono::steady_clock::now() - begin;
    // Well within the five seconds the program allows a worker.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
}
