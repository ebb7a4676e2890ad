// The readers' door: only regular files open, and nothing blocks on the way.
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

// One table drives both entry points, CheckRegularFile and OpenRegularFile, so each path must get
// the same verdict and the same reason from the two. A link is judged by its target, which is why
// the link to a regular file opens like the file itself and the link to nothing counts as missing.
TEST(RegularFile, OnlyRegularFilesOpenAndEveryOtherPathSaysWhy)
{
    TempDir dir;
    const auto file = dir / "map.img";
    std::ofstream(file) << "data";
    const auto link = dir / "link.img";
    std::filesystem::create_symlink(file, link);
    const auto fifo = dir / "pipe.plt";
    // A plain blocking open of a FIFO for reading waits until some process opens it for writing.
    // Nothing here ever does, so a reader that opened it that way would hang the test instead of
    // failing it.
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
    // Missing covers two system errors: "gone" does not exist, while "map.img/below" treats a
    // regular file as a folder and so gets "Not a directory".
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
        const std::wstring expected = c.check == platform::FileCheck::Regular ? L"" : path + L": " + c.reason;
        std::wstring reason;
        EXPECT_EQ(platform::CheckRegularFile(path, reason), c.check) << c.path;
        if (c.check != platform::FileCheck::Regular) {
            EXPECT_EQ(reason, expected) << c.path;
        }

        reason.clear();
        // It starts as Regular, so in the refused and missing rows the check passes only if
        // OpenRegularFile really stores its verdict.
        platform::FileCheck check = platform::FileCheck::Regular;
        std::FILE* f = platform::OpenRegularFile(path, reason, &check);
        EXPECT_EQ(check, c.check) << c.path;
        EXPECT_EQ(f != nullptr, c.check == platform::FileCheck::Regular) << c.path;
        if (f) {
            // Four bytes go into eight zeroed ones, so the text stays terminated for the string
            // comparison.
            char buffer[8] = {};
            EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 4u);
            EXPECT_STREQ(buffer, "data");
            std::fclose(f);
        } else {
            EXPECT_EQ(reason, expected) << c.path;
        }
    }
}

// Where a missing file would go, and which files the permission bits keep from being written:
// these go by the bits for every user, root too, as the desktop's editors do.
TEST(RegularFile, FoldersOfFilesAndReadOnlyFiles)
{
    TempDir dir;
    namespace fs = std::filesystem;
    const fs::path file = dir / "file.wpt";
    std::ofstream(file) << "data";
    const auto W = [](const fs::path& p) { return platform::FromUtf8(p.string()); };
    EXPECT_TRUE(platform::FolderOfFileExists(W(dir / "missing.wpt")));
    // "card" is never created; only the folder directly holding the file is asked about, not the
    // file itself.
    EXPECT_FALSE(platform::FolderOfFileExists(W(dir / "card" / "missing.wpt")));
    EXPECT_FALSE(platform::FolderOfFileExists(W(file / "inside.wpt"))); // a file is no folder

    struct Case {
        mode_t mode;
        bool readOnly;
    };
    // Reading does not matter, only writing: 0200 cannot be read and still is not read-only, while
    // 0444 and 0400 have no write bit at all. No row sets a write bit for group or others alone.
    for (const Case& c : {Case{0644, false}, Case{0444, true}, Case{0400, true}, Case{0600, false}, Case{0200, false}}) {
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        std::wstring reason;
        EXPECT_EQ(platform::IsReadOnlyFile(W(file), reason), c.readOnly) << std::oct << c.mode;
        if (c.readOnly) {
            EXPECT_EQ(reason, W(file) + L": the file is read-only");
        }
    }
    std::wstring reason;
    EXPECT_FALSE(platform::IsReadOnlyFile(W(dir / "missing.wpt"), reason)); // a new file is written
}
