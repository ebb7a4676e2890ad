// A recorder killed at a random moment leaves track files that readers accept and that hold
// the recording's points in order, without a gap, up to at least the last point that the track
// writer had finished before the kill, also when it was starting a new file: no file is ever
// left empty. What is lost is only what was handed over in the last moment.
#include "foundation/GlobalLock.h"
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

// Every this many points the recorder waits for the writer, so that the parent learns what is
// surely in the files; in between the writer has points still to write when the kill comes.
constexpr int kWaitEvery = 7;

// In the child: records until killed, as the GPS thread does (the lock held for each fix),
// telling the parent the index i of each point after its AddPoint has returned, and -(i + 1)
// once the writer has finished everything up to point i; with `perFile` above 0 it starts a
// new file before every such run.
[[noreturn]] void RunRecorder(const fs::path& folder, const std::string& extension, int perFile, int ackFd)
{
    CTestTrackHost host;
    CTrack track;
    track.SetAltitude(250.0);
    auto tell = [&](int value) { return ::write(ackFd, &value, sizeof value) == static_cast<ssize_t>(sizeof value); };
    for (int i = 0; i < 200000; ++i) {
        {
            CGlobalLock lock;
            if (i == 0 || (perFile > 0 && i % perFile == 0))
                track.StartFile(W(FileFor(folder, extension, perFile, i)));
            track.AddPoint(KillPoint(i), OleAt(i), 1.0);
        }
        if (!tell(i))
            break;
        if (i % kWaitEvery == kWaitEvery - 1) {
            WaitForTrackFiles();
            if (!tell(-(i + 1)))
                break;
        }
    }
    ::_exit(0);
}

struct KillResult {
    int recorded = 0; // points whose recording returned before the kill
    int written = 0;  // points that the writer had finished before the kill
    bool killed = false;
};

KillResult RecordAndKill(const fs::path& folder, const std::string& extension, int perFile,
                         std::chrono::milliseconds delay)
{
    KillResult result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    // The writer's thread would not exist in the child.
    ShutdownTrackWriter();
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
    int lastRecorded = -1;
    int lastWritten = -1;
    auto drain = [&] {
        int value;
        while (::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            if (value >= 0)
                lastRecorded = value;
            else
                lastWritten = -value - 1;
        }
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
    result.recorded = lastRecorded + 1;
    result.written = lastWritten + 1;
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
            if (r.written == 0 && files.empty())
                continue; // killed before the writer finished a point: nothing was promised
            ASSERT_GE(static_cast<int>(files.size()), c.perFile == 0 ? 1 : r.written / c.perFile);
            ASSERT_LE(static_cast<int>(files.size()), c.perFile == 0 ? 1 : r.recorded / c.perFile + 1);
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
            // Everything the writer had finished is there; at most one point more than recorded:
            // its AddPoint had handed it over, and the writer written it, when the kill came
            // before the acknowledgement.
            EXPECT_GE(index, r.written);
            EXPECT_LE(index, r.recorded + 1);
            EXPECT_LE(r.written, r.recorded);
        }
    }
}

// A program that ends (returns from main, or calls exit) with points still waiting for the
// writer has them all in its files: the end writes out everything handed over, in order. Each
// new file waits for the disk, so the recorder is far ahead of the writer when it ends. The
// recorder is a fresh start of this test program (a fork would inherit other tests' threads,
// which its exit would wait for in vain).
TEST(TrackKill, AnEndingProgramWritesOutEverythingHandedOver)
{
    constexpr int kFiles = 60;
    constexpr int kPerFile = 20;
    const char* childFolder = std::getenv("TOLMO_TRACK_END_FOLDER");
    const char* childExtension = std::getenv("TOLMO_TRACK_END_EXTENSION");
    if (childFolder && childExtension) {
        CTimeZone tz("UTC0");
        // A track that lives to the end of the program, as the application's current track.
        static CTrack track;
        track.SetAltitude(250.0);
        for (int i = 0; i < kFiles * kPerFile; ++i) {
            CGlobalLock lock;
            if (i % kPerFile == 0)
                track.StartFile(W(FileFor(childFolder, childExtension, kPerFile, i)));
            track.AddPoint(KillPoint(i), OleAt(i), 1.0);
        }
        std::exit(0); // no wait for the writer: the end of the program must do it
    }
    const fs::path program = fs::read_symlink("/proc/self/exe");
    for (const char* extension : {".plt", ".gpx"}) {
        SCOPED_TRACE(extension);
        CTimeZone tz("UTC0");
        TempDir dir;
        const std::string command = "TOLMO_TRACK_END_FOLDER='" + dir.path().string() +
                                    "' TOLMO_TRACK_END_EXTENSION=" + extension + " '" + program.string() +
                                    "' --gtest_filter=TrackKill.AnEndingProgramWritesOutEverythingHandedOver"
                                    " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        int index = 0;
        for (int f = 0; f < kFiles; ++f) {
            const fs::path path = FileFor(dir.path(), extension, kPerFile, f * kPerFile);
            const std::vector<CTrack::CPoint> points = ReadBack(path);
            ASSERT_EQ(static_cast<int>(points.size()), kPerFile) << path;
            for (const CTrack::CPoint& p : points) {
                ASSERT_LE(std::abs(p.pt.lon - KillPoint(index).lon), 1) << "point " << index;
                ASSERT_LE(std::abs(p.pt.lat - KillPoint(index).lat), 1) << "point " << index;
                ++index;
            }
        }
    }
}
