// A recording on a card that is pulled, fills up or hits the file-size limit: every track file
// that exists is one that gpsbabel reads whole, the points that could not go in wait in memory
// and go in whole later, a vanished file or folder is not made again behind the user's back,
// and each failure is told once.
#include "tracks/Track.h"
#include "tracks/TrackList.h"

#include "platform/DurableFile.h"
#include "platform/Paths.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"
#include "tests/tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Format {
    int format;
    const char* extension;
    const char* gpsbabelFormat;
};
constexpr Format kFormats[] = {{0, ".plt", "ozi"}, {1, ".gpx", "gpx"}};

// The number of track points gpsbabel reads from the file; nullopt when it refuses the file.
std::optional<int> GpsbabelPointCount(const fs::path& file, const char* format)
{
    const auto lines =
        RunTool(std::string("gpsbabel -t -i ") + format + " -f '" + file.string() + "' -o unicsv -F - 2>/dev/null", "");
    if (!lines)
        return std::nullopt;
    // The first line names the columns.
    return lines->empty() ? 0 : static_cast<int>(lines->size()) - 1;
}

// The number of points our own loader takes from the file (0 when it takes none).
int OwnPointCount(const fs::path& file)
{
    CTrackList list;
    const int index = list.LoadTrackFile(W(file));
    return index < 0 ? 0 : list.GetTrack(index).GetPointCount();
}

// Point i of a recording: 20 m apart, one a second.
void AddPoints(CTrack& track, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        track.AddPoint(Near(0, 20.0 * i), OleAt(i), 1.0);
}

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Sets the soft file-size limit of the process while it lives. Nothing of gtest prints in
// between: its output could be a file too.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_Old);
        rlimit limit = m_Old;
        limit.rlim_cur = bytes;
        m_Set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~CFileSizeLimit()
    {
        if (m_Set)
            ::setrlimit(RLIMIT_FSIZE, &m_Old);
    }
    bool IsSet() const { return m_Set; }

private:
    rlimit m_Old {};
    bool m_Set = false;
};

// A recording into automatically named files of the folder, in the format.
void RecordInto(CTestTrackHost& host, CTrack& track, const fs::path& folder, const Format& f)
{
    host.SetFolder(W(folder));
    host.SetFormat(f.format);
    track.EnableFileWriting(true);
}

// The card is back: the points held since it went are in the one whole file of the folder,
// and the failure, told once, is over. The file.
fs::path ExpectOneWholeFileAfterTheCard(const fs::path& folder, const Format& f, const CTrack& track,
                                        const CTestTrackHost& host, int points)
{
    const std::vector<fs::path> files = FilesIn(folder);
    EXPECT_EQ(files.size(), 1u);
    if (files.empty())
        return {};
    EXPECT_EQ(GpsbabelPointCount(files[0], f.gpsbabelFormat), points);
    EXPECT_EQ(OwnPointCount(files[0]), points);
    EXPECT_TRUE(track.GetFileError().empty());
    EXPECT_EQ(host.errors.size(), 1u);
    return files[0];
}

class TrackCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolExists("gpsbabel"))
            GTEST_SKIP() << "gpsbabel is not installed";
    }
};

} // namespace

// The file removed between two points: it does not come back; the points go on into a new file
// beside it that has its own header (and trailer), and the removal is told once.
TEST_F(TrackCard, AFileRemovedBetweenTwoPointsGoesOnInANewWholeFileBesideIt)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        CTestTrackHost host;
        TempDir dir;
        const fs::path path = dir.path() / (std::string("walk") + f.extension);
        CTrack track;
        track.StartFile(W(path));
        AddPoints(track, 0, 3);
        WaitForTrackFiles();
        ASSERT_TRUE(fs::exists(path));
        fs::remove(path);
        AddPoints(track, 3, 2);
        WaitForTrackFiles();
        EXPECT_FALSE(fs::exists(path));
        const fs::path next = dir.path() / (std::string("walk-2") + f.extension);
        ASSERT_EQ(FilesIn(dir.path()), std::vector<fs::path>{next});
        EXPECT_EQ(fs::path(track.GetFileName()), next);
        EXPECT_EQ(GpsbabelPointCount(next, f.gpsbabelFormat), 2);
        EXPECT_EQ(OwnPointCount(next), 2);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_NE(host.errors[0].find(W(path)), std::wstring::npos);
        EXPECT_NE(host.errors[0].find(L"No such file or directory"), std::wstring::npos);
        // The new file is then extended as any other, and the failure is over.
        AddPoints(track, 5, 2);
        WaitForTrackFiles();
        EXPECT_EQ(GpsbabelPointCount(next, f.gpsbabelFormat), 4);
        EXPECT_TRUE(track.GetFileError().empty());
        EXPECT_EQ(host.errors.size(), 1u);
    }
}

