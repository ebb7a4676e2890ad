#include "raster/GMFileHolder.h"

#include "foundation/AppVersion.h"
#include "platform/FileInfo.h"
#include "platform/Paths.h"
#include "platform/controls/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::wstring W(const fs::path& p) { return platform::FromUtf8(p.string()); }

void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SetAge(const fs::path& p, int days)
{
    const uint64_t now = platform::GetSystemTimeAsFileTime();
    ASSERT_TRUE(platform::SetFileLastWriteTime(W(p), now - uint64_t(days) * 864000000000ULL));
}

const std::string kUsableIni = "[Tiled MAP]\nURL=http://127.0.0.1/%ZOOM_00/%X/%Y.png\nFilename=%Y.png\n";

struct Box {
    std::wstring text, caption;
};

class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned) {
            boxes.push_back({text, caption});
            return platform::IDOK;
        });
        holder.SetProgramFolder(W(program.path()) + L"/");
    }
    void TearDown() override { platform::SetMessageBoxHandler({}); }

    TempDir root;
    TempDir program;
    CGMFileHolder holder;
    std::vector<Box> boxes;
};

} // namespace

TEST_F(MaintenanceTest, AnOldLayoutIsMovedAndItsEmptiedFoldersGo)
{
    WriteFile(root / "gmap/zoom12/x=600&y=300&zoom=10.png", std::string(200, 'g'));
    // Not a tile name of any source: it stays, and so does its folder.
    WriteFile(root / "gmap/zoom13/notes.txt", "mine");
    // A Live aerial tile in a folder of its own, and one whose name does not come back the same.
    WriteFile(root / "old/a120.jpeg", std::string(150, 'a'));
    WriteFile(root / "old/x=01&y=2&zoom=3.png", std::string(150, 'b'));
    holder.SetRoot(W(root.path()), GetAppVersion());
    ASSERT_TRUE(holder.HasOldCache());

    holder.ConvertOldCache();
    EXPECT_EQ(ReadFile(root / "gmap/level=8/x=600/x=600&y=300&zoom=10.png"), std::string(200, 'g'));
    EXPECT_FALSE(fs::exists(root / "gmap/zoom12"));
    EXPECT_TRUE(fs::exists(root / "gmap/zoom13/notes.txt"));
    EXPECT_TRUE(fs::exists(root / "mssat/level=4/x=4/a120.jpeg"));
    EXPECT_TRUE(fs::exists(root / "old/x=01&y=2&zoom=3.png"));
    EXPECT_TRUE(fs::is_directory(root.path()));
    // zoom13 still holds the foreign file, so the layout still looks old.
    EXPECT_TRUE(holder.HasOldCache());
    fs::remove_all(root / "gmap/zoom13");
    EXPECT_FALSE(holder.HasOldCache());
}

TEST_F(MaintenanceTest, OfTheSameTileInBothPlacesTheNewerSurvivesInTheNewPlace)
{
    holder.SetRoot(W(root.path()), GetAppVersion());
    const fs::path oldA = root / "zoom5/x=600&y=300&zoom=10.png";
    const fs::path newA = root / "gmap/level=8/x=600/x=600&y=300&zoom=10.png";
    const fs::path oldB = root / "zoom5/x=601&y=300&zoom=10.png";
    const fs::path newB = root / "gmap/level=8/x=601/x=601&y=300&zoom=10.png";
    WriteFile(oldA, "old copy is newer");
    WriteFile(newA, "new place is older");
    SetAge(oldA, 1);
    SetAge(newA, 5);
    WriteFile(oldB, "old copy is older");
    WriteFile(newB, "new place is newer");
    SetAge(oldB, 5);
    SetAge(newB, 1);

    holder.ConvertOldCache();
    EXPECT_EQ(ReadFile(newA), "old copy is newer");
    EXPECT_EQ(ReadFile(newB), "new place is newer");
    EXPECT_FALSE(fs::exists(root / "zoom5"));
}

