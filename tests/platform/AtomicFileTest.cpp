#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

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
        platform::CAtomicFile f;
        ASSERT_TRUE(f.Open(path.wstring(), error)) << platform::ToUtf8(error);
        ASSERT_TRUE(f.Write("new content", error));
        EXPECT_EQ(ReadAll(path), "old"); // not yet
        ASSERT_TRUE(f.Commit(error));
    }
    EXPECT_EQ(ReadAll(path), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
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
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "via link");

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
    EXPECT_FALSE(f.Commit(error));
}
