// Tile archives packed by 7-Zip in the test, read back item by item, and the cache of the four
// archives opened last.
#include "raster/7zArchive.h"
#include "raster/7zArchiveCache.h"

#include "foundation/TextCodec.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Bytes that do not compress to nothing, as tiles do not.
std::string TileBytes(unsigned seed, size_t size)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng() % 7); // some repetition, so solid blocks matter
    return s;
}

// Runs 7-Zip in a folder; the command comes from the test.
bool Pack(const fs::path& folder, const std::string& args)
{
    const std::string cmd = "cd '" + folder.string() + "' && 7zz a -bd -bso0 -bsp0 " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolExists("7zz"))
            GTEST_SKIP() << "7zz (package 7zip) is not installed";
        unsigned seed = 1;
        for (int x = 600; x < 603; ++x)
            for (int y = 300; y < 304; ++y) {
                const std::string name = "gmap/level=8/x=" + std::to_string(x) + "/x=" + std::to_string(x) +
                                         "&y=" + std::to_string(y) + "&zoom=10.png";
                tiles_[name] = TileBytes(seed, 200 + seed * 997 % 9000);
                ++seed;
            }
        tiles_["gmap/level=8/\u00fcber.png"] = TileBytes(99, 300); // a name beyond ASCII
        tiles_["gmap/empty.png"] = "";
        for (const auto& [name, bytes] : tiles_)
            WriteFile(dir_ / "src" / name, bytes);
    }

    std::wstring Packed(const std::string& archive, const std::string& options)
    {
        EXPECT_TRUE(Pack(dir_ / "src", options + " '" + (dir_ / archive).string() + "' gmap"));
        return Utf8ToWide((dir_ / archive).string());
    }

    TempDir dir_;
    std::map<std::string, std::string> tiles_;
};

TEST_F(ArchiveTest, EveryItemIsFoundAndExtractedInAnyOrder)
{
    // Solid and not solid, compressed and stored: the reader has to reach items forwards and
    // start again for an item behind it.
    for (const char* options : {"-t7z -mx=5", "-t7z -ms=off -mx=1", "-t7z -m0=Copy", "-t7z -ms=2f -mx=3"}) {
        SCOPED_TRACE(options);
        const std::wstring path = Packed(std::string("t") + std::to_string(std::hash<std::string>{}(options)) + ".7z",
                                         options);
        C7zArchive archive(path);
        ASSERT_TRUE(archive.IsOpen());
        std::vector<std::pair<int, std::string>> items;
        for (const auto& [name, bytes] : tiles_) {
            const int index = archive.FindFile(Utf8ToWide(name));
            ASSERT_GE(index, 0) << name;
            EXPECT_EQ(archive.GetFileSize(index), bytes.size()) << name;
            items.emplace_back(index, bytes);
        }
        std::mt19937 rng(7);
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 1)
                std::reverse(items.begin(), items.end());
            if (pass == 2)
                std::shuffle(items.begin(), items.end(), rng);
            for (const auto& [index, bytes] : items) {
                std::string out(bytes.size() + 8, '#');
                ASSERT_TRUE(archive.Extract(index, out.data(), out.size())) << index;
                EXPECT_EQ(out.substr(0, bytes.size()), bytes) << index;
                EXPECT_EQ(out.substr(bytes.size()), "########"); // nothing past the item
            }
        }
        // A short buffer gets the start of the item.
        const auto& [index, bytes] = items.front();
        std::string head(10, '#');
        ASSERT_TRUE(archive.Extract(index, head.data(), head.size()));
        EXPECT_EQ(head, bytes.substr(0, 10));
    }
}