TEST_F(MaintenanceTest, AFileEndsTheSearchForEmptyFolders)
{
    // Listed in name order: the file comes before the empty folder, which is not looked at.
    WriteFile(root / "top/a.txt", "x");
    fs::create_directories(root / "top/b");
    // A tree of empty folders goes whole.
    fs::create_directories(root / "empty/one/two");
    EXPECT_FALSE(holder.RemoveEmptyFolders(W(root.path()), false));
    EXPECT_TRUE(fs::exists(root / "top/b"));
    EXPECT_FALSE(fs::exists(root / "empty"));
    EXPECT_TRUE(fs::exists(root.path()));

    // A link to a folder is no folder to walk into or to remove.
    TempDir outside;
    fs::create_directories(outside / "keep");
    fs::create_directories(root / "links");
    fs::create_directory_symlink(outside / "keep", root / "links/to-outside");
    holder.RemoveEmptyFolders(W(root / "links"), true);
    EXPECT_TRUE(fs::exists(outside / "keep"));
}

TEST_F(MaintenanceTest, UserSourcesTakeTheMapTypesFromEightInDiscoveryOrder)
{
    WriteFile(program / "MapConfigs/A.ini", kUsableIni);
    WriteFile(program / "MapConfigs/B.ini", kUsableIni);
    WriteFile(program / "MapConfigs/readme.txt", kUsableIni);
    WriteFile(root / "C/mapcfg.ini", kUsableIni);
    WriteFile(root / ".hidden/mapcfg.ini", kUsableIni);
    // A folder named mapcfg.ini is no configuration.
    fs::create_directories(root / "D/mapcfg.ini");

    const auto configs = holder.FindMapConfigs(W(root.path()));
    ASSERT_EQ(configs.size(), 3u);
    EXPECT_EQ(configs[0].first, L"A");
    EXPECT_EQ(configs[0].second, W(program / "MapConfigs/A.ini"));
    EXPECT_EQ(configs[2].first, L"C");
    EXPECT_EQ(configs[2].second, W(root / "C/mapcfg.ini"));

    holder.SetRoot(W(root.path()), GetAppVersion());
    ASSERT_EQ(holder.GetSourceCount(), 11);
    EXPECT_EQ(holder.GetUserMapName(0), L"A");
    EXPECT_EQ(holder.GetUserMapName(1), L"B");
    EXPECT_EQ(holder.GetUserMapName(2), L"C");
    EXPECT_TRUE(boxes.empty());

    // A later root brings no sources of its own.
    TempDir other;
    WriteFile(other / "E/mapcfg.ini", kUsableIni);
    holder.SetRoot(W(other.path()), GetAppVersion());
    EXPECT_EQ(holder.GetSourceCount(), 11);
}

TEST_F(MaintenanceTest, UnusableAndNewerSourcesAreReportedOnce)
{
    const AppVersion v = GetAppVersion();
    WriteFile(program / "MapConfigs/A.ini", kUsableIni);
    WriteFile(program / "MapConfigs/B.ini", "[Other]\nURL=x\n");
    WriteFile(root / "C/mapcfg.ini", kUsableIni);
    WriteFile(root / "N/mapcfg.ini", "[Tiled MAP]\nTolmoVersionMin=" + std::to_string(v.major) + "." +
                                         std::to_string(v.minor + 1) + ".0\nURL=http://h/%X\nFilename=%Y.png\n");
    holder.SetRoot(W(root.path()), v);
    ASSERT_EQ(holder.GetSourceCount(), 11);
    EXPECT_EQ(holder.GetUserMapName(0), L"A");
    EXPECT_EQ(holder.GetUserMapName(1), L"C");
    EXPECT_EQ(holder.GetUserMapName(2), L"N");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, L"Wrong maps");
    EXPECT_EQ(boxes[0].text, L"Following maps won't be loaded (wrong configuration): B");
    EXPECT_EQ(boxes[1].caption, L"Please update Tolmo");
    EXPECT_EQ(boxes[1].text, L"Following maps are for a newer version of Tolmo: N");
}

