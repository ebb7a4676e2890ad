#include "raster/GMFileHolder.h"

#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "platform/FileInfo.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/controls/MessageBox.h"
#include "platform/gdi/GuiApplication.h"
#include "raster/7zArchiveCache.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> Bytes(size_t n, unsigned char seed = 1)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(seed + i * 7);
    return v;
}

std::vector<char> ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::wstring W(const fs::path& p) { return platform::FromUtf8(p.string()); }

// A source whose names come from outside, as those of a user-defined source do.
class NamedSource : public CRasterMapSource {
public:
    NamedSource(std::wstring folder, std::wstring file) : m_folder(std::move(folder)), m_file(std::move(file)) {}
    const std::wstring& GetName() const override { return m_folder; }
    std::string GetRequestUrl(const TileKey&) override { return "http://example.invalid/t"; }
    bool GetTilePath(const TileKey&, std::wstring& folder, std::wstring& fileName,
                     std::wstring root) override
    {
        folder = root.empty() ? m_folder : root + L"/" + m_folder;
        fileName = m_file;
        if (!root.empty())
            fs::create_directories(platform::ToUtf8(folder));
        return true;
    }
    bool ParseFileName(TileKey&, const std::wstring&) const override { return false; }

private:
    std::wstring m_folder, m_file;
};

class GMFileHolderTest : public ::testing::Test {
protected:
    void SetUp() override { holder.SetRoot(W(dir.path()), GetAppVersion()); }
    void TearDown() override
    {
        platform::SetMessageBoxHandler({});
        g_7zArchiveCache.CloseAll();
    }

    TempDir dir;
    CGMFileHolder holder;
    const TileKey gmapKey{10, 2, 600, 300};
};

TEST_F(GMFileHolderTest, TilesAreLaidOutBySourceLevelAndColumn)
{
    std::wstring folder, file;
    ASSERT_TRUE(holder.GetTilePath(gmapKey, folder, file, L""));
    EXPECT_EQ(folder, L"gmap/level=8/x=600");
    EXPECT_EQ(file, L"x=600&y=300&zoom=10.png");
    EXPECT_FALSE(fs::exists(dir / "gmap")); // the relative form creates nothing

    const auto tile = Bytes(500);
    EXPECT_EQ(holder.WriteTile(gmapKey, tile.data(), tile.size()), CGMFileHolder::WriteStored);
    const fs::path target = dir / "gmap/level=8/x=600/x=600&y=300&zoom=10.png";
    EXPECT_EQ(ReadAll(target), std::vector<char>(tile.begin(), tile.end()));
    // Nothing else is left behind in the tile's folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    // A map type without a source has no path, no URL and cannot be written.
    const TileKey unknown(10, 200, 1, 1);
    EXPECT_FALSE(holder.GetTilePath(unknown, folder, file, L""));
    EXPECT_EQ(holder.GetRequestUrl(unknown), "");
    EXPECT_EQ(holder.WriteTile(unknown, tile.data(), tile.size()), CGMFileHolder::WriteNoPath);
    EXPECT_EQ(holder.GetSourceCount(), 8);
}

TEST_F(GMFileHolderTest, ShortRepliesAreRefusedAndLeftQueued)
{
    holder.AddToQueue({gmapKey});
    const auto short99 = Bytes(99), ok100 = Bytes(100);
    EXPECT_EQ(holder.WriteTile(gmapKey, short99.data(), short99.size()), CGMFileHolder::WriteTooShort);
    EXPECT_EQ(holder.GetQueueSize(), 1);
    EXPECT_FALSE(holder.IsTileCached(gmapKey));
    EXPECT_EQ(holder.WriteTile(gmapKey, ok100.data(), ok100.size()), CGMFileHolder::WriteStored);
    EXPECT_EQ(holder.GetQueueSize(), 0);
    EXPECT_TRUE(holder.IsTileCached(gmapKey));
}