// Methods the archive library lists but cannot unpack, and encrypted data: each item fails
// once and is not found after that, and the archive tells its failure once.
TEST_F(ArchiveTest, ItemsThatCannotBeUnpackedAreNotFoundAfterTheFirstTry)
{
    for (const char* options : {"-t7z -m0=Deflate64", "-t7z -mf=ARM64", "-t7z -pSecret"}) {
        SCOPED_TRACE(options);
        const std::wstring path = Packed(std::string("u") + std::to_string(std::hash<std::string>{}(options)) + ".7z",
                                         options);
        C7zArchive archive(path);
        ASSERT_TRUE(archive.IsOpen());
        std::wstring reason;
        EXPECT_FALSE(archive.TakeExtractionFailure(reason));
        int failed = 0;
        for (const auto& [name, bytes] : tiles_) {
            if (bytes.empty())
                continue;
            const int index = archive.FindFile(Utf8ToWide(name));
            ASSERT_GE(index, 0) << name;
            std::string out(bytes.size(), '#');
            EXPECT_FALSE(archive.Extract(index, out.data(), out.size())) << name;
            EXPECT_EQ(out, std::string(bytes.size(), '#')) << name;
            EXPECT_EQ(archive.FindFile(Utf8ToWide(name)), -1) << name;
            EXPECT_FALSE(archive.Extract(index, out.data(), out.size())) << name;
            ++failed;
        }
        EXPECT_GT(failed, 10);
        EXPECT_TRUE(archive.TakeExtractionFailure(reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(archive.TakeExtractionFailure(reason));
    }
}

TEST_F(ArchiveTest, NamesMatchExactly)
{
    C7zArchive archive(Packed("gmap.7z", "-t7z"));
    ASSERT_TRUE(archive.IsOpen());
    const std::wstring name = L"gmap/level=8/x=600/x=600&y=300&zoom=10.png";
    EXPECT_GE(archive.FindFile(name), 0);
    for (const std::wstring& other : {std::wstring(L"GMAP/level=8/x=600/x=600&y=300&zoom=10.png"),
                                      std::wstring(L"gmap\\level=8\\x=600\\x=600&y=300&zoom=10.png"),
                                      std::wstring(L"./gmap/level=8/x=600/x=600&y=300&zoom=10.png"),
                                      std::wstring(L"/gmap/level=8/x=600/x=600&y=300&zoom=10.png"),
                                      std::wstring(L"gmap/level=8/x=600/x=600&y=300&zoom=10.pn"), std::wstring()})
        EXPECT_EQ(archive.FindFile(other), -1) << WideToUtf8(other);
    EXPECT_EQ(archive.GetFileSize(-1), 0u);
    EXPECT_EQ(archive.GetFileSize(archive.GetItemCount()), 0u);
    char c = 'x';
    EXPECT_FALSE(archive.Extract(-1, &c, 1));
    EXPECT_FALSE(archive.Extract(archive.GetItemCount(), &c, 1));
    EXPECT_EQ(c, 'x');
}

TEST_F(ArchiveTest, NamesThatLeaveTheFolderAreRefused)
{
    // 7-Zip keeps the given paths with -spf: one climbs out, one is absolute.
    WriteFile(dir_ / "out" / "evil.png", TileBytes(5, 400));
    WriteFile(dir_ / "out" / "in" / "good.png", TileBytes(6, 400));
    const fs::path archivePath = dir_ / "hostile.7z";
    ASSERT_TRUE(Pack(dir_ / "out" / "in",
                     "-spf '" + archivePath.string() + "' ../evil.png good.png '" + (dir_ / "out" / "evil.png").string() +
                         "'"));
    C7zArchive archive(Utf8ToWide(archivePath.string()));
    ASSERT_TRUE(archive.IsOpen());
    ASSERT_EQ(archive.GetItemCount(), 3);
    EXPECT_EQ(archive.FindFile(L"../evil.png"), -1);
    EXPECT_EQ(archive.FindFile(Utf8ToWide((dir_ / "out" / "evil.png").string())), -1);
    EXPECT_EQ(archive.FindFile(Utf8ToWide((dir_ / "out" / "evil.png").string().substr(1))), -1);
    const int good = archive.FindFile(L"good.png");
    ASSERT_GE(good, 0);
    int refused = 0;
    for (int i = 0; i < archive.GetItemCount(); ++i) {
        std::string out(400, '#');
        if (i == good) {
            ASSERT_TRUE(archive.Extract(i, out.data(), out.size()));
            EXPECT_EQ(out, TileBytes(6, 400));
        } else {
            EXPECT_FALSE(archive.Extract(i, out.data(), out.size()));
            EXPECT_EQ(out, std::string(400, '#'));
            ++refused;
        }
    }
    EXPECT_EQ(refused, 2);
}

TEST_F(ArchiveTest, FilesThatAreNotArchivesDoNotOpen)
{
    const std::wstring good = Packed("good.7z", "-t7z");
    const std::string bytes = ReadFile(WideToUtf8(good));
    WriteFile(dir_ / "text.7z", "this is not an archive\n");
    WriteFile(dir_ / "cut.7z", bytes.substr(0, bytes.size() - 60)); // the headers are at the end
    WriteFile(dir_ / "head.7z", bytes.substr(0, 32));
    WriteFile(dir_ / "empty.7z", "");
    Packed("zip.7z", "-tzip"); // a zip file by another name
    for (const char* name : {"missing.7z", "text.7z", "cut.7z", "head.7z", "empty.7z", "zip.7z"}) {
        C7zArchive archive(Utf8ToWide((dir_ / name).string()));
        EXPECT_FALSE(archive.IsOpen()) << name;
        EXPECT_EQ(archive.FindFile(L"gmap/empty.png"), -1) << name;
        char c = 'x';
        EXPECT_FALSE(archive.Extract(0, &c, 1)) << name;
    }
    fs::create_directories(dir_ / "folder.7z");
    EXPECT_FALSE(C7zArchive(Utf8ToWide((dir_ / "folder.7z").string())).IsOpen());
}

TEST_F(ArchiveTest, DamagedPackedDataNeverCrashes)
{
    const std::wstring path = Packed("damaged.7z", "-t7z -mx=5");
    std::string bytes = ReadFile(WideToUtf8(path));
    for (size_t i = 64; i < bytes.size() / 2; i += 97)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFile(WideToUtf8(path), bytes);
    C7zArchive archive(path);
    if (!archive.IsOpen())
        return; // refusing the whole archive is as good
    for (int i = 0; i < archive.GetItemCount(); ++i) {
        std::string out(static_cast<size_t>(archive.GetFileSize(i)) + 1, '#');
        archive.Extract(i, out.data(), out.size());
    }
}

TEST_F(ArchiveTest, ArchiveReplacedOnDiskNeverGivesAnotherItem)
{
    const std::wstring path = Packed("swap.7z", "-t7z -ms=off");
    C7zArchive archive(path);
    ASSERT_TRUE(archive.IsOpen());
    const int index = archive.FindFile(L"gmap/level=8/x=601/x=601&y=301&zoom=10.png");
    ASSERT_GE(index, 0);
    // The same folder packed again under other names: the index now holds something else.
    fs::rename(dir_ / "src" / "gmap", dir_ / "src" / "other");
    fs::remove(WideToUtf8(path));
    ASSERT_TRUE(Pack(dir_ / "src", "-t7z '" + WideToUtf8(path) + "' other"));
    std::string out(16, '#');
    EXPECT_FALSE(archive.Extract(index, out.data(), out.size()));
    EXPECT_EQ(out, std::string(16, '#'));
}

TEST_F(ArchiveTest, CacheKeepsTheFourOpenedLast)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(Packed("a" + std::to_string(i) + ".7z", "-t7z -mx=1"));
    C7zArchiveCache cache;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(cache.Get(paths[static_cast<size_t>(i)])->IsOpen());
    EXPECT_EQ(cache.GetCachedPaths(), (std::vector<std::wstring>{paths[3], paths[2], paths[1], paths[0]}));

    // A hit changes nothing in the order, however often it comes.
    C7zArchive* first = cache.Get(paths[0]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cache.Get(paths[0]), first);
    EXPECT_EQ(cache.GetCachedPaths().back(), paths[0]);

    // The fifth closes the first; the first again closes the second.
    cache.Get(paths[4]);
    EXPECT_EQ(cache.GetCachedPaths(), (std::vector<std::wstring>{paths[4], paths[3], paths[2], paths[1]}));
    C7zArchive* again = cache.Get(paths[0]);
    EXPECT_TRUE(again->IsOpen());
    EXPECT_GE(again->FindFile(L"gmap/empty.png"), 0);
    EXPECT_EQ(cache.GetCachedPaths(), (std::vector<std::wstring>{paths[0], paths[4], paths[3], paths[2]}));

    cache.CloseAll();
    EXPECT_TRUE(cache.GetCachedPaths().empty());
}

// Every reader holds a decoder with its dictionary: the archives that are read share a bound
// on them, and the one in use is never starved by one read before.
TEST_F(ArchiveTest, ReadersAreSharedAcrossArchives)
{
    // Items too large to be kept unpacked, read back to front: each one needs a reader of its
    // own or a reader started again from the front.
    const fs::path src = dir_ / "big";
    std::vector<std::string> names, contents;
    for (int i = 0; i < 6; ++i) {
        names.push_back("gmap/b" + std::to_string(i) + ".png");
        contents.push_back(TileBytes(500 + static_cast<unsigned>(i),
                                     static_cast<size_t>(C7zArchive::kMaxKeptItemBytes) + 1000));
        WriteFile(src / names.back(), contents.back());
    }
    std::vector<std::wstring> paths;
    for (int a = 0; a < 3; ++a) {
        const fs::path archive = dir_ / ("r" + std::to_string(a) + ".7z");
        ASSERT_TRUE(Pack(src, "-t7z -mx=1 -ms=on '" + archive.string() + "' gmap"));
        paths.push_back(Utf8ToWide(archive.string()));
    }
    C7zArchiveCache cache;
    auto readBackwards = [&](const std::wstring& path) {
        for (int i = 5; i >= 0; --i) {
            const std::shared_ptr<C7zArchive> archive = cache.Share(path);
            const int index = archive->FindFile(Utf8ToWide(names[static_cast<size_t>(i)]));
            std::string out(contents[static_cast<size_t>(i)].size(), '#');
            ASSERT_TRUE(archive->Extract(index, out.data(), out.size()));
            EXPECT_EQ(out, contents[static_cast<size_t>(i)]);
            EXPECT_LE(C7zArchive::GetOpenReaderCount(), C7zArchive::kMaxReadersInAll + 1);
        }
    };
    ASSERT_EQ(C7zArchive::GetOpenReaderCount(), 0);
    // Alone, an archive has all the readers it may keep.
    readBackwards(paths[0]);
    EXPECT_EQ(C7zArchive::GetOpenReaderCount(), C7zArchive::kMaxReadersInAll);
    // A second one gets its share while the first gives up the rest.
    readBackwards(paths[1]);
    EXPECT_EQ(C7zArchive::GetOpenReaderCount(), C7zArchive::kMaxReadersInAll);
    readBackwards(paths[2]);
    readBackwards(paths[0]);
    EXPECT_LE(C7zArchive::GetOpenReaderCount(), C7zArchive::kMaxReadersInAll);
    cache.CloseAll();
    EXPECT_EQ(C7zArchive::GetOpenReaderCount(), 0);
}

TEST_F(ArchiveTest, UnreadableArchiveIsCachedAsNotOpen)
{
    C7zArchiveCache cache;
    const std::wstring later = Utf8ToWide((dir_ / "later.7z").string());
    C7zArchive* missing = cache.Get(later);
    EXPECT_FALSE(missing->IsOpen());
    Packed("later.7z", "-t7z");
    // Not tried again while it stays cached.
    EXPECT_EQ(cache.Get(later), missing);
    EXPECT_FALSE(cache.Get(later)->IsOpen());
    cache.CloseAll();
    EXPECT_TRUE(cache.Get(later)->IsOpen());
    // The process-wide cache behaves the same.
    EXPECT_TRUE(g_7zArchiveCache.Get(later)->IsOpen());
    g_7zArchiveCache.CloseAll();
}

} // namespace
