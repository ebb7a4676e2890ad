/*
 * Drives CUserWMSMapSource with small ini texts and checks what comes back: its state, request
 * URLs, tile folders and files, and demo point. The fixture writes a text to map.ini in a
 * temporary folder and constructs a source on it; tiles are then named by ZoomOne through AtZoom.
 * Three tests at the start take the free helpers alone: version parsing, number reading and folder
 * creation. Folders are made on disk only under temporary roots, so a test can check both what was
 * made and what was not.
 */
#include "raster/UserWMSMapSource.h"

#include "foundation/Geodesy.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Make writes the same map.ini at each call, so the tests finish with one source before they make
// the next.
class UserWMSMapSourceTest : public ::testing::Test {
protected:
    // Writes the ini text and makes a source of it, for program version 1.2.3 by default.
    std::unique_ptr<CUserWMSMapSource> Make(const std::string& text, int major = 1, int minor = 2,
                                            int patch = 3, const std::wstring& root = L"")
    {
        const fs::path file = dir_ / "map.ini";
        // The stream is a temporary that ends with this statement, so the text is flushed and
        // closed before the source opens the file. Binary mode keeps line ends and odd bytes as
        // given.
        std::ofstream(file, std::ios::binary) << text;
        return std::make_unique<CUserWMSMapSource>(8, L"MyMap", platform::FromUtf8(file.string()),
                                                   root, major, minor, patch);
    }
    // Builds the path only; a test that wants the folder to exist creates it itself.
    std::wstring Root() const { return platform::FromUtf8(dir_.path().string()) + L"/cache"; }

    TempDir dir_;
};

// TileKey level L is ZoomOne 18 - L.
TileKey AtZoom(int zoomOne, int x, int y) { return TileKey(uint8_t(18 - zoomOne), 8, x, y); }

// ZoomOne18 names the section whose templates replace the main ones at that zoom; the other zooms
// use the main section.
const char kExample[] =
    "[Tiled MAP]\r\n"
    "URL=http://a.example/tiles/%ZOOM_00/%X/%Y.png\r\n"
    "Filename=%Y.png\r\n"
    "Subpath=%ZOOM_00/%X\r\n"
    "ZoomOne18=Detail\r\n"
    "DemoPointLon=13.4\r\n"
    "DemoPointLat=52.5\r\n"
    "[Detail]\r\n"
    "URL=http://b.example/hd/%QKEY.jpg\r\n"
    "Filename=%QKEY.jpg\r\n";

} // namespace

TEST(UserWMSHelpers, ParseVersionString)
{
    // A part without digits is 0 and does not stop the later ones: " 3.x.5" gives 3, 0, 5. A
    // fourth part is dropped, and a number too large for int stops at 2147483647.
    struct Case {
        const wchar_t* text;
        int major, minor, patch;
    } cases[] = {
        {L"2", 2, 0, 0},          {L"", 0, 0, 0},     {L"1.2.3.4", 1, 2, 3},
        {L"1.10.7", 1, 10, 7},    {L" 3.x.5", 3, 0, 5}, {L"-1.2", -1, 2, 0},
        {L"99999999999999999999.1", 2147483647, 1, 0},
    };
    for (const Case& c : cases) {
        const VersionNumbers v = ParseVersionString(c.text);
        EXPECT_EQ(v.major, c.major) << platform::ToUtf8(c.text);
        EXPECT_EQ(v.minor, c.minor) << platform::ToUtf8(c.text);
        EXPECT_EQ(v.patch, c.patch) << platform::ToUtf8(c.text);
    }
}

