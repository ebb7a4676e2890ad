// The real program on the demo town: it paints its window (saved as a PNG in the build
// folder), a second start hands its path over and ends, the first opens it, and a
// termination signal ends the program in order. A second start does not wait for a busy
// first one, and a start without a private channel folder says why and fails.
#include "platform/Registry.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/instance/SingleInstance.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using app_test::PumpUntil;

namespace {

bool IsWater(QRgb c) { return qBlue(c) >= 200 && qRed(c) <= 80 && qGreen(c) <= 80; }
// The fill of a primary road in the day scheme: light orange.
bool IsPrimaryRoad(QRgb c) { return qRed(c) >= 220 && qGreen(c) >= 160 && qGreen(c) <= 230 && qBlue(c) <= 160; }

int CountInColumn(const QImage& image, int x, int y0, int y1, bool (*test)(QRgb))
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(AppExecutable, PaintsTheDemoTownAndOpensWhatASecondStartHandsOver)
{
    const fs::path map = app_test::DemoMap();
    if (map.empty() || !fs::exists(map))
        GTEST_SKIP() << "mkgmap could not build the demo map";
    platform::gdi::EnsureGuiApplication();
    TempHome home;
    app_test::RuntimeDir runtime;
    // The view of a previous run: over the lake "Silbersee", the main street below it.
    app_test::WriteView(48.1020, 9.183859, 1200);
    // Without the monitor strip the map's centre is the middle of the window above the soft keys.
    app_test::WriteOption(L"ShowMonitors", false);
    platform::RegShutdown();

    // The latest paint; the first one is kept beside it.
    const fs::path shot = app_test::FreshScreenshot("tolmo-demo-town.png");
    const QProcessEnvironment env = app_test::ScreenshotEnvironment(shot);
    const QString program = QString::fromStdString(TOLMO_BUILD_DIR "/app/tolmo");

    QProcess first;
    ASSERT_TRUE(app_test::StartAndAwaitPaint(first, env, map, shot)) << "not started, or no paint";

    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromStdString((shot.parent_path() / "tolmo-demo-town-start.png").string()));
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    // 30 units a pixel: the lake's open water 100 px above the centre, the main street 200 px below.
    EXPECT_GE(CountInColumn(image, cx, cy - 140, cy - 60, IsWater), 70);
    EXPECT_GE(CountInColumn(image, cx, cy + 150, cy + 230, IsPrimaryRoad), 2);

    // A second start with a track ending at the lake's north part: it hands the path over
    // and ends at once; the first loads the track and moves the view to its end.
    TempDir work;
    const fs::path track = work / "to-the-lake.plt";
    {
        std::ofstream out(track);
        out << "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
               "0,2,255,Lake,0,0,2,8421376\r\n2\r\n"
               "  48.104000,   9.179000,1,-777,45000.0000000,,\r\n"
               "  48.104000,   9.180000,0,-777,45000.0001000,,\r\n";
    }
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(QString::fromStdString(work.path().string()));
    second.start(program, {"to-the-lake.plt"}); // relative: made absolute before it is handed over
    ASSERT_TRUE(PumpUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    const bool moved = PumpUntil([&] {
        QImage now(QString::fromStdString(shot.string()));
        return !now.isNull() && CountInColumn(now, cx, cy + 150, cy + 230, IsPrimaryRoad) == 0 &&
               CountInColumn(now, cx, cy - 150, cy - 40, IsWater) >= 100;
    }, 20000);
    EXPECT_TRUE(moved) << "the first instance did not open the handed-over track";

    // A termination signal ends the program the orderly way.
    first.terminate();
    ASSERT_TRUE(PumpUntil([&] { return first.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// This process plays a first instance that is busy (it takes no events while the second
// start runs): the second start writes its paths and ends at once, and once the first looks
// again it takes them exactly once.
TEST(AppExecutable, ASecondStartWhileTheFirstIsBusyEndsAtOnceAndIsTakenOnce)
{
    platform::gdi::EnsureGuiApplication();
    TempHome home;
    app_test::RuntimeDir runtime;
    platform::instance::CSingleInstance first(L"RovazIvo");
    ASSERT_EQ(first.ActivatePreviousInstance({}), platform::instance::Result::First);
    std::vector<std::vector<std::wstring>> handed;
    first.SetReceiver([&](const std::vector<std::wstring>& paths) { handed.push_back(paths); });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    second.start(QString::fromStdString(TOLMO_BUILD_DIR "/app/tolmo"), {"/srv/tracks/morning run.plt"});
    // Waiting on the process alone: no event of this process is handled meanwhile.
    ASSERT_TRUE(second.waitForFinished(60000));
    const qint64 took = timer.elapsed();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Waiting for an answer that the busy instance cannot give took 5 s a round.
    EXPECT_LT(took, 4500);
    EXPECT_TRUE(handed.empty());

    PumpUntil([&] { return !handed.empty(); }, 5000);
    PumpUntil([] { return false; }, 1000); // a second hand-over would have come by now
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (std::vector<std::wstring>{L"/srv/tracks/morning run.plt"}));
}

// Without a private folder for the channel the program says why and ends with an error: a
// second instance must not run unseen over the same settings and track.
TEST(AppExecutable, AChannelThatCannotBeSetUpIsReportedAndEndsWithAnError)
{
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner; // needs root to be made
        const char* says;
    } cases[] = {
        {"a folder that others may enter", 0777, false, "open to other users"},
        {"a folder of another user", 0700, true, "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && ::geteuid() != 0) {
            std::printf("skipped: %s needs root\n", c.what);
            continue;
        }
        TempDir tmp;
        const fs::path folder = tmp / ("tolmo-" + std::to_string(::getuid()));
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        TempHome home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", QString::fromStdString(tmp.path().string()));
        QProcess start;
        start.setProcessEnvironment(env);
        start.start(QString::fromStdString(TOLMO_BUILD_DIR "/app/tolmo"), {});
        ASSERT_TRUE(start.waitForFinished(60000));
        const std::string errors = start.readAllStandardError().toStdString();
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(start.exitCode(), 0);
        EXPECT_NE(errors.find("only one instance"), std::string::npos) << errors;
        EXPECT_NE(errors.find(folder.string()), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_NE(errors.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << errors;
        ::chmod(folder.c_str(), 0700);
    }
}