TEST_F(GMFileHolderTest, AnIdenticalTileIsOnlyTouchedAndADifferentOneReplaced)
{
    const auto tile = Bytes(5000);
    ASSERT_EQ(holder.WriteTile(gmapKey, tile.data(), tile.size()), 0);
    const fs::path target = dir / "gmap/level=8/x=600/x=600&y=300&zoom=10.png";
    const std::wstring wtarget = W(target);
    const uint64_t old = platform::GetSystemTimeAsFileTime() - 100ULL * 864000000000ULL;
    ASSERT_TRUE(platform::SetFileLastWriteTime(wtarget, old));
    // A hard link sees the file's bytes as long as the file is not replaced.
    const fs::path witness = dir / "witness";
    fs::create_hard_link(target, witness);

    holder.AddToQueue({gmapKey});
    EXPECT_EQ(holder.WriteTile(gmapKey, tile.data(), tile.size()), 0);
    EXPECT_EQ(holder.GetQueueSize(), 0);
    uint64_t now = 0;
    ASSERT_TRUE(platform::GetFileLastWriteTime(wtarget, now));
    EXPECT_GT(now, old + 99ULL * 864000000000ULL);
    EXPECT_EQ(fs::hard_link_count(target), 2u); // not written again

    // Same length, one byte apart (in the second block): replaced, the old file left whole.
    auto changed = tile;
    changed[1500] ^= 0xFF;
    EXPECT_EQ(holder.WriteTile(gmapKey, changed.data(), changed.size()), 0);
    EXPECT_EQ(ReadAll(target), std::vector<char>(changed.begin(), changed.end()));
    EXPECT_EQ(ReadAll(witness), std::vector<char>(tile.begin(), tile.end()));
}

// The question about a failed write, asked on the online worker, waits for the user-interface
// thread. When the program ends that thread waits for the worker instead: the worker gives the
// question up once its stop flag is set, and stores nothing more.
TEST_F(GMFileHolderTest, AFailedWriteAskedOnTheWorkerIsGivenUpWhenTheProgramEnds)
{
    platform::gdi::EnsureGuiApplication(); // this thread is the user-interface thread
    const fs::path target = dir / "gmap/level=8/x=600/x=600&y=300&zoom=10.png";
    fs::create_directories(target);
    std::atomic<bool> stop{false};
    holder.SetStopFlag(&stop);
    const auto tile = Bytes(300);
    std::promise<int> result;
    std::future<int> written = result.get_future();
    std::thread worker([&] { result.set_value(holder.WriteTile(gmapKey, tile.data(), tile.size())); });
    // This thread runs no events, as when it waits to join the worker: the question is never
    // shown, so only the stop flag can end the wait.
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    stop = true;
    if (written.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the worker still waits for its question";
        std::abort(); // it cannot be joined
    }
    worker.join();
    EXPECT_EQ(written.get(), CGMFileHolder::WriteAbandoned);
    EXPECT_TRUE(fs::is_directory(target));
    holder.SetStopFlag(nullptr);
}

// A cache the user may not write to: the question says why (the folder for the tile could not
// be made), not merely that the folder is missing.
TEST_F(GMFileHolderTest, AFailedWriteInACacheThatMayNotBeWrittenSaysWhy)
{
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const bool writable = std::ofstream(dir / "probe").is_open();
    if (writable) {
        fs::permissions(dir.path(), fs::perms::owner_all);
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    std::vector<std::wstring> asked;
    platform::SetMessageBoxHandler([&](const std::wstring& text, const std::wstring&, unsigned) {
        asked.push_back(text);
        return platform::IDCANCEL;
    });
    const auto tile = Bytes(300);
    EXPECT_EQ(holder.WriteTile(gmapKey, tile.data(), tile.size()), CGMFileHolder::WriteAbandoned);
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(L"\n" + platform::FromUtf8(std::make_error_code(std::errc::permission_denied).message())),
              std::wstring::npos)
        << platform::ToUtf8(asked[0]);
    EXPECT_EQ(asked[0].find(L"No such file"), std::wstring::npos);
}