TEST(UserWMSHelpers, ReadDoubleAsAtof)
{
    CSimpleIniA ini(false, false, false);
    const char text[] = "[s]\na= 12.5e1xyz\nb=-0.25\nc=abc\nd=1e999\ne=nan\n";
    // The size leaves out the terminating zero of the array.
    ASSERT_GE(ini.LoadData(text, sizeof text - 1), 0);
    // Reading stops at the first character that cannot belong to the number: 12.5e1 is 125 and
    // "xyz" is ignored.
    EXPECT_DOUBLE_EQ(CUserWMSMapSource::ReadDouble(ini, "s", "a", "0"), 125.0);
    EXPECT_DOUBLE_EQ(CUserWMSMapSource::ReadDouble(ini, "s", "b", "0"), -0.25);
    EXPECT_DOUBLE_EQ(CUserWMSMapSource::ReadDouble(ini, "s", "c", "0"), 0.0);
    // Too large for a double: 0 comes back, not infinity.
    EXPECT_DOUBLE_EQ(CUserWMSMapSource::ReadDouble(ini, "s", "d", "0"), 0.0);
    EXPECT_DOUBLE_EQ(CUserWMSMapSource::ReadDouble(ini, "s", "e", "0"), 0.0);
    // The default is given as text and parsed like a value from the file.
    EXPECT_DOUBLE_EQ(CUserWMSMapSource::ReadDouble(ini, "s", "missing", "7.5"), 7.5);
}

