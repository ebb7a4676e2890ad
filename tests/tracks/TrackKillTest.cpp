// A recorder killed at a random moment leaves track files that readers accept and that hold
// every point whose recording had returned before the kill, also when it was starting a new
// file: no file is ever left empty.
#include "tracks/GPXFile.h"
#include "tracks/Track.h"

#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <memory>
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

// The file that takes point i when every file holds `perFile` points (0: one file for all).
fs::path FileFor(const fs::path& folder, const std::string& extension, int perFile, int i)
{
    if (perFile == 0)
        return folder / ("kill" + extension);
    char name[32];
    std::snprintf(name, sizeof name, "kill-%06d", i / perFile);
    return folder / (name + extension);
}

// In the child: records until killed, telling the parent the index of each point after its
// AddPoint has returned; with `perFile` above 0 it starts a new file before every such run.
[[noreturn]] void RunRecorder(const fs::path& folder, const std::string& extension, int perFile, int ackFd)
{
    CTestTrackHost host;
    CTrack track;
    track.SetAltitude(250.0);
    for (int i = 0; i < 200000; ++i) {
        if (i == 0 || (perFile > 0 && i % perFile == 0))
            track.StartFile(W(FileFor(folder, extension, perFile, i)));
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

KillResult RecordAndKill(const fs::path& folder, const std::string& extension, int perFile,
                         std::chrono::milliseconds delay)
{
    KillResult result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunRecorder(folder, extension, perFile, fds[1]);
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

// The points of one file as our own reader takes them.
std::vector<CTrack::CPoint> ReadBack(const fs::path& path)
{
    CTestTrackHost host;
    CTrack read;
    if (path.extension() == ".plt") {
        read.ReadPlt(W(path));
    } else {
        CGPXFileReader reader(W(path));
        std::unique_ptr<CGPXTrack> trk(reader.GetFirstTrack());
        for (; trk->HasElement(); trk.reset(reader.GetNextTrack()))
            read.ImportGpxTrack(*trk, W(path));
    }
    std::vector<CTrack::CPoint> points;
    for (const CTrack::CSegment& segment : read.GetSegments())
        points.insert(points.end(), segment.begin(), segment.end());
    return points;
}

} // namespace

TEST(TrackKill, EveryAcknowledgedPointSurvivesAKill)
{
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delays(5, 120);
    const bool haveGpsbabel = ToolExists("gpsbabel");
    struct Case {
        const char* extension;
        int perFile; // points per file; 0: one file for the whole recording
    };
    for (const Case& c : {Case{".plt", 0}, Case{".gpx", 0}, Case{".plt", 3}, Case{".gpx", 3}, Case{".gpx", 1}}) {
        for (int round = 0; round < 4; ++round) {
            CTimeZone tz("UTC0");
            TempDir dir;
            const int delay = delays(random);
            SCOPED_TRACE(std::string(c.extension) + ", " + std::to_string(c.perFile) + " points per file, after " +
                         std::to_string(delay) + " ms, seed " + std::to_string(seed));
            const KillResult r = RecordAndKill(dir.path(), c.extension, c.perFile, std::chrono::milliseconds(delay));
            ASSERT_TRUE(r.killed);

            // Every file there is one that the recorder started, complete enough to read: none
            // is empty, no temporary is left beside them.
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(dir.path()))
                files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            if (r.acknowledged == 0 && files.empty())
                continue; // killed before the first point: nothing was promised
            const int lastFile = c.perFile == 0 ? 0 : r.acknowledged / c.perFile;
            ASSERT_GE(static_cast<int>(files.size()), c.perFile == 0 ? 1 : lastFile);
            ASSERT_LE(static_cast<int>(files.size()), lastFile + 1);
            int index = 0; // the next point expected, over all files in order
            for (size_t f = 0; f < files.size(); ++f) {
                const fs::path& path = files[f];
                SCOPED_TRACE(path.filename().string());
                ASSERT_EQ(path, FileFor(dir.path(), c.extension, c.perFile, c.perFile * static_cast<int>(f)));
                const std::string text = ReadFileText(path);
                ASSERT_FALSE(text.empty());
                if (path.extension() == ".plt")
                    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "every line is complete";
                else
                    EXPECT_EQ(text.substr(text.size() - 21), "</trkseg></trk></gpx>");
                const std::vector<CTrack::CPoint> points = ReadBack(path);
                ASSERT_FALSE(points.empty()) << "a file is created with its first point in it";
                if (c.perFile > 0 && f + 1 < files.size()) {
                    EXPECT_EQ(static_cast<int>(points.size()), c.perFile) << "a finished file holds all of its points";
                }
                for (const CTrack::CPoint& p : points) {
                    // Eight decimals of a degree hold the position to one unit.
                    ASSERT_LE(std::abs(p.pt.lon - KillPoint(index).lon), 1) << "point " << index;
                    ASSERT_LE(std::abs(p.pt.lat - KillPoint(index).lat), 1) << "point " << index;
                    ASSERT_EQ(p.altitude, 250) << "point " << index;
                    ++index;
                }
                if (haveGpsbabel) {
                    const char* format = path.extension() == ".plt" ? "ozi" : "gpx";
                    const auto lines = RunTool(std::string("gpsbabel -t -i ") + format + " -f '" + path.string() +
                                                   "' -o unicsv,utc=0 -F -",
                                               "");
                    ASSERT_TRUE(lines) << "gpsbabel rejects the file";
                    // A header line, then one line per point.
                    EXPECT_EQ(static_cast<int>(lines->size()) - 1, static_cast<int>(points.size()));
                }
            }
            // At most one point more than acknowledged: its AddPoint had written it when the
            // kill came before the acknowledgement.
            EXPECT_GE(index, r.acknowledged);
            EXPECT_LE(index, r.acknowledged + 1);
        }
    }
}
