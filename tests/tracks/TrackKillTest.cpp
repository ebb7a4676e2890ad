// A recorder killed at a random moment leaves a track file that readers accept and that holds
// every point whose recording had returned before the kill.
#include "tracks/Track.h"

#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Point i of the recording: rows of 100 points 20 m apart, so that every point passes the
// filters and the positions stay within a few kilometres.
GeoPoint KillPoint(int i)
{
    return Near((i % 100) * 20.0, (i / 100) * 20.0);
}

// In the child: records until killed, telling the parent the index of each point after its
// AddPoint has returned.
[[noreturn]] void RunRecorder(const fs::path& path, int ackFd)
{
    CTestTrackHost host;
    CTrack track;
    track.StartFile(W(path));
    track.SetAltitude(250.0);
    for (int i = 0; i < 200000; ++i) {
        track.AddPoint(KillPoint(i), OleAt(i), 1.0);
        if (::write(ackFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i))
            break;
    }
    ::_exit(0);
}

struct KillResult {
    int acknowledged = 0; // points whose recording returned before the kill
    bool killed = false;
};

KillResult RecordAndKill(const fs::path& path, std::chrono::milliseconds delay)
{
    KillResult result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunRecorder(path, fds[1]);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return result;
    }
    // Drain the acknowledgements while waiting, so the pipe never blocks the recorder.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    int last = -1;
    auto drain = [&] {
        int value;
        while (::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
            last = value;
    };
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        drain();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ::fcntl(fds[0], F_SETFL, 0);
    drain();
    ::close(fds[0]);
    result.acknowledged = last + 1;
    return result;
}

} // namespace

TEST(TrackKill, EveryAcknowledgedPointSurvivesAKill)
{
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delays(5, 120);
    const bool haveGpsbabel = ToolExists("gpsbabel");
    for (const char* name : {"kill.plt", "kill.gpx"}) {
        for (int round = 0; round < 4; ++round) {
            CTimeZone tz("UTC0");
            TempDir dir;
            const fs::path path = dir.path() / name;
            const int delay = delays(random);
            SCOPED_TRACE(std::string(name) + " after " + std::to_string(delay) + " ms, seed " + std::to_string(seed));
            const KillResult r = RecordAndKill(path, std::chrono::milliseconds(delay));
            ASSERT_TRUE(r.killed);
            if (r.acknowledged == 0)
                continue; // killed before the first point: nothing was promised

            const std::string text = ReadFileText(path);
            if (fs::path(name).extension() == ".plt") {
                CTestTrackHost host;
                CTrack read;
                read.ReadPlt(W(path));
                // At most one point more than acknowledged: its AddPoint had written it when
                // the kill came before the acknowledgement.
                ASSERT_GE(read.GetPointCount(), r.acknowledged);
                ASSERT_LE(read.GetPointCount(), r.acknowledged + 1);
                for (int i = 0; i < read.GetPointCount(); ++i) {
                    // Eight decimals of a degree hold the position to one unit.
                    ASSERT_LE(std::abs(read.GetPoint(i).lon - KillPoint(i).lon), 1) << "point " << i;
                    ASSERT_LE(std::abs(read.GetPoint(i).lat - KillPoint(i).lat), 1) << "point " << i;
                    ASSERT_EQ(read.GetPointRef(i).altitude, 250) << "point " << i;
                }
                // Every line is complete.
                EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
            } else {
                EXPECT_EQ(text.substr(text.size() - 21), "</trkseg></trk></gpx>");
                int count = 0;
                for (size_t pos = text.find("<trkpt "); pos != std::string::npos; pos = text.find("<trkpt ", pos + 1))
                    ++count;
                EXPECT_GE(count, r.acknowledged);
                EXPECT_LE(count, r.acknowledged + 1);
            }
            if (haveGpsbabel) {
                const char* format = fs::path(name).extension() == ".plt" ? "ozi" : "gpx";
                const auto lines = RunTool(std::string("gpsbabel -t -i ") + format + " -f '" + path.string() +
                                               "' -o unicsv,utc=0 -F -",
                                           "");
                ASSERT_TRUE(lines) << "gpsbabel rejects the file";
                // A header line, then one line per point.
                EXPECT_GE(static_cast<int>(lines->size()) - 1, r.acknowledged);
            }
        }
    }
}
