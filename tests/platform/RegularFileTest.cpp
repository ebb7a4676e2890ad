// The readers' door: only regular files open, and nothing blocks on the way.
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

// Builds plain files, links, a pipe and a folder in a temporary directory, then runs a table of
// paths through CheckRegularFile and OpenRegularFile, which must agree on the verdict and, for
// refused or missing paths, on the text. Both follow symbolic links, so a link counts as what it
// points to. A new row needs its fixture made before the loop, and dir has to outlive the loop.
TEST(RegularFile, OnlyRegularFilesOpenAndEveryOtherPathSaysWhy)
{
    TempDir dir;
    const auto file = dir / "map.img";
    std::ofstream(file) << "data";
    const auto link = dir / "link.img";
    std::filesystem::create_symlink(file, link);
    const auto fifo = dir / "pipe.plt";
    // Nobody opens the pipe for writing, so a plain blocking open for reading would hang the loop
    // below instead of failing a check.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir / "folder.wpt";
    std::filesystem::create_directory(folder);
    const auto dangling = dir / "dangling.qxc";
    std::filesystem::create_symlink(dir / "gone", dangling);

    struct Case {
        std::filesystem::path path;
        platform::FileCheck check;
        const wchar_t* reason; // what follows "<path>: "
    };
    const Case cases[] = {
        {file, platform::FileCheck::Regular, L""},
        {link, platform::FileCheck::Regular, L""},
        {fifo, platform::FileCheck::Refused, L"is a pipe (FIFO), not a file"},
        {folder, platform::FileCheck::Refused, L"is a folder, not a file"},
        {"/dev/null", platform::FileCheck::Refused, L"is a device, not a file"},
        {dir / "missing.wpt", platform::FileCheck::Missing, L"No such file or directory"},
        {dangling, platform::FileCheck::Missing, L"No such file or directory"},
        {file / "below", platform::FileCheck::Missing, L"Not a directory"},
    };
    for (const Case& c : cases) {
        const std::wstring path = platform::FromUtf8(c.path.string());
        // For folder.wpt this gives its full path, then ": is a folder, not a file".
        const std::wstring expected = c.check == platform::FileCheck::Regular ? L"" : path + L": " + c.reason;
        std::wstring reason;
        EXPECT_EQ(platform::CheckRegularFile(path, reason), c.check) << c.path;
        if (c.check != platform::FileCheck::Regular) {
            EXPECT_EQ(reason, expected) << c.path;
        }

        reason.clear();
        // Starts as Regular, so a refused or missing row passes only if the call overwrites it.
        platform::FileCheck check = platform::FileCheck::Regular;
        std::FILE* f = platform::OpenRegularFile(path, reason, &check);
        EXPECT_EQ(check, c.check) << c.path;
        EXPECT_EQ(f != nullptr, c.check == platform::FileCheck::Regular) << c.path;
        if (f) {
            // Eight zeroed bytes for four of data: a longer file would show in the count, and the
            // zeros left over end the string for EXPECT_STREQ.
            char buffer[8] = {};
            EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 4u);
            EXPECT_STREQ(buffer, "data");
            std::fclose(f);
        } else {
            EXPECT_EQ(reason, expected) << c.path;
        }
    }
}