// A user source named like a built-in map, or like another source, gets a cache folder of its
// own; a source in a folder of the root keeps that folder and its tiles, though a "MapConfigs"
// source of its name loads first. The names "." and ".." (files "..ini" and "...ini") are
// wrong configurations.
TEST_F(MaintenanceTest, UserSourcesNeverShareAFolderWithAnotherMap)
{
    const std::string subPathIni = kUsableIni + "Subpath=%ZOOM_00/%X\n";
    WriteFile(program / "MapConfigs/gmap.ini", kUsableIni);     // the built-in map's name
    WriteFile(program / "MapConfigs/OSM.ini", subPathIni);      // another case of it
    WriteFile(program / "MapConfigs/Topo.ini", kUsableIni);
    WriteFile(program / "MapConfigs/..ini", kUsableIni);        // "."
    WriteFile(program / "MapConfigs/...ini", kUsableIni);       // ".."
    WriteFile(root / "Topo/mapcfg.ini", kUsableIni);            // another source of that name
    holder.SetRoot(W(root.path()), GetAppVersion());
    ASSERT_EQ(holder.GetSourceCount(), 12);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Wrong maps");
    EXPECT_EQ(boxes[0].text, L"Following maps won't be loaded (wrong configuration): .. .");

    struct Case {
        int type;
        std::wstring name;      // as the menu shows it
        std::wstring folder;    // where its tiles go
    } const cases[] = {
        {8, L"OSM", L"OSM~2/5"},
        {9, L"Topo", L"Topo~2/level=6/x=3"},
        {10, L"gmap", L"gmap~2/level=6/x=3"},
        {11, L"Topo", L"Topo/level=6/x=3"},
    };
    const std::vector<char> tile(200, 'x');
    for (const Case& c : cases) {
        EXPECT_EQ(holder.GetUserMapName(c.type - 8), c.name) << c.type;
        const TileKey key(12, uint8_t(c.type), 3, 4);
        std::wstring folder, file;
        ASSERT_TRUE(holder.GetTilePath(key, folder, file, L"")) << c.type;
        EXPECT_EQ(folder.substr(0, c.folder.size()), c.folder) << c.type;
        EXPECT_EQ(holder.WriteTile(key, tile.data(), tile.size()), CGMFileHolder::WriteStored) << c.type;
    }
    // The built-in maps' folders hold none of them.
    EXPECT_FALSE(fs::exists(root / "gmap"));
    EXPECT_FALSE(fs::exists(root / "osm"));
    EXPECT_FALSE(fs::exists(root / "OSM"));
    // Each map finds its own tile and no other's.
    const TileKey builtIn(12, 2, 3, 4);
    EXPECT_FALSE(holder.IsTileCached(builtIn));
    EXPECT_TRUE(holder.IsTileCached(TileKey(12, 10, 3, 4)));
}

// Refreshing a user-defined map queues nothing: its file names cannot be turned back into
// tiles, so its files are no keys.
TEST_F(MaintenanceTest, AUserSourceHasNoOldTilesToRefresh)
{
    WriteFile(program / "MapConfigs/A.ini", kUsableIni);
    holder.SetRoot(W(root.path()), GetAppVersion());
    const std::vector<char> tile(200, 'x');
    for (int x = 0; x < 3; ++x)
        ASSERT_EQ(holder.WriteTile(TileKey(12, 8, x, 4), tile.data(), tile.size()), CGMFileHolder::WriteStored);
    holder.SetOldTileDays(0);
    TileKeySet old;
    EXPECT_EQ(holder.FindOldTiles(8, old, nullptr), 0);
    EXPECT_TRUE(old.empty());
    // The built-in maps still have theirs.
    ASSERT_EQ(holder.WriteTile(TileKey(12, 2, 3, 4), tile.data(), tile.size()), CGMFileHolder::WriteStored);
    EXPECT_EQ(holder.FindOldTiles(2, old, nullptr), 1);
    EXPECT_EQ(old.size(), 1u);
}

TEST_F(MaintenanceTest, MapTypesStopWhereATileKeyCanNoLongerHoldThem)
{
    for (int i = 0; i < 260; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MapConfigs/m%03d.ini", i);
        WriteFile(program / name, kUsableIni);
    }
    holder.SetRoot(W(root.path()), GetAppVersion());
    EXPECT_EQ(holder.GetSourceCount(), CGMFileHolder::kMaxMapType + 1);
}

