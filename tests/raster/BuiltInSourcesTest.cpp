/*
 * Exercises the eight built-in raster map sources through the interface they share, without any
 * network access. A tile key of level, map type, column and row goes in, and a request URL or a
 * cache folder and file name comes out; ParseFileName then has to turn the file name back into the
 * same key. Each source hands out its servers in rotation, so the expected host in a URL depends
 * on how many URLs that object has produced before. The language comes from the locale
 * environment, which is why some tests pin it before they construct a source.
 */
#include "raster/BuiltInSources.h"

#include "platform/Paths.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The order is part of the contract: a source's position here equals its GetMapType(), and the
// tests below use the index both to pick a source and as the type in a key. A new source goes at
// the end, with its type as the next number.
std::vector<std::unique_ptr<CRasterMapSource>> AllSources()
{
    std::vector<std::unique_ptr<CRasterMapSource>> s;
    s.push_back(std::make_unique<CNullSource>());
    s.push_back(std::make_unique<COSMSource>());
    s.push_back(std::make_unique<CGMapSource>());
    s.push_back(std::make_unique<CGSatSource>());
    s.push_back(std::make_unique<CGTopoSource>());
    s.push_back(std::make_unique<CMSMapSource>());
    s.push_back(std::make_unique<CMSSatSource>());
    s.push_back(std::make_unique<CMSHybSource>());
    return s;
}

} // namespace

TEST(BuiltInSources, NamesTypesAndPhotographs)
{
    const auto sources = AllSources();
    const wchar_t* names[] = {L"", L"osm", L"gmap", L"gsat", L"gtopo", L"msmap", L"mssat", L"mshyb"};
    const bool satellite[] = {false, false, false, true, false, false, true, true};
    for (size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(sources[i]->GetName(), names[i]);
        EXPECT_EQ(sources[i]->GetMapType(), int(i));
        EXPECT_EQ(sources[i]->IsSatellite(), satellite[i]) << i;
        // Starts away from the expected result, so a GetDemoPoint that wrote nothing would fail.
        // The scale goes the other way: it must come back as the caller set it.
        GeoPoint demo(5, 5);
        double scale = 3.5;
        sources[i]->GetDemoPoint(demo, scale);
        EXPECT_EQ(demo, GeoPoint(0, 0));
        EXPECT_EQ(scale, 3.5);
    }
    // These three build their file names from the same digits, and aerial and hybrid share an
    // extension too, so the prefix letter is what tells their files apart.
    CMSMapSource r;
    CMSSatSource a;
    CMSHybSource h;
    EXPECT_EQ(r.GetExtension(), L".png");
    EXPECT_EQ(r.GetPrefixLetter(), L"r");
    EXPECT_EQ(a.GetExtension(), L".jpeg");
    EXPECT_EQ(a.GetPrefixLetter(), L"a");
    EXPECT_EQ(h.GetExtension(), L".jpeg");
    EXPECT_EQ(h.GetPrefixLetter(), L"h");
}

TEST(BuiltInSources, LanguageCode)
{
    // Takes three-letter Windows language names as well as two-letter codes. An empty name stays
    // empty; the fall back to English is not made here.
    EXPECT_EQ(CRasterMapSource::MakeLanguageCode(L"DEU"), "de");
    EXPECT_EQ(CRasterMapSource::MakeLanguageCode(L"ENU"), "en");
    EXPECT_EQ(CRasterMapSource::MakeLanguageCode(L"fr"), "fr");
    EXPECT_EQ(CRasterMapSource::MakeLanguageCode(L""), "");
    {
        // Set before the source is constructed, so the result does not depend on whether the
        // language is read then or at the first request.
        ScopedEnv all("LC_ALL", "de_DE.UTF-8");
        CGMapSource map;
        EXPECT_STREQ(map.GetLanguageCode(), "de");
        EXPECT_EQ(map.GetRequestUrl(TileKey(10, 2, 1, 2)), "http://mt0.google.com/mt?x=1&y=2&zoom=10&hl=de");
    }
    {
        // With the two stronger variables out of the way, LANG decides. Its value is cased the
        // wrong way round on purpose: the part before the underscore is taken and put in lower
        // case, giving "pt".
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "PT_br");
        EXPECT_STREQ(COSMSource().GetLanguageCode(), "pt");
    }
    {
        // The C locale names no language, so English is used.
        ScopedEnv all("LC_ALL", "C.UTF-8");
        EXPECT_STREQ(COSMSource().GetLanguageCode(), "en");
    }
}