TEST(UserWMSHelpers, CreateFolderPathMakesEachFolder)
{
    TempDir dir;
    const std::wstring root = platform::FromUtf8(dir.path().string());
    // Both separators split the path, even mixed in one text.
    CreateFolderPath(root, L"a\\b/c");
    EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
    CreateFolderPath(L"", L"x/y"); // nothing, and no crash
    // A relative path, so this would find a folder made in the working folder if the empty root
    // were ignored.
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(UserWMSMapSourceTest, ExampleFileWithPerZoomTemplates)
{
    auto s = Make(kExample);
    EXPECT_EQ(s->GetState(), CUserWMSMapSource::StateUsable);
    EXPECT_EQ(s->GetName(), L"MyMap");
    EXPECT_EQ(s->GetMapType(), 8);

    const TileKey tile = AtZoom(12, 2200, 1343);
    // %ZOOM_00 gives ZoomOne less one, here 12 - 1 = 11.
    EXPECT_EQ(s->GetRequestUrl(tile), "http://a.example/tiles/11/2200/1343.png");
    std::wstring folder, file;
    ASSERT_TRUE(s->GetTilePath(tile, folder, file, L""));
    EXPECT_EQ(folder, L"MyMap/11/2200");
    EXPECT_EQ(file, L"1343.png");

    // ZoomOne 18 comes from the Detail section, which has no Subpath: the standard layout.
    const TileKey detail = AtZoom(18, 5, 6);
    // rfind at position 0 asks whether the URL starts with this text; the tile code after it is
    // left unchecked.
    EXPECT_EQ(s->GetRequestUrl(detail).rfind("http://b.example/hd/", 0), 0u);
    ASSERT_TRUE(s->GetTilePath(detail, folder, file, L""));
    // The standard layout uses ZoomOne itself, 18, and not the 17 that %ZOOM_00 would give.
    EXPECT_EQ(folder, L"MyMap/level=18/x=5");
    EXPECT_EQ(file.substr(file.size() - 4), L".jpg");

    GeoPoint point;
    double scale = 0;
    s->GetDemoPoint(point, scale);
    EXPECT_EQ(point.lon, DegreesToUnits(13.4));
    EXPECT_EQ(point.lat, DegreesToUnits(52.5));
    EXPECT_DOUBLE_EQ(scale, 4.0); // no DemoPointZoomOne: zoom 14

    TileKey key(3, 8, 1, 2);
    // Any name is accepted and the key keeps the value it had before the call.
    EXPECT_TRUE(s->ParseFileName(key, L"anything"));
    EXPECT_EQ(key, TileKey(3, 8, 1, 2));
}

TEST_F(UserWMSMapSourceTest, FoldersCreatedUnderTheRoot)
{
    const std::wstring root = Root();
    fs::create_directory(platform::ToUtf8(root));
    // No Subpath: root/name/level=ZoomOne/x=column.
    auto plain = Make("[Tiled MAP]\nURL=http://h/%X\nFilename=%Y.png\n", 1, 2, 3, root);
    std::wstring folder, file;
    // The call that composes the path also makes the folders, which is why the disk can be checked
    // straight after it.
    ASSERT_TRUE(plain->GetTilePath(AtZoom(12, 2200, 7), folder, file, root));
    EXPECT_EQ(folder, root + L"/MyMap/level=12/x=2200");
    EXPECT_TRUE(fs::is_directory(platform::ToUtf8(folder)));

    // A Subpath with backslashes: folders made with "/", and the folder returned is the one
    // that was made.
    auto back = Make("[Tiled MAP]\nFilename=%Y.png\nSubpath=%ZOOM_00\\%X\n", 1, 2, 3, root);
    // This ini has no URL: the tile path depends only on the file and folder templates.
    ASSERT_TRUE(back->GetTilePath(AtZoom(12, 2200, 7), folder, file, root));
    EXPECT_EQ(folder, root + L"/MyMap/11/2200");
    EXPECT_TRUE(fs::is_directory(platform::ToUtf8(folder)));
}

TEST_F(UserWMSMapSourceTest, VersionRequirement)
{
    // Make passes program version 1.2.3. The first part that differs decides, so 0.9.9 is older
    // although its 9s are larger, and "1.2" counts as 1.2.0. An empty requirement is met by this
    // version too.
    struct Case {
        const char* need;
        int state;
    } cases[] = {
        {"1.2.3", CUserWMSMapSource::StateUsable}, {"1.2.4", CUserWMSMapSource::StateNewerVersion},
        {"1.3.0", CUserWMSMapSource::StateNewerVersion}, {"2.0.0", CUserWMSMapSource::StateNewerVersion},
        {"1.2", CUserWMSMapSource::StateUsable},   {"0.9.9", CUserWMSMapSource::StateUsable},
        {"", CUserWMSMapSource::StateUsable},
    };
    for (const Case& c : cases) {
        auto s = Make(std::string("[Tiled MAP]\nTolmoVersionMin=") + c.need +
                      "\nURL=http://h/%X\nFilename=%Y.png\n");
        EXPECT_EQ(s->GetState(), c.state) << c.need;
        // A file for a newer program still works.
        EXPECT_EQ(s->GetRequestUrl(AtZoom(3, 4, 5)), "http://h/4") << c.need;
    }
}

TEST_F(UserWMSMapSourceTest, WrongConfigurations)
{
    // The junk string needs its explicit length of 14, because it contains zero bytes and would
    // otherwise end after two. The last text passes the size limit by its section line and key.
    const std::string cases[] = {
        "",                                  // empty file
        "[Other]\nURL=http://h/\n",          // no main section
        "[Tiled MAP]\n[Other]\nURL=x\n",     // main section without keys
        std::string("\xff\xfe\x00[\x00garbage\x01\x02", 14), // binary junk
        "[Tiled MAP]\nURL=" + std::string(CUserWMSMapSource::kMaxFileSize, 'a') + "\n", // huge
    };
    // The label is the length, as the text itself may be binary or huge.
    for (const std::string& text : cases)
        EXPECT_EQ(Make(text)->GetState(), CUserWMSMapSource::StateWrongConfig) << text.size();

    // Made without the fixture's Make, which would write the file first.
    CUserWMSMapSource missing(8, L"M", L"/nonexistent/dir/map.ini", L"", 1, 0, 0);
    EXPECT_EQ(missing.GetState(), CUserWMSMapSource::StateWrongConfig);
    CUserWMSMapSource folder(8, L"M", platform::FromUtf8(dir_.path().string()), L"", 1, 0, 0);
    EXPECT_EQ(folder.GetState(), CUserWMSMapSource::StateWrongConfig);
}

TEST_F(UserWMSMapSourceTest, SharedAndMissingOverrideSections)
{
    // Section and key names match in any letter case, and two zooms may share one section.
    auto s = Make("[Tiled MAP]\nURL=http://main/%X\nFilename=%Y.png\n"
                  "zoomone17=Fine\nZoomOne18=fine\nZoomOne5=Nowhere\n"
                  "[FINE]\nurl=http://fine/%X\nFILENAME=f%Y.png\n");
    // ZoomOne5 names a section that is not there, yet the source stays usable; only that zoom is
    // affected.
    EXPECT_EQ(s->GetState(), CUserWMSMapSource::StateUsable);
    EXPECT_EQ(s->GetRequestUrl(AtZoom(17, 1, 2)), "http://fine/1");
    EXPECT_EQ(s->GetRequestUrl(AtZoom(18, 1, 2)), "http://fine/1");
    EXPECT_EQ(s->GetRequestUrl(AtZoom(16, 1, 2)), "http://main/1");
    // A section that does not exist: empty templates, no fallback to the main ones.
    EXPECT_EQ(s->GetRequestUrl(AtZoom(5, 1, 2)), "");
    std::wstring folder, file;
    EXPECT_FALSE(s->GetTilePath(AtZoom(5, 1, 2), folder, file, L""));
    EXPECT_TRUE(folder.empty() && file.empty());
}

TEST_F(UserWMSMapSourceTest, TemplatesThatLeaveTheFolderAreRefused)
{
    // A second folder, apart from the fixture's, so that map.ini does not spoil the check for
    // emptiness at the end.
    TempDir root;
    const std::wstring rootText = platform::FromUtf8(root.path().string());
    // The file name may hold no separator and no parent step; the subpath may be nested but must
    // be relative, stay below the map's folder and not come out empty.
    const char* hostile[] = {
        "Filename=../../%Y.png\n",
        "Filename=a/b.png\n",
        "Filename=..\n",
        "Filename=%Y.png\nSubpath=../%X\n",
        "Filename=%Y.png\nSubpath=%X\\..\\..\\etc\n",
        "Filename=%Y.png\nSubpath=/etc/%X\n",
        "Filename=%Y.png\nSubpath=%1,30X\n", // evaluates to nothing
    };
    for (const char* keys : hostile) {
        auto s = Make(std::string("[Tiled MAP]\nURL=http://h/\n") + keys);
        // Filled beforehand, so the check shows that a refusal clears both results.
        std::wstring folder = L"old", file = L"old";
        EXPECT_FALSE(s->GetTilePath(AtZoom(12, 2200, 7), folder, file, rootText)) << keys;
        EXPECT_TRUE(folder.empty() && file.empty()) << keys;
    }
    // Nothing was created anywhere, inside or outside the root.
    EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST_F(UserWMSMapSourceTest, UrlCharactersNarrowedToLowByte)
{
    // Latin-1 file (no byte-order mark): e-acute stays the byte 0xE9.
    auto latin = Make("[Tiled MAP]\nURL=http://h/caf\xe9/%X\nFilename=%Y.png\n");
    EXPECT_EQ(latin->GetRequestUrl(AtZoom(3, 4, 5)), "http://h/caf\xe9/4");
    // UTF-8 file: U+0153 narrows to 0x53 ("S").
    auto utf8 = Make("\xef\xbb\xbf[Tiled MAP]\nURL=http://h/\xc5\x93/%X\nFilename=%Y.png\n");
    // 0x153 keeps only its low byte, 0x53.
    EXPECT_EQ(utf8->GetRequestUrl(AtZoom(3, 4, 5)), "http://h/S/4");
    // U+010A would narrow to a line feed inside the request: refused.
    auto crlf = Make("\xef\xbb\xbf[Tiled MAP]\nURL=http://h/\xc4\x8aHost: x\nFilename=%Y.png\n");
    // 0x10A would become 0x0A, which ends a line in an HTTP request; the whole URL is dropped, not
    // just that character.
    EXPECT_EQ(crlf->GetRequestUrl(AtZoom(3, 4, 5)), "");
}

TEST_F(UserWMSMapSourceTest, DemoZoomAndHugeValues)
{
    // The scale is 2 to the power 16 - ZoomOne: 14 gives 4 and 16 gives 1. Values out of range are
    // clamped to 1..18, hence 2^-2 = 0.25 and 2^15 = 32768 for the two huge ones.
    struct Case {
        const char* keys;
        double scale;
    } cases[] = {
        {"DemoPointZoomOne=14\n", 4.0},
        {"DemoPointZoomOne=16\n", 1.0},
        {"DemoPointZoomOne=99999999999999999999\n", 0.25},
        {"DemoPointZoomOne=-99999999999999999999\n", 32768.0},
    };
    for (const Case& c : cases) {
        auto s = Make(std::string("[Tiled MAP]\nURL=x\n") + c.keys +
                      "DemoPointLon=1e308\nDemoPointLat=-1e400\n");
        GeoPoint point;
        double scale = 0;
        s->GetDemoPoint(point, scale);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.keys;
        EXPECT_EQ(point.lon, DegreesToUnits(1e308)) << c.keys; // clamped, no overflow
        EXPECT_EQ(point.lat, 0) << c.keys;                     // not finite: 0
    }
}
