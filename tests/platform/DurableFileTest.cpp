// Creating a durable file: it appears with its first bytes, private to the user, and never
// replaces a file of the same name.
#include "platform/DurableFile.h"

#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::wstring W(const fs::path& path)
{
    return path.wstring();
}

} // namespace

TEST(DurableFile, CreateWithPutsTheBytesInPlaceBeforeTheNameAppears)
{
    TempDir dir;
    const fs::path path = dir / "new.gpx";
    const mode_t old = ::umask(022);
    platform::CDurableFile file;
    std::wstring error;
    ASSERT_TRUE(file.CreateWith(W(path), "header", 6, error)) << std::string(error.begin(), error.end());
    ::umask(old);
    EXPECT_EQ(ReadFileText(path), "header");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing else is left in the folder, and the file stays open for the writes that follow.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(file.Size(), 6);
    ASSERT_TRUE(file.WriteAt(6, "+more", 5, error));
    ASSERT_TRUE(file.Sync(error));
    EXPECT_EQ(ReadFileText(path), "header+more");
}

TEST(DurableFile, CreateWithRefusesAnExistingNameAndAMissingFolder)
{
    TempDir dir;
    const fs::path path = dir / "old.plt";
    std::ofstream(path, std::ios::binary) << "recorded";
    platform::CDurableFile file;
    std::wstring error;
    EXPECT_FALSE(file.CreateWith(W(path), "new", 3, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadFileText(path), "recorded");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    error.clear();
    EXPECT_FALSE(file.CreateWith(W(dir / "missing" / "a.gpx"), "x", 1, error));
    EXPECT_FALSE(error.empty());
}