TEST(BuiltInSources, RequestUrls)
{
    // LC_ALL overrides the other locale variables, which keeps "hl=en" stable on a machine set to
    // another language.
    ScopedEnv all("LC_ALL", "en_GB.UTF-8");
    COSMSource osm;
    CGMapSource map;
    CGSatSource sat;
    CGTopoSource topo;
    CMSMapSource live;
    CMSSatSource aerial;
    CMSHybSource hybrid;
    CNullSource none;
    EXPECT_EQ(none.GetRequestUrl(TileKey(5, 0, 1, 1)), "");
    // Key levels count down as the map gets finer, while this server's zoom counts up: 17 - 5 =
    // 12, and level 17 is the single world tile at zoom 0. The gmap and gtopo URLs carry the key's
    // level unchanged.
    EXPECT_EQ(osm.GetRequestUrl(TileKey(5, 1, 2200, 1343)), "http://tile.openstreetmap.org/12/2200/1343.png");
    EXPECT_EQ(osm.GetRequestUrl(TileKey(17, 1, 0, 0)), "http://tile.openstreetmap.org/0/0/0.png");
    EXPECT_EQ(map.GetRequestUrl(TileKey(10, 2, 600, 300)), "http://mt0.google.com/mt?x=600&y=300&zoom=10&hl=en");
    EXPECT_EQ(topo.GetRequestUrl(TileKey(10, 4, 600, 300)),
              "http://mt0.google.com/mt?n=404&v=w2p.81&hl=en&x=600&y=300&zoom=10&hl=en");
    // The name is a "t" for the world plus one letter for each level below 17, from the highest
    // bit of x and y down. The letters q, r, s, t stand for the (x, y) bits (0,0), (1,0), (1,1),
    // (0,1), so x=1, y=0 at level 16 gives "tr".
    EXPECT_EQ(sat.GetRequestUrl(TileKey(16, 3, 1, 0)), "http://khm0.google.com/kh?n=404&v=20&t=tr");
    // Second request from the same object, hence khm1 instead of khm0.
    EXPECT_EQ(sat.GetRequestUrl(TileKey(17, 3, 0, 0)), "http://khm1.google.com/kh?n=404&v=20&t=t");
    EXPECT_EQ(aerial.GetRequestUrl(TileKey(16, 6, 1, 0)), "http://a0.ortho.tiles.virtualearth.net/tiles/a1.jpeg?g=45");
    // One digit per level below 17, each being x bit + 2 * y bit. For x=3 (011) and y=5 (101) that
    // is 2, 1, 3.
    EXPECT_EQ(live.GetRequestUrl(TileKey(14, 5, 3, 5)), "http://r0.ortho.tiles.virtualearth.net/tiles/r213.png?g=45");
    // The leading zero has to stay, because the number of digits is what gives the level: 17 - 2 =
    // 15.
    EXPECT_EQ(hybrid.GetRequestUrl(TileKey(15, 7, 1, 1)), "http://h0.ortho.tiles.virtualearth.net/tiles/h03.jpeg?g=45");
}

TEST(BuiltInSources, ServersRotate)
{
    CMSSatSource aerial;
    std::vector<std::string> seen;
    // One call more than there are servers, to see the rotation wrap.
    for (int i = 0; i < 5; ++i)
        seen.push_back(aerial.GetNextServer());
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(seen[size_t(n)], "http://a" + std::to_string(n) + ".ortho.tiles.virtualearth.net/tiles/");
    EXPECT_EQ(seen[4], seen[0]);

    // Each download URL takes the next server.
    CGMapSource map;
    for (int n : {0, 1, 2, 3, 0})
        EXPECT_EQ(map.GetRequestUrl(TileKey(17, 2, 0, 0)).substr(0, 10), "http://mt" + std::to_string(n));

    std::vector<std::string> list = {"http://one/?", "http://two/?"};
    // The list is taken over, not copied: the caller's vector is empty afterwards. The rotation
    // also starts again at the first entry, although the five requests above had left it at the
    // second of the old servers.
    map.SetServerList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(map.GetNextServer(), "http://one/?");
    EXPECT_EQ(map.GetNextServer(), "http://two/?");
    EXPECT_EQ(map.GetNextServer(), "http://one/?");

    // A source without servers has none to give.
    COSMSource osm;
    // osm still builds request URLs, as its address does not come from the server list.
    EXPECT_EQ(osm.GetNextServer(), "");
    std::vector<std::string> empty;
    // An empty list really does clear the servers. A caller that wants to keep the old ones must
    // not pass it on.
    map.SetServerList(empty);
    EXPECT_EQ(map.GetNextServer(), "");
}