// The file removed, and the file beside it cannot be made for a while (the file-size limit stands
// for a card that is full as well): every point tries again, yet the file that comes at last
// takes the first free number, not one more for every failed try.
TEST_F(TrackCard, FailedTriesForTheFileBesideARemovedOneUseNoNumbers)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        CTestTrackHost host;
        TempDir dir;
        const fs::path path = dir.path() / (std::string("walk") + f.extension);
        CTrack track;
        track.StartFile(W(path));
        AddPoints(track, 0, 3);
        WaitForTrackFiles();
        ASSERT_TRUE(fs::exists(path));
        fs::remove(path);
        {
            CFileSizeLimit limit(64);
            ASSERT_TRUE(limit.IsSet());
            for (int i = 3; i < 8; ++i) {
                AddPoints(track, i, 1);
                WaitForTrackFiles();
            }
        }
        EXPECT_TRUE(FilesIn(dir.path()).empty());
        AddPoints(track, 8, 1);
        WaitForTrackFiles();
        const fs::path next = dir.path() / (std::string("walk-2") + f.extension);
        ASSERT_EQ(FilesIn(dir.path()), std::vector<fs::path>{next});
        EXPECT_EQ(fs::path(track.GetFileName()), next);
        EXPECT_EQ(GpsbabelPointCount(next, f.gpsbabelFormat), 6);
        EXPECT_TRUE(track.GetFileError().empty());
    }
}

// The folder removed (a card pulled): it is not made again; the points wait in memory, and the
// failure is told once however many come. When the folder is back, everything since the loss
// goes into a new whole file there.
TEST_F(TrackCard, AFolderRemovedBetweenTwoPointsIsNotMadeAgainAndThePointsWaitForIt)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        CTestTrackHost host;
        TempDir dir;
        const fs::path folder = dir.path() / "card" / "tracks";
        fs::create_directories(folder);
        CTrack track;
        RecordInto(host, track, folder, f);
        AddPoints(track, 0, 3);
        WaitForTrackFiles();
        const fs::path first = track.GetFileName();
        ASSERT_TRUE(fs::exists(first));
        fs::remove_all(dir.path() / "card");
        // The first point kept in memory begins a segment.
        track.StartNewSegment();
        AddPoints(track, 3, 4);
        WaitForTrackFiles();
        EXPECT_FALSE(fs::exists(dir.path() / "card"));
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_NE(host.errors[0].find(L"kept in memory"), std::wstring::npos);
        EXPECT_FALSE(track.GetFileError().empty());
        EXPECT_EQ(track.GetPointCount(), 7);

        fs::create_directories(folder);
        AddPoints(track, 7, 1);
        WaitForTrackFiles();
        const fs::path next = ExpectOneWholeFileAfterTheCard(folder, f, track, host, 5);
        EXPECT_EQ(next.stem().string(), first.stem().string() + "-2");
        if (f.format == 1) {
            // The new file's header opens the segment: no empty one before it.
            const std::string text = ReadFileText(next);
            EXPECT_EQ(text.find("<trkseg>"), text.rfind("<trkseg>")) << text;
        }
    }
}

// A recording that starts while its card is not there: no folder is made in the card's place,
// the points wait in memory and it is told once. Once the card is there, its track folder
// (never used yet) is made and the file comes whole with every point.
TEST_F(TrackCard, ARecordingStartedWithoutItsCardMakesNoFolderAndWaitsForIt)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        CTestTrackHost host;
        TempDir dir;
        const fs::path card = dir.path() / "card";
        const fs::path folder = card / "tracks";
        CTrack track;
        RecordInto(host, track, folder, f);
        AddPoints(track, 0, 3);
        WaitForTrackFiles();
        AddPoints(track, 3, 2);
        WaitForTrackFiles();
        EXPECT_FALSE(fs::exists(card));
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_NE(host.errors[0].find(W(card) + L" does not exist"), std::wstring::npos)
            << platform::ToUtf8(host.errors[0]);
        EXPECT_NE(host.errors[0].find(L"kept in memory"), std::wstring::npos);

        fs::create_directory(card);
        AddPoints(track, 5, 1);
        WaitForTrackFiles();
        ExpectOneWholeFileAfterTheCard(folder, f, track, host, 6);
    }
}

// The first write fails (the file-size limit stands for a card that is full from the start):
// no file is left, not even an empty one, also when the recording ends then. A later write
// that succeeds makes the whole file with every point.
TEST_F(TrackCard, AFailedFirstWriteLeavesNoFileAndAGoodOneLaterMakesItWhole)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        for (bool endsThen : {false, true}) {
            CTestTrackHost host;
            TempDir dir;
            const fs::path path = dir.path() / (std::string("full") + f.extension);
            std::vector<fs::path> filesAfterFailure;
            {
                CTrack track;
                track.StartFile(W(path));
                {
                    CFileSizeLimit limit(64);
                    ASSERT_TRUE(limit.IsSet());
                    AddPoints(track, 0, 3);
                    WaitForTrackFiles();
                    if (endsThen) {
                        track.EnableFileWriting(false);
                        WaitForTrackFiles();
                    }
                }
                filesAfterFailure = FilesIn(dir.path());
                if (!endsThen) {
                    AddPoints(track, 3, 1);
                    WaitForTrackFiles();
                    EXPECT_EQ(GpsbabelPointCount(path, f.gpsbabelFormat), 4);
                    EXPECT_TRUE(track.GetFileError().empty());
                }
            }
            WaitForTrackFiles();
            EXPECT_TRUE(filesAfterFailure.empty());
            if (endsThen) {
                EXPECT_TRUE(FilesIn(dir.path()).empty());
            }
            ASSERT_EQ(host.errors.size(), 1u);
            EXPECT_NE(host.errors[0].find(L"File too large"), std::wstring::npos);
        }
    }
}

