/*
 * Checks the replacement of a file through Open, Write and Commit, using real files in a temporary
 * folder. New content must stay out of sight until Commit, and an object destroyed before that
 * must leave the old file alone. Each test then looks at the disk itself: the content, the
 * permission bits and the number of entries, which shows whether a temporary file was left behind.
 * Links, missing folders, the mode of new files and remains of interrupted writes are covered too.
 */
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected text also
// fails when the file is missing.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Counts folders as well as files, but does not look inside them.
size_t FileCount(const std::filesystem::path& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

} // namespace

TEST(AtomicFile, ReplacesWholeOnlyOnCommit)
{
    TempDir dir;
    const auto path = dir / "points.wpt";
    { std::ofstream(path) << "old"; }
    ::chmod(path.c_str(), 0640);
    std::wstring error;
    {
        // The inner block destroys the writer before the folder is counted, so its cleanup is part
        // of what is checked.
        platform::CAtomicFile f;
        ASSERT_TRUE(f.Open(path.wstring(), error)) << platform::ToUtf8(error);
        ASSERT_TRUE(f.Write("new content", error));
        EXPECT_EQ(ReadAll(path), "old"); // not yet
        ASSERT_TRUE(f.Commit(error));
    }
    EXPECT_EQ(ReadAll(path), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement must take over the 0640 set above, not bring the mode of a newly made file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FileCount(dir.path()), 1u);
}

TEST(AtomicFile, AbandonedWriteLeavesTheOldFile)
{
    TempDir dir;
    const auto path = dir / "points.wpt";
    { std::ofstream(path) << "old"; }
    std::wstring error;
    {
        // Leaving this block without Commit is the abandonment: the destructor has to remove the
        // half-written file.
        platform::CAtomicFile f;
        ASSERT_TRUE(f.Open(path.wstring(), error));
        ASSERT_TRUE(f.Write("half", error));
    }
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(FileCount(dir.path()), 1u);
}

TEST(AtomicFile, CreatesNewFileAndFollowsLinks)
{
    TempDir dir;
    const auto target = dir / "real.gpx";
    const auto link = dir / "link.gpx";
    { std::ofstream(target) << "old"; }
    std::filesystem::create_symlink(target, link);
    std::wstring error;
    platform::CAtomicFile f;
    ASSERT_TRUE(f.Open(link.wstring(), error));
    ASSERT_TRUE(f.Write("via link", error));
    ASSERT_TRUE(f.Commit(error));
    // Renaming onto the link's own path would put a plain file in its place; the write has to land
    // on the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "via link");

    // The same object is opened again after a Commit, and committing without a Write gives an
    // empty file.
    const auto fresh = dir / "fresh.wpt";
    ASSERT_TRUE(f.Open(fresh.wstring(), error));
    ASSERT_TRUE(f.Commit(error));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(std::filesystem::file_size(fresh), 0u);
}

TEST(AtomicFile, MissingFolderFailsWithAReason)
{
    TempDir dir;
    std::wstring error;
    platform::CAtomicFile f;
    EXPECT_FALSE(f.Open((dir / "no" / "such.wpt").wstring(), error));
    EXPECT_FALSE(error.empty());
    // Commit after a failed Open must report failure too.
    EXPECT_FALSE(f.Commit(error));
}

// A new file gets the user's umask, or 0600 when it tells where the person has been; a file
// that is there keeps its permissions whatever the kind.
TEST(AtomicFile, NewFilesFollowTheUmaskOrArePrivate)
{
    TempDir dir;
    // The mask belongs to the whole process, so the old one is kept and put back at the end. With
    // 0027, the usual 0666 for a new file becomes 0640, the first expected value.
    const mode_t old = ::umask(0027);
    struct Case {
        const char* name;
        platform::CAtomicFile::NewFileMode mode;
        mode_t before; // 0: no file there
        mode_t expected;
    };
    const Case cases[] = {
        {"tile.png", platform::CAtomicFile::SharedNewFile, 0, 0640},
        {"track.wpt", platform::CAtomicFile::PrivateNewFile, 0, 0600},
        {"shared.wpt", platform::CAtomicFile::PrivateNewFile, 0644, 0644},
        {"kept.png", platform::CAtomicFile::SharedNewFile, 0600, 0600},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.name;
        // The mode is set after creation because the mask would cut 0644 down to 0640.
        if (c.before) {
            std::ofstream(path) << "old";
            ::chmod(path.c_str(), c.before);
        }
        std::wstring error;
        platform::CAtomicFile f;
        ASSERT_TRUE(f.Open(path.wstring(), error, c.mode)) << c.name;
        ASSERT_TRUE(f.Write("new", error));
        ASSERT_TRUE(f.Commit(error)) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.expected) << c.name;
    }
    ::umask(old);
}

// What a kill between the write and the rename leaves beside the file goes with the next
// write of the same file; files of other names and look-alikes of another shape stay.
TEST(AtomicFile, LeftoversOfAnEarlierWriteGoWithTheNextOne)
{
    TempDir dir;
    const auto target = dir / "Waypoints.wpt";
    const char* leftovers[] = {"Waypoints.wpt.tmp.a1B2c3", "Waypoints.wpt.tmp.ZZZZZZ"};
    // A leftover ends in six letters or digits. Here the name before the suffix differs, the
    // suffix has five characters, more text follows it, or its six characters include punctuation.
    const char* others[] = {"Other.wpt.tmp.a1B2c3", "Waypoints.wpt.tmp.short", "Waypoints.wpt.tmp.a1B2c3.bak",
                            "Waypoints.wpt.tmp.a-b_c."};
    for (const char* name : leftovers)
        std::ofstream(dir / name) << "half";
    for (const char* name : others)
        std::ofstream(dir / name) << "keep";
    // "Folder" has six letters and fits the pattern, so only its being a directory spares it.
    std::filesystem::create_directory(dir / "Waypoints.wpt.tmp.Folder");
    std::wstring error;
    platform::CAtomicFile f;
    ASSERT_TRUE(f.Open(target.wstring(), error));
    ASSERT_TRUE(f.Write("whole", error));
    ASSERT_TRUE(f.Commit(error));
    EXPECT_EQ(ReadAll(target), "whole");
    for (const char* name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const char* name : others)
        EXPECT_EQ(ReadAll(dir / name), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Waypoints.wpt.tmp.Folder"));
    // The target, the four look-alikes and the folder: six entries, with no new temporary file
    // among them.
    EXPECT_EQ(FileCount(dir.path()), 1u + std::size(others) + 1u);
}