TEST(BuiltInSources, OverlongUrlIsNotSentCutShort)
{
    CGMapSource map;
    // The prefix has 12 + 240 + 1 = 253 characters. The query adds 19 and the two-letter language
    // code 2, which makes 274, and the answer is an empty string instead of a truncated URL.
    std::vector<std::string> list = {"http://host/" + std::string(240, 'a') + "?"};
    map.SetServerList(list);
    EXPECT_EQ(map.GetRequestUrl(TileKey(17, 2, 0, 0)), "");
    // One that just fits is sent whole.
    std::vector<std::string> fits = {std::string(255 - std::string("x=0&y=0&zoom=17&hl=").size() - 2, 'b')};
    // 255 - 19 - 2 = 234 characters of prefix, so the finished URL has exactly 255. The 2 assumes
    // a two-letter language code.
    map.SetServerList(fits);
    EXPECT_EQ(map.GetRequestUrl(TileKey(17, 2, 0, 0)).size(), 255u);
}

TEST(BuiltInSources, FileNamesAndFolders)
{
    TempDir dir;
    const std::wstring root = platform::FromUtf8(dir.path().string());
    // The source index and the type inside the key must agree, since the parsed key is compared
    // with this one in full.
    struct Case { size_t source; TileKey key; const wchar_t* file; const wchar_t* relativeFolder; };
    // The folder's level is 18 minus the key's level, one more than the zoom in an osm URL: key
    // level 5 is zoom 12 there but lies in "level=13". Level 17 gives "level=1".
    const Case cases[] = {
        {1, TileKey(5, 1, 2200, 1343), L"osm-x=2200&y=1343&zoom=5.png", L"osm/level=13/x=2200"},
        {2, TileKey(10, 2, 600, 300), L"x=600&y=300&zoom=10.png", L"gmap/level=8/x=600"},
        {3, TileKey(17, 3, 0, 0), L"t.jpg", L"gsat/level=1/x=0"},
        {3, TileKey(14, 3, 3, 5), L"ttrs.jpg", L"gsat/level=4/x=3"},
        {4, TileKey(10, 4, 600, 300), L"x=600&y=300&zoom=10.jpg", L"gtopo/level=8/x=600"},
        {5, TileKey(14, 5, 3, 5), L"r213.png", L"msmap/level=4/x=3"},
        {6, TileKey(16, 6, 1, 0), L"a1.jpeg", L"mssat/level=2/x=1"},
        {7, TileKey(17, 7, 0, 0), L"h.jpeg", L"mshyb/level=1/x=0"},
    };
    const auto sources = AllSources();
    for (const Case& c : cases) {
        CRasterMapSource& s = *sources[c.source];
        std::wstring folder, file;
        ASSERT_TRUE(s.GetTilePath(c.key, folder, file, L""));
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(folder, c.relativeFolder);
        // With a root, the call also creates the tile's folder below it, so asking for a path has
        // a side effect on disk.
        ASSERT_TRUE(s.GetTilePath(c.key, folder, file, root));
        EXPECT_EQ(folder, root + L"/" + c.relativeFolder);
        EXPECT_TRUE(std::filesystem::is_directory(platform::ToUtf8(folder)));
        // No case has these values, so a field that ParseFileName failed to set would show up.
        TileKey back(9, 9, 9, 9);
        ASSERT_TRUE(s.ParseFileName(back, file)) << platform::ToUtf8(file);
        EXPECT_EQ(back, c.key);
    }

    // An empty root creates nothing; the root itself is never created.
    TempDir other;
    // The working directory belongs to the whole process and is put back below. Use EXPECT, not
    // ASSERT, until then: a failed ASSERT returns at once and would leave later tests in the
    // temporary folder.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(other.path());
    std::wstring folder, file;
    sources[2]->GetTilePath(TileKey(10, 2, 600, 300), folder, file, L"");
    EXPECT_TRUE(std::filesystem::is_empty(other.path()));
    const std::wstring missing = root + L"/missing";
    sources[2]->GetTilePath(TileKey(10, 2, 600, 300), folder, file, missing);
    EXPECT_FALSE(std::filesystem::exists(platform::ToUtf8(missing)));
    std::filesystem::current_path(cwd);

    // No map: no path.
    folder = L"untouched";
    file = L"untouched";
    // On failure the output strings keep what the caller had in them.
    EXPECT_FALSE(sources[0]->GetTilePath(TileKey(10, 0, 1, 1), folder, file, root));
    EXPECT_EQ(folder, L"untouched");
    EXPECT_EQ(file, L"untouched");
}