TEST_F(GMFileHolderTest, AFailedWriteAsksAndRetryOrCancelLeaveNoHalfTile)
{
    // A folder where the tile belongs: the new file cannot take its place.
    const fs::path target = dir / "gmap/level=8/x=600/x=600&y=300&zoom=10.png";
    fs::create_directories(target);
    std::vector<std::wstring> asked;
    int answers = 0;
    platform::SetMessageBoxHandler([&](const std::wstring& text, const std::wstring& caption, unsigned type) {
        asked.push_back(text);
        EXPECT_EQ(caption, L"Tolmo");
        EXPECT_EQ(type, platform::MB_RETRYCANCEL | platform::MB_ICONERROR);
        // Asked without holding the lock: another thread takes it meanwhile.
        bool free = false;
        std::thread other([&] {
            free = g_GlobalLock.try_lock();
            if (free)
                g_GlobalLock.unlock();
        });
        other.join();
        EXPECT_TRUE(free);
        return ++answers == 1 ? platform::IDRETRY : platform::IDCANCEL;
    });
    holder.AddToQueue({gmapKey});
    const auto tile = Bytes(300);
    EXPECT_EQ(holder.WriteTile(gmapKey, tile.data(), tile.size()), CGMFileHolder::WriteAbandoned);
    ASSERT_EQ(asked.size(), 2u); // once, then again after Retry
    EXPECT_NE(asked[0].find(L"Error writing to file["), std::wstring::npos);
    EXPECT_NE(asked[0].find(W(target)), std::wstring::npos);
    EXPECT_EQ(holder.GetQueueSize(), 1);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_FALSE(holder.IsTileCached(gmapKey));
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(GMFileHolderTest, TileNamesThatWouldLeaveTheCacheAreRefused)
{
    TempDir outside;
    const std::string escape = "../" + outside.path().filename().string();
    struct Case { std::wstring folder, file; };
    const std::vector<Case> cases = {
        {platform::FromUtf8("user/" + escape + "/x"), L"t.png"},
        {L"user/x", platform::FromUtf8(escape + "/t.png")},
        {L"/etc", L"t.png"},
        {L"user/x", L".."},
        {L"user\\..\\..\\x", L"t.png"},
    };
    const auto tile = Bytes(200);
    for (size_t i = 0; i < cases.size(); ++i) {
        holder.AddSource(new NamedSource(cases[i].folder, cases[i].file));
        const TileKey key(10, uint8_t(8 + i), 1, 1);
        EXPECT_EQ(holder.WriteTile(key, tile.data(), tile.size()), CGMFileHolder::WriteNoPath) << i;
        EXPECT_FALSE(holder.IsTileCached(key)) << i;
    }
    EXPECT_TRUE(fs::is_empty(outside.path()));
    // A file planted where an escaping name points is not found either.
    WriteFile(outside / "t.png", std::string(200, 'x'));
    EXPECT_FALSE(holder.IsTileCached(TileKey(10, 9, 1, 1)));
    // A well-behaved user source below the root is written and found.
    holder.AddSource(new NamedSource(L"user/sub", L"t.png"));
    const TileKey good(10, uint8_t(8 + cases.size()), 1, 1);
    EXPECT_EQ(holder.WriteTile(good, tile.data(), tile.size()), CGMFileHolder::WriteStored);
    EXPECT_TRUE(fs::exists(dir / "user/sub/t.png"));
    EXPECT_EQ(holder.GetUserMapName(int(cases.size())), L"user/sub");
    EXPECT_EQ(holder.GetUserMapName(99), L"");
}

TEST_F(GMFileHolderTest, QueueHandsOutTheGreatestKeyAtMostOncePerSecond)
{
    uint32_t clock = 5000;
    std::vector<uint32_t> waits;
    holder.SetClock([&] { return clock; }, [&](uint32_t ms) { waits.push_back(ms); clock += ms; });
    TileKey key;
    EXPECT_FALSE(holder.PopRequest(key)); // empty queue: no wait
    EXPECT_TRUE(waits.empty());

    holder.AddToQueue({TileKey(9, 2, 5, 5), TileKey(10, 2, 3, 1), TileKey(10, 2, 7, 1), TileKey(9, 2, 90, 9)});
    holder.AddToQueue({TileKey(10, 2, 7, 1)}); // already queued: stays once
    EXPECT_EQ(holder.GetQueueSize(), 4);

    ASSERT_TRUE(holder.PopRequest(key));
    EXPECT_EQ(key, TileKey(10, 2, 7, 1));
    EXPECT_TRUE(waits.empty());
    clock += 300;
    ASSERT_TRUE(holder.PopRequest(key)); // not written yet: the same key, after the rest of the second
    EXPECT_EQ(key, TileKey(10, 2, 7, 1));
    EXPECT_EQ(waits, std::vector<uint32_t>{700});

    const auto tile = Bytes(150);
    ASSERT_EQ(holder.WriteTile(TileKey(10, 2, 7, 1), tile.data(), tile.size()), 0);
    ASSERT_EQ(holder.WriteTile(TileKey(10, 2, 3, 1), tile.data(), tile.size()), 0);
    clock += 2000;
    ASSERT_TRUE(holder.PopRequest(key));
    EXPECT_EQ(key, TileKey(9, 2, 90, 9)); // level 10 done: level 9, greatest column first
    EXPECT_EQ(waits.size(), 1u);

    // The tick wraps round: the interval is still measured right.
    clock = 0xFFFFFF00u;
    ASSERT_TRUE(holder.PopRequest(key));
    clock += 0x200; // wrapped, 512 ms later
    ASSERT_TRUE(holder.PopRequest(key));
    EXPECT_EQ(waits.back(), 1000u - 0x200u);
}

// Keys the caller passes over (the tiles of a source whose server rests) stay queued, and the
// next one comes in their place; when all are passed over there is nothing, at once.
TEST_F(GMFileHolderTest, QueuePassesOverTheKeysTheCallerSkips)
{
    uint32_t clock = 5000;
    std::vector<uint32_t> waits;
    holder.SetClock([&] { return clock; }, [&](uint32_t ms) { waits.push_back(ms); clock += ms; });
    const TileKey slowA(10, 4, 9, 1), slowB(10, 4, 8, 1), other(10, 3, 5, 1), last(9, 2, 99, 1);
    holder.AddToQueue({slowA, slowB, other, last});
    const auto skipType4 = [](const TileKey& k) { return k.type == 4; };
    const auto tile = Bytes(150);
    TileKey key;
    ASSERT_TRUE(holder.PopRequest(key, skipType4));
    EXPECT_EQ(key, other);
    ASSERT_EQ(holder.WriteTile(other, tile.data(), tile.size()), 0);
    clock += 1000;
    ASSERT_TRUE(holder.PopRequest(key, skipType4));
    EXPECT_EQ(key, last);
    ASSERT_EQ(holder.WriteTile(last, tile.data(), tile.size()), 0);
    // Only skipped keys left: nothing, without the pacing wait, and they stay queued.
    EXPECT_FALSE(holder.PopRequest(key, skipType4));
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(holder.GetQueueSize(), 2);
    // Without the skip the greatest key comes again, paced from the last one handed out.
    ASSERT_TRUE(holder.PopRequest(key));
    EXPECT_EQ(key, slowA);
    EXPECT_EQ(waits, std::vector<uint32_t>{1000});
}

TEST_F(GMFileHolderTest, QueueEmptiedDuringTheWaitGivesNothing)
{
    uint32_t clock = 5000;
    const TileKey k(10, 2, 1, 1);
    const auto tile = Bytes(150);
    holder.SetClock([&] { return clock; }, [&](uint32_t ms) {
        clock += ms;
        EXPECT_EQ(holder.WriteTile(k, tile.data(), tile.size()), 0); // another thread wrote it
    });
    holder.AddToQueue({k});
    TileKey key;
    ASSERT_TRUE(holder.PopRequest(key));
    EXPECT_FALSE(holder.PopRequest(key));
}

TEST_F(GMFileHolderTest, OldTilesAreListedByAge)
{
    const auto tile = Bytes(150);
    const TileKey a(10, 2, 600, 300), b(10, 2, 61, 30), far(3, 2, 1, 1);
    for (const TileKey& k : {a, b, far})
        ASSERT_EQ(holder.WriteTile(k, tile.data(), tile.size()), 0);
    const std::wstring pathA = W(dir / "gmap/level=8/x=600/x=600&y=300&zoom=10.png");
    const std::wstring pathB = W(dir / "gmap/level=8/x=61/x=61&y=30&zoom=10.png");
    const uint64_t now = platform::GetSystemTimeAsFileTime();
    const uint64_t day = 864000000000ULL;
    ASSERT_TRUE(platform::SetFileLastWriteTime(pathA, now - 100 * day));
    ASSERT_TRUE(platform::SetFileLastWriteTime(pathB, now - 10 * day));
    // Not tiles of this source, a stray temporary file, and a copy of tile a elsewhere.
    WriteFile(dir / "gmap/readme.txt", "x");
    WriteFile(dir / "gmap/level=8/x=600/x=600&y=300&zoom=10.png.tmp.AbC123", std::string(50, 'x'));
    WriteFile(dir / "gmap/copy/x=600&y=300&zoom=10.png", std::string(150, 'x'));
    ASSERT_TRUE(platform::SetFileLastWriteTime(W(dir / "gmap/copy/x=600&y=300&zoom=10.png"), now - 200 * day));
    // A link back up must not make the walk endless.
    fs::create_directory_symlink(dir / "gmap", dir / "gmap/loop");

    TileKeySet old;
    EXPECT_EQ(holder.FindOldTiles(2, old, nullptr), 2); // default 90 days: a and its copy
    EXPECT_EQ(old, TileKeySet{a});

    holder.SetOldTileDays(0);
    old.clear();
    EXPECT_EQ(holder.FindOldTiles(2, old, nullptr), 4); // everything written before the call
    EXPECT_EQ(old, (TileKeySet{a, b, far}));

    // Only the tiles meeting the rectangle: a small box in the middle of tile b.
    old.clear();
    const double lon = (2.0 * 61.5 / 128.0 - 1.0) * 180.0;
    const double lat = std::atan(std::sinh(M_PI * (1.0 - 2.0 * 30.5 / 128.0))) * 180.0 / M_PI;
    const GeoRect rect{DegreesToUnits(lon - 0.1), DegreesToUnits(lat - 0.1), DegreesToUnits(lon + 0.1),
                       DegreesToUnits(lat + 0.1)};
    EXPECT_EQ(holder.FindOldTiles(2, old, &rect), 1);
    EXPECT_EQ(old, TileKeySet{b});

    // Another source's folder is not looked at; a source without tiles gives none.
    old.clear();
    EXPECT_EQ(holder.FindOldTiles(1, old, nullptr), 0);
    EXPECT_EQ(holder.FindOldTiles(0, old, nullptr), 0);
    EXPECT_EQ(holder.FindOldTiles(77, old, nullptr), 0);
}

class GMFileHolderArchiveTest : public GMFileHolderTest {
protected:
    void SetUp() override
    {
        GMFileHolderTest::SetUp();
        if (!ToolExists("7zz"))
            GTEST_SKIP() << "7zz is not installed";
    }
    // Packs the folder (relative to the staging folder) into the archive.
    void Pack(const fs::path& stage, const std::string& folder, const fs::path& archive)
    {
        const std::string cmd = "cd '" + stage.string() + "' && 7zz a -bd '" + archive.string()
            + "' '" + folder + "' > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    TempDir stage;
};

TEST_F(GMFileHolderArchiveTest, APlainFileGoesBeforeTheArchive)
{
    WriteFile(stage / "gmap/level=8/x=600/x=600&y=300&zoom=10.png", std::string(200, 'a'));
    Pack(stage.path(), "gmap", dir / "gmap.7z");
    std::wstring path;
    int item = 0;
    ASSERT_TRUE(holder.FindTile(gmapKey, path, item)); // only in the archive
    EXPECT_EQ(path, W(dir / "gmap.7z"));
    EXPECT_GE(item, 0);

    const auto tile = Bytes(200);
    ASSERT_EQ(holder.WriteTile(gmapKey, tile.data(), tile.size()), 0);
    ASSERT_TRUE(holder.FindTile(gmapKey, path, item));
    EXPECT_EQ(item, -1);
    EXPECT_EQ(path, W(dir / "gmap/level=8/x=600/x=600&y=300&zoom=10.png"));
}

TEST_F(GMFileHolderArchiveTest, AnArchiveDeeperDownStandsForItsFolder)
{
    WriteFile(stage / "level=8/x=600/x=600&y=300&zoom=10.png", std::string(200, 'b'));
    WriteFile(stage / "level=8/x=601/x=601&y=300&zoom=10.png", std::string(200, 'c'));
    fs::create_directories(dir / "gmap");
    Pack(stage.path(), "level=8", dir / "gmap/level=8.7z");
    std::wstring path;
    int item = 0;
    ASSERT_TRUE(holder.FindTile(gmapKey, path, item));
    EXPECT_EQ(path, W(dir / "gmap/level=8.7z"));
    C7zArchive* archive = g_7zArchiveCache.Get(path);
    EXPECT_EQ(archive->FindFile(L"level=8/x=600/x=600&y=300&zoom=10.png"), item);
    std::vector<char> bytes(200);
    ASSERT_TRUE(archive->Extract(item, bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, std::vector<char>(200, 'b'));
    EXPECT_FALSE(holder.IsTileCached(TileKey(10, 2, 602, 300)));

    // A broken archive in the way is passed over.
    WriteFile(dir / "gmap.7z", "not an archive");
    g_7zArchiveCache.CloseAll();
    EXPECT_TRUE(holder.FindTile(gmapKey, path, item));
    EXPECT_EQ(path, W(dir / "gmap/level=8.7z"));
}

TEST(GMFileHolderAttributes, NewTilesGetTheCacheAttributes)
{
    TempHome home;
    TempDir dir;
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Tolmo\\TileStoreTest", &key), 0);
    GetOptions().Init(key);
    GetOptions().Add(L"Hide cache tiles", L"HideCacheTiles", false, optHideCacheTiles);
    GetOptions().Set(optHideCacheTiles, false);

    CGMFileHolder holder;
    holder.SetRoot(W(dir.path()), GetAppVersion());
    EXPECT_EQ(holder.GetDefaultTileAttributes(), platform::FILE_ATTRIBUTE_ARCHIVE);
    GetOptions().Set(optHideCacheTiles, true);
    holder.SetRoot(W(dir.path()), GetAppVersion());
    EXPECT_EQ(holder.GetDefaultTileAttributes(),
              platform::FILE_ATTRIBUTE_ARCHIVE | platform::FILE_ATTRIBUTE_HIDDEN);
    GetOptions().Set(optHideCacheTiles, false);

    // A read-only "attrib" file makes every new tile read-only.
    WriteFile(dir / "attrib", "");
    fs::permissions(dir / "attrib", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    holder.SetRoot(W(dir.path()), GetAppVersion());
    EXPECT_EQ(holder.GetDefaultTileAttributes(),
              platform::FILE_ATTRIBUTE_ARCHIVE | platform::FILE_ATTRIBUTE_READONLY);
    const auto tile = Bytes(120);
    const TileKey k(10, 1, 1, 1);
    ASSERT_EQ(holder.WriteTile(k, tile.data(), tile.size()), 0);
    std::wstring path;
    int item = 0;
    ASSERT_TRUE(holder.FindTile(k, path, item));
    EXPECT_EQ(platform::GetFileAttributesW(path) & platform::FILE_ATTRIBUTE_READONLY,
              platform::FILE_ATTRIBUTE_READONLY);
    // A read-only tile is still replaced by a new download.
    auto changed = tile;
    changed[0] ^= 1;
    EXPECT_EQ(holder.WriteTile(k, changed.data(), changed.size()), 0);
    EXPECT_EQ(ReadAll(platform::ToUtf8(path)), std::vector<char>(changed.begin(), changed.end()));

    GetOptions().Init(nullptr);
    platform::RegCloseKey(key);
    platform::RegShutdown();
}

} // namespace