TEST(MapVersionList, FourListsInstallTheirPrefixesAndTheThirdIsDropped)
{
    CGMFileHolder holder;
    const TileKey map(10, 2, 600, 300), sat(10, 3, 600, 300), topo(10, 4, 600, 300);
    EXPECT_EQ(holder.ParseMapVersions(
                  "var a=[\"http://m0/vt?\",\"http://m1/vt?\"]; b=[\"http://s0/kh?\"] c=[\"x\",\"y\"]\n"
                  "d=[\"http://t0/vt?\", \"http://t1/vt?\"];"),
              0);
    EXPECT_EQ(holder.GetRequestUrl(map).rfind("http://m0/vt?x=600&y=300&zoom=10&hl=", 0), 0u);
    EXPECT_EQ(holder.GetRequestUrl(map).rfind("http://m1/vt?", 0), 0u);
    EXPECT_EQ(holder.GetRequestUrl(map).rfind("http://m0/vt?", 0), 0u);
    EXPECT_EQ(holder.GetRequestUrl(sat).rfind("http://s0/kh?t=t", 0), 0u);
    EXPECT_EQ(holder.GetRequestUrl(topo).rfind("http://t0/vt?", 0), 0u);
    EXPECT_EQ(holder.GetRequestUrl(topo).rfind("http://t1/vt?", 0), 0u);
}

// The prefixes start every tile URL of their maps: only a reply that parses whole, with every
// prefix a plain http URL, is installed; anything else leaves every source as it was.
TEST(MapVersionList, OnlyAWholeListOfHttpPrefixesIsInstalled)
{
    const std::string good = "\"http://m/\"] [\"http://s/\"] [\"c\"] [\"http://t/\"]";
    struct Case {
        std::string text;
        int result;
    } const cases[] = {
        {"", 2},
        {"[\"http://m/\"] [\"http://s/\"] [\"c\"]", 2},      // only three lists
        {"[\"http://m/\"] [\"http://s/", 2},                 // a quotation mark without partner
        {"[\"https://m/\"] [\"http://s/\"] [\"c\"] [\"http://t/\"]", 3},   // another scheme
        {"[\"file:///etc/\"] [\"http://s/\"] [\"c\"] [\"http://t/\"]", 3},
        {"[\"http://m/\"] [\"http:///s/\"] [\"c\"] [\"http://t/\"]", 3},   // no host
        {"[\"http://m/\"] [\"http://s/\"] [\"c\"] [\"http://t/a\r\nX: y\"]", 3}, // a header line
        {"[\"http://m/ x\"] [\"http://s/\"] [\"c\"] [\"http://t/\"]", 3},   // a blank
        {"[\"http://m/\x7F\"] [\"http://s/\"] [\"c\"] [\"http://t/\"]", 3},
        {"[" + good, 0},
        {"[\"http://m/\"] [] [] []", 0}, // empty lists keep their servers
    };
    for (const Case& c : cases) {
        CGMFileHolder holder;
        EXPECT_EQ(holder.ParseMapVersions(c.text), c.result) << c.text;
        const std::string map = holder.GetRequestUrl(TileKey(10, 2, 1, 1));
        const std::string topo = holder.GetRequestUrl(TileKey(10, 4, 1, 1));
        if (c.result == 0) {
            EXPECT_EQ(map.rfind("http://m/x=1", 0), 0u) << c.text;
            continue;
        }
        // Nothing installed: the built-in servers rotate on.
        EXPECT_EQ(map.rfind("http://m/", 0), std::string::npos) << c.text;
        EXPECT_EQ(topo.rfind("http://t/", 0), std::string::npos) << c.text;
    }
    // The third list is never used, so nothing is asked of its entries.
    CGMFileHolder holder;
    EXPECT_EQ(holder.ParseMapVersions("[\"http://m/\"] [\"http://s/\"] [\"not a URL\"] [\"http://t/\"]"), 0);
}