TEST(BuiltInSources, EveryTileNameParsesBack)
{
    const auto sources = AllSources();
    // A fixed seed, so a failure comes back with the same tiles on the next run.
    std::mt19937 rng(3);
    // Starts at 1 because the source at index 0 has no tile paths.
    for (size_t s = 1; s < sources.size(); ++s) {
        for (int level = 0; level <= 17; ++level) {
            // Tiles along one axis: 1 at level 17, 131072 at level 0.
            const uint32_t n = 1u << (17 - level);
            for (int i = 0; i < 20; ++i) {
                // The first two rounds take opposite corners, (0, n-1) and (n-1, 0), where the
                // names have their extreme digits; the rest are random.
                const int x = i == 0 ? 0 : i == 1 ? int(n - 1) : int(rng() % n);
                const int y = i == 0 ? int(n - 1) : i == 1 ? 0 : int(rng() % n);
                const TileKey key(uint8_t(level), uint8_t(s), x, y);
                std::wstring folder, file;
                ASSERT_TRUE(sources[s]->GetTilePath(key, folder, file, L""));
                TileKey back;
                ASSERT_TRUE(sources[s]->ParseFileName(back, file)) << s << " " << platform::ToUtf8(file);
                ASSERT_EQ(back, key) << s << " " << platform::ToUtf8(file);
                // No other source takes it for its own.
                for (size_t t = 0; t < sources.size(); ++t) {
                    TileKey other;
                    // A file name alone has to identify its source, since converting an old cache
                    // sorts tiles out of folders with unrelated names. gmap and gtopo names, for
                    // instance, differ just in .png and .jpg.
                    if (t != s) {
                        EXPECT_FALSE(sources[t]->ParseFileName(other, file)) << t << " took " << platform::ToUtf8(file);
                    }
                }
            }
        }
    }
}

TEST(BuiltInSources, NamesThatAreNoTiles)
{
    COSMSource osm;
    CGMapSource map;
    CGSatSource sat;
    CGTopoSource topo;
    CMSSatSource aerial;
    CMSMapSource live;
    CNullSource none;
    // The key matters for accepted names; for the others it stays empty and is not compared.
    struct Case { const CRasterMapSource* source; const wchar_t* name; bool tile; TileKey key; };
    const Case cases[] = {
        {&map, L"x=1&y=2&zoom=3.png", true, TileKey(3, 2, 1, 2)},
        {&map, L"x=1&y=2&zoom=3.png.bak", false, {}},   // text follows the first .png
        {&map, L"x=1&y=2.png", false, {}},             // only two numbers
        {&map, L"x=1&y=2&zoom=3.jpg", false, {}},
        {&map, L"x=-4&y=+2&zoom=3.png", true, TileKey(3, 2, -4, 2)},
        {&map, L"x=1&y=2&zoom=300.png", false, {}},     // no such level
        {&map, L"x=99999999999&y=2&zoom=3.png", false, {}},
        {&map, L"x=16777216&y=2&zoom=3.png", false, {}}, // beyond the key's 24 bits
        {&map, L"", false, {}},
        {&topo, L"x=1&y=2&zoom=3.jpg", true, TileKey(3, 4, 1, 2)},
        {&topo, L"x=1&y=2&zoom=3.png", false, {}},
        {&osm, L"osm-x=7&y=8&zoom=9.png", true, TileKey(9, 1, 7, 8)},
        {&osm, L"x=7&y=8&zoom=9.png", false, {}},
        {&sat, L"t.jpg", true, TileKey(17, 3, 0, 0)},
        {&sat, L"xr.jpg", true, TileKey(16, 3, 1, 0)},  // the first letter is not examined
        {&sat, L"tqz.jpg", false, {}},
        {&sat, L".jpg", false, {}},
        {&sat, L"t.jpg.old", false, {}},
        {&sat, L"tqqqqqqqqqqqqqqqqqq.jpg", false, {}},  // 19 letters: finer than any level
        {&sat, L"tqqqqqqqqqqqqqqqqq.jpg", true, TileKey(0, 3, 0, 0)},
        {&aerial, L"a1.jpeg", true, TileKey(16, 6, 1, 0)},
        {&aerial, L"a1.png", true, TileKey(16, 6, 1, 0)},  // the extension's letters are not compared
        {&aerial, L"a1.jpegxx", false, {}},                // too long after the dot
        {&aerial, L"a14.jpeg", false, {}},
        {&aerial, L"r1.jpeg", false, {}},
        {&aerial, L"a1", false, {}},
        {&aerial, L"a", false, {}},
        {&aerial, L"", false, {}},
        {&aerial, L"a.jpeg", true, TileKey(17, 6, 0, 0)},
        {&aerial, L"a000000000000000000.jpeg", false, {}}, // 18 digits: finer than any level
        {&live, L"r33.png", true, TileKey(15, 5, 3, 3)},
        {&none, L"x=1&y=2&zoom=3.png", false, {}},
    };
    for (const Case& c : cases) {
        // Preset so that a refused name can be seen to leave the caller's key as it was, even when
        // part of the name had parsed.
        TileKey key(1, 1, 1, 1);
        EXPECT_EQ(c.source->ParseFileName(key, c.name), c.tile) << platform::ToUtf8(c.name);
        EXPECT_EQ(key, c.tile ? c.key : TileKey(1, 1, 1, 1)) << platform::ToUtf8(c.name);
    }
}
