// Single instance: the first start listens, a second process hands over its paths (made
// absolute) and ends, and the channel lives in a folder closed to other users.
#include "platform/instance/SingleInstance.h"

#include "platform/Paths.h"
#include "platform/gdi/GuiApplication.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform::instance;

namespace {

template <typename F>
bool PumpUntil(F done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Points XDG_RUNTIME_DIR at a private folder of this test.
class RuntimeDir {
public:
    RuntimeDir()
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) { had_ = true; old_ = old; }
        ::chmod(dir_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    ~RuntimeDir()
    {
        if (had_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    bool had_ = false;
    std::string old_;
};

// Runs this test program again as a second start of `name` with the given paths; returns
// its exit code: 10 handed over, 11 first, 12 failed.
int RunSecondStart(const std::string& name, const QStringList& paths, const std::string& cwd)
{
    QProcess child;
    QStringList args{"--gtest_filter=SingleInstance.ChildSecondStart"};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLMO_INSTANCE_CHILD", QString::fromStdString(name));
    env.insert("TOLMO_INSTANCE_PATHS", paths.join('\n'));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QString::fromStdString(cwd));
    child.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()), args);
    if (!child.waitForStarted(5000))
        return -1;
    // Pump while waiting: the first instance answers from this thread's event loop.
    PumpUntil([&] { return child.state() == QProcess::NotRunning; }, 20000);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
}

} // namespace

// The second start, run in a process of its own by the tests below.
TEST(SingleInstance, ChildSecondStart)
{
    const char* name = std::getenv("TOLMO_INSTANCE_CHILD");
    if (!name)
        GTEST_SKIP() << "run by the other single-instance tests";
    platform::gdi::EnsureGuiApplication();
    std::vector<std::wstring> paths;
    const QString list = QString::fromUtf8(std::getenv("TOLMO_INSTANCE_PATHS"));
    for (const QString& p : list.split('\n', Qt::SkipEmptyParts))
        paths.push_back(p.toStdWString());
    CSingleInstance instance(platform::FromUtf8(name));
    switch (instance.ActivatePreviousInstance(paths)) {
    case Result::Activated: std::_Exit(10);
    case Result::First: std::_Exit(11);
    case Result::Failed: std::_Exit(12);
    }
}

TEST(SingleInstance, SecondProcessHandsItsPathsToTheFirstAndEnds)
{
    platform::gdi::EnsureGuiApplication();
    RuntimeDir runtime;
    TempDir work;
    CSingleInstance first(L"TolmoTest");
    ASSERT_EQ(first.ActivatePreviousInstance({}), Result::First);
    std::vector<std::vector<std::wstring>> received;
    first.SetReceiver([&](const std::vector<std::wstring>& paths) { received.push_back(paths); });

    EXPECT_EQ(RunSecondStart("TolmoTest", {"demo-town.img", "/abs/Ä track.plt"}, work.path().string()), 10);
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
    ASSERT_EQ(received[0].size(), 2u);
    EXPECT_EQ(received[0][0], (work.path() / "demo-town.img").wstring());
    EXPECT_EQ(received[0][1], L"/abs/Ä track.plt");

    // A start without paths still reaches the first (which then comes to the front).
    EXPECT_EQ(RunSecondStart("TolmoTest", {}, work.path().string()), 10);
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received[1].empty());

    struct stat st {};
    ASSERT_EQ(::stat(ChannelFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(SingleInstance, ListsBeforeTheReceiverWaitAndGarbageIsRefused)
{
    platform::gdi::EnsureGuiApplication();
    RuntimeDir runtime;
    CSingleInstance first(L"TolmoQueue");
    ASSERT_EQ(first.ActivatePreviousInstance({}), Result::First);

    // A client that sends something else is dropped without effect.
    const std::string socketPath = ChannelFolder() + "/TolmoQueue.socket";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char junk[] = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_GT(::write(fd, junk, sizeof junk - 1), 0);

    EXPECT_EQ(RunSecondStart("TolmoQueue", {"/a.wpt"}, "/"), 10);
    PumpUntil([] { return false; }, 100);
    ::close(fd);
    std::vector<std::vector<std::wstring>> received;
    first.SetReceiver([&](const std::vector<std::wstring>& paths) { received.push_back(paths); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::wstring>{L"/a.wpt"}));
}

TEST(SingleInstance, StaleSocketOfACrashedInstanceIsReplaced)
{
    platform::gdi::EnsureGuiApplication();
    RuntimeDir runtime;
    // A socket file with nobody listening, as a killed instance leaves it.
    const std::string socketPath = ChannelFolder() + "/TolmoStale.socket";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    CSingleInstance first(L"TolmoStale");
    EXPECT_EQ(first.ActivatePreviousInstance({}), Result::First);
}

TEST(SingleInstance, PrivateFolderWhenTheRuntimeFolderIsOpen)
{
    TempDir open;
    ::chmod(open.path().c_str(), 0755);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", open.path().c_str(), 1);
    const std::string folder = ChannelFolder();
    if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder, open.path().string());
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