// A write that the file-size limit stops inside a point: the process lives on (the signal of
// the limit is ignored), the cut is undone so that the file stays whole, and once the limit is
// lifted the waiting points go in behind the last whole one.
TEST_F(TrackCard, AWriteCutByTheFileSizeLimitIsUndoneAndTheFileStaysWhole)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        CTestTrackHost host;
        TempDir dir;
        const fs::path path = dir.path() / (std::string("limit") + f.extension);
        CTrack track;
        track.StartFile(W(path));
        AddPoints(track, 0, 5);
        WaitForTrackFiles();
        const auto size = static_cast<rlim_t>(fs::file_size(path));
        std::optional<int> whileLimited;
        {
            // Room for a few bytes more: the next point's write stops half-way.
            CFileSizeLimit limit(size + 30);
            ASSERT_TRUE(limit.IsSet());
            AddPoints(track, 5, 3);
            WaitForTrackFiles();
        }
        whileLimited = GpsbabelPointCount(path, f.gpsbabelFormat);
        EXPECT_EQ(fs::file_size(path), size);
        EXPECT_EQ(whileLimited, 5);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_NE(host.errors[0].find(L"File too large"), std::wstring::npos);
        AddPoints(track, 8, 1);
        WaitForTrackFiles();
        EXPECT_EQ(GpsbabelPointCount(path, f.gpsbabelFormat), 9);
        EXPECT_EQ(OwnPointCount(path), 9);
        EXPECT_TRUE(track.GetFileError().empty());
        EXPECT_EQ(host.errors.size(), 1u);
    }
}

// A real card that fills up (a small tmpfs, as root): the writes that hit the full card are
// cut off again, the file stays readable while the card is full, and every point is in it once
// space is freed.
TEST_F(TrackCard, AFullCardKeepsTheFileWholeAndThePointsGoInWhenSpaceIsFreed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        TempDir dir;
        const fs::path card = dir.path() / "card";
        fs::create_directories(card);
        if (::mount("tmpfs", card.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        struct Unmount {
            fs::path at;
            ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
        } unmount{card};
        CTestTrackHost host;
        const fs::path path = card / (std::string("full") + f.extension);
        CTrack track;
        track.StartFile(W(path));
        AddPoints(track, 0, 10);
        WaitForTrackFiles();
        // Fill the card.
        const fs::path filler = card / "filler";
        {
            std::FILE* out = std::fopen(filler.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            const std::string block(512, 'x');
            while (std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0) {
            }
            std::fclose(out);
        }
        int added = 10;
        for (; added < 200 && host.errors.empty(); ++added) {
            AddPoints(track, added, 1);
            WaitForTrackFiles();
        }
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_NE(host.errors[0].find(L"No space left on device"), std::wstring::npos);
        const std::optional<int> whileFull = GpsbabelPointCount(path, f.gpsbabelFormat);
        ASSERT_TRUE(whileFull.has_value());
        EXPECT_EQ(*whileFull, added - 1);
        AddPoints(track, added, 5);
        added += 5;
        WaitForTrackFiles();
        EXPECT_EQ(host.errors.size(), 1u);
        fs::remove(filler);
        AddPoints(track, added, 1);
        ++added;
        WaitForTrackFiles();
        EXPECT_EQ(GpsbabelPointCount(path, f.gpsbabelFormat), added);
        EXPECT_EQ(track.GetPointCount(), added);
        EXPECT_TRUE(track.GetFileError().empty());
    }
}

// A hidden temporary that a kill left while a file was being made on a card without unnamed
// files goes at the next start of a track in that folder; other hidden files stay.
TEST(TrackCardTemporaries, AKilledCreationsHiddenTemporaryGoesAtTheNextStart)
{
    CTestTrackHost host;
    TempDir dir;
    const fs::path left = dir.path() / ".2026.06.01-12.00.00.plt.new.Ab3xYz";
    const fs::path other = dir.path() / ".hidden-notes";
    std::ofstream(left) << "OziExplorer Track Point File Version 2.1\r\n";
    std::ofstream(other) << "mine";
    host.SetFolder(W(dir.path()));
    CTrack track;
    track.EnableFileWriting(true);
    AddPoints(track, 0, 1);
    WaitForTrackFiles();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(track.GetFileName()));
}
