// The atlas: its list kept in the settings store, the maps it chooses to draw, the progress it
// reports while reading maps, and the outlines of maps too detailed for the scale.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "AtlasTestSupport.h"
#include "CallRecorder.h"
#include "display/IListAcceptor.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "vectormap/Atlas.h"

using namespace imgtest;
namespace fs = std::filesystem;

namespace {

// Drives CAtlas with small map files and a settings key, and checks it from outside: the bytes it
// stores, its draw list, and the calls that reach a recording painter, list or status. The usual
// path is Init to load the list, AddMap to extend it, then PrepareView to choose maps for a scale
// and the painter's view before anything is drawn. Expected lists are built by Record, byte by
// byte, so they do not depend on the atlas's own writer. kEverywhere stops at half the int range,
// so its width, 2147483647, still fits an int.
const GeoRect kEverywhere(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);

// 24-bit map units to GeoPoint units.
GeoRect Units(int32_t w, int32_t s, int32_t e, int32_t n) { return GeoRect(w << 6, s << 6, e << 6, n << 6); }

struct ListRecorder : IListAcceptor {
    void AddItem(const wchar_t* text, int id) override { items.emplace_back(text, id); }
    void UpdateSelectedItem(const wchar_t* text) override { updated = text; }
    std::vector<std::pair<std::wstring, int>> items;
    std::wstring updated;
};

// One list entry as stored: a 32-bit count, the path in UTF-16, a zero unit and the enabled flag,
// all low byte first. The count is in 16-bit units and takes in the zero and the flag, hence the +
// 2: a path of 10 units gives n = 12 and a record of 4 + 24 = 28 bytes. A character outside the
// Basic Multilingual Plane counts as two units.
std::vector<uint8_t> Record(const std::wstring& path, uint16_t enabled)
{
    std::vector<uint8_t> r;
    const std::vector<uint8_t> units = WideToUtf16LE(path);
    const uint32_t n = static_cast<uint32_t>(units.size() / 2 + 2);
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<uint8_t>(n >> (8 * i)));
    r.insert(r.end(), units.begin(), units.end());
    r.push_back(0);
    r.push_back(0);
    r.push_back(static_cast<uint8_t>(enabled));
    r.push_back(0);
    return r;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each test gets the same four files but no list: it adds maps through the atlas or stores a list
// with SetValue. The positions matter to the view tests: small (105000 to 110000) lies wholly
// inside large (100000 to 120000), and far touches neither.
class Atlas : public AtlasTest {
protected:
    // Small maps of our own: a large one, a small one inside it, and one far away.
    void SetUp() override
    {
        AtlasTest::SetUp();
        large = (Dir() / "large.img").wstring();
        small = (Dir() / "small.img").wstring();
        far = (Dir() / "far.img").wstring();
        WriteSmallMap(large, 100000, 100000, 120000, 120000);
        WriteSmallMap(small, 105000, 105000, 110000, 110000);
        WriteSmallMap(far, 300000, 300000, 304000, 304000);
        // Both signatures and a directory, but only a TYP subfile: no map at all.
        typ = (Dir() / "styles.img").wstring();
        ImgBuilder b;
        std::vector<uint8_t> bytes(0x80, 0);
        std::memcpy(&bytes[2], "GARMIN TYP", 10);
        b.AddSubfile("TYP", bytes, b.FirstDataBlock(1));
        WriteFile(typ, b.Build());
    }

    // A missing value comes back as the single byte 0xEE, so that it differs from a value stored
    // with no bytes, which comes back empty. For a missing value, type is left untouched.
    std::vector<uint8_t> Value(const std::wstring& name, uint32_t* type = nullptr)
    {
        uint32_t size = 0, t = 0;
        if (platform::RegQueryValue(key, name, &t, nullptr, &size) != platform::ERROR_SUCCESS)
            return {0xEE}; // missing
        std::vector<uint8_t> data(size);
        platform::RegQueryValue(key, name, &t, data.data(), &size);
        if (type)
            *type = t;
        return data;
    }
    void SetValue(const std::wstring& name, const std::vector<uint8_t>& data, uint32_t type = platform::REG_BINARY)
    {
        ASSERT_EQ(platform::RegSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())),
                  platform::ERROR_SUCCESS);
    }
    // Pairs each path with its enabled flag in list order, so one comparison covers content, order
    // and state.
    std::vector<std::pair<std::wstring, bool>> Listed(const CAtlas& atlas)
    {
        std::vector<std::pair<std::wstring, bool>> out;
        for (const CAtlasEntry& e : atlas.GetEntries())
            out.emplace_back(e.file.GetFileName(), e.enabled);
        return out;
    }
    // Keeps the order of the draw list, which the tests compare as well as the choice of maps.
    std::vector<std::wstring> Drawn(const CAtlas& atlas)
    {
        std::vector<std::wstring> out;
        for (const CIMGFile* f : atlas.GetDrawList())
            out.push_back(f->GetFileName());
        return out;
    }

    std::wstring large, small, far, typ;
};

} // namespace

TEST_F(Atlas, ListRoundTripsThroughTheSettingsInItsOrder)
{
    // A path outside the Basic Multilingual Plane goes through UTF-16 surrogates.
    const std::wstring odd = Dir().wstring() + L"/Karte \u00fc \U0001F5FA.img";
    fs::copy_file(small, Dir() / fs::path(u8"Karte \u00fc \U0001F5FA.img"));
    {
        // The block ends the first atlas before its key is closed below, so the second one can
        // learn the list from the settings alone.
        CAtlas atlas;
        atlas.Init(key);
        CallRecorder painter(kEverywhere);
        for (const auto& p : {small, large, odd, far})
            ASSERT_TRUE(atlas.AddMap(p, painter));
        // The first entry is small, so its flag is the one expected as 0 in the stored list.
        atlas.ToggleEnabled(atlas.GetEntries().front().file.GetMapId());
    }
    const std::vector<uint8_t> saved = Value(L"Atlas");
    EXPECT_EQ(saved, Record(small, 0) + Record(large, 1) + Record(odd, 1) + Record(far, 1));

    // Through the settings file: written at shutdown, read again at the next start.
    platform::RegCloseKey(key);
    // The key is closed before the shutdown and opened again into the same member, so Value and
    // the second atlas work on the new handle.
    platform::RegShutdown();
    ASSERT_EQ(platform::RegOpenKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(Value(L"Atlas"), saved);

    CAtlas again;
    again.Init(key);
    const std::vector<std::pair<std::wstring, bool>> expected = {{small, false}, {large, true}, {odd, true}, {far, true}};
    EXPECT_EQ(Listed(again), expected);
    // Every listed file is opened again: its area is known.
    EXPECT_EQ(again.GetEntries().back().file.GetBounds(), Units(300000, 300000, 304000, 304000));

    ListRecorder list;
    again.ListMaps(list);
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.items[0].first, L"- " + small);
    EXPECT_EQ(list.items[1].first, L"+ " + large);
    // The id handed to the list is the map id, not a row number; here the second map's id is one
    // above the first's.
    EXPECT_EQ(list.items[1].second, again.GetEntries().begin()->file.GetMapId() + 1);
    again.ToggleEnabled(list.items[1].second);
    again.UpdateListItem(list.items[1].second, list);
    EXPECT_EQ(list.updated, L"- " + large);
    EXPECT_EQ(again.GetMapById(list.items[1].second).GetFileName(), large);
    // An id that belongs to no map still gives a file object, one with an empty name.
    EXPECT_EQ(again.GetMapById(-5).GetFileName(), L"");
    // The second atlas is still alive here, so the toggle itself has saved the list, without
    // waiting for the atlas to go away.
    EXPECT_EQ(Value(L"Atlas"), Record(small, 0) + Record(large, 0) + Record(odd, 1) + Record(far, 1));
}

TEST_F(Atlas, FallsBackToTheDefaultListWhichIsNeverWritten)
{
    const std::vector<uint8_t> def = Record(large, 1) + Record(far, 0);
    SetValue(L"AtlasDef", def);
    int menuUpdates = 0;
    {
        CAtlas atlas;
        atlas.SetMenuUpdate([&] { ++menuUpdates; });
        atlas.Init(key);
        EXPECT_EQ(Listed(atlas), (std::vector<std::pair<std::wstring, bool>>{{large, true}, {far, false}}));
        EXPECT_EQ(Value(L"Atlas"), std::vector<uint8_t>{0xEE}) << "loading writes nothing";
        // Removing every map writes an empty list...
        atlas.RemoveAll();
        EXPECT_TRUE(atlas.GetEntries().empty());
        // One call for two maps removed, and none from Init, which ran with the callback already
        // set.
        EXPECT_EQ(menuUpdates, 1);
    }
    uint32_t type = 0;
    // Empty means stored with no bytes; a value that was never written would give 0xEE.
    EXPECT_TRUE(Value(L"Atlas", &type).empty());
    EXPECT_EQ(type, platform::REG_BINARY);
    EXPECT_EQ(Value(L"AtlasDef"), def);
    // ...and the next start falls back to the default list again.
    CAtlas next;
    next.Init(key);
    // The stored empty list is still there, so an empty list counts the same as a missing one when
    // the default is chosen.
    EXPECT_EQ(next.GetEntries().size(), 2u);

    // A list of its own wins over the default.
    SetValue(L"Atlas", Record(small, 1));
    CAtlas own;
    own.Init(key);
    EXPECT_EQ(Listed(own), (std::vector<std::pair<std::wstring, bool>>{{small, true}}));
}

TEST_F(Atlas, DamagedOrStaleListsLoadWhatTheyCan)
{
    const std::wstring gone = (Dir() / "gone.img").wstring();
    std::vector<uint8_t> truncated = Record(far, 1);
    // Without its last byte the record claims one byte more than is left, so the entry is dropped
    // although its path is complete.
    truncated.resize(truncated.size() - 1);
    // The two bytes that n = 1 asks for are present, so the length check alone would let this
    // record pass; it is refused because n must cover at least the zero unit and the flag.
    std::vector<uint8_t> shortN = {1, 0, 0, 0, 0, 0};
    // A record that is whole but names an unusable file is skipped and reading goes on, while a
    // bad count ends the list, as the start of the next record is then unknown. The huge n matters
    // because its byte length, 4 + 2 * 0xFFFFFFFF, would wrap round to 2 in 32 bits. The three
    // stray bytes are too few even for a count.
    const struct { const char* what; std::vector<uint8_t> value; std::vector<std::wstring> loaded; } cases[] = {
        {"missing file dropped", Record(small, 1) + Record(gone, 1) + Record(large, 1), {small, large}},
        {"file without a map dropped", Record(typ, 1) + Record(large, 1), {large}},
        {"record past the end ends the list", Record(small, 1) + truncated, {small}},
        {"n below 2 ends the list", Record(small, 1) + shortN + Record(large, 1), {small}},
        {"huge n ends the list", Record(small, 1) + std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, {small}},
        {"stray bytes after the last record", Record(large, 1) + std::vector<uint8_t>{7, 0, 0}, {large}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetValue(L"Atlas", c.value);
        CAtlas atlas;
        atlas.Init(key);
        std::vector<std::wstring> loaded;
        for (const auto& e : atlas.GetEntries())
            loaded.push_back(e.file.GetFileName());
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(Value(L"Atlas"), c.value) << "the stored list is not rewritten by loading";
    }
    // A value of another type is no list at all.
    SetValue(L"Atlas", Record(small, 1), platform::REG_SZ);
    CAtlas text;
    text.Init(key);
    EXPECT_TRUE(text.GetEntries().empty());
}

TEST_F(Atlas, AddingMapsOnceAndMovingTheViewToThem)
{
    CAtlas atlas;
    int menuUpdates = 0;
    atlas.SetMenuUpdate([&] { ++menuUpdates; });
    atlas.Init(key);

    // This view covers a corner of large and nothing of far, so adding the first map leaves the
    // view alone and adding the second moves it.
    CallRecorder nearLarge(Units(100000, 100000, 101000, 101000));
    ASSERT_TRUE(atlas.AddMap(large, nearLarge));
    EXPECT_EQ(nearLarge.Count(PainterCall::Center), 0u) << "the map is in view already";
    ASSERT_TRUE(atlas.AddMap(far, nearLarge));
    ASSERT_EQ(nearLarge.Count(PainterCall::Center), 1u);
    // A reference into the recorder's vector, to be used before the next AddMap, since another
    // recorded call may move the elements.
    const PainterCall& center = nearLarge.calls.back();
    EXPECT_EQ(center.op, PainterCall::Center);
    // The middle of far's bounds: (300000 + 304000) / 2 = 302000, shifted by 6 into GeoPoint
    // units.
    EXPECT_EQ(center.point, GeoPoint(302000 << 6, 302000 << 6));
    EXPECT_TRUE(center.result); // moved by hand, not by the GPS
    EXPECT_EQ(menuUpdates, 2);

    // Taken before the three refusals, to show afterwards that none of them touched the stored
    // list.
    const std::vector<uint8_t> before = Value(L"Atlas");
    EXPECT_FALSE(atlas.AddMap(large, nearLarge)) << "the same path is listed once";
    EXPECT_EQ(atlas.GetAddFailure(), CAtlas::AddFailure::Listed);
    EXPECT_FALSE(atlas.AddMap((Dir() / "gone.img").wstring(), nearLarge)) << "a file that does not open";
    EXPECT_EQ(atlas.GetAddFailure(), CAtlas::AddFailure::NotOpened);
    // A file of type definitions only is refused, and the view stays where it was.
    const size_t calls = nearLarge.calls.size();
    EXPECT_FALSE(atlas.AddMap(typ, nearLarge)) << "a file that holds no map";
    EXPECT_EQ(atlas.GetAddFailure(), CAtlas::AddFailure::NoMap);
    EXPECT_EQ(nearLarge.Count(PainterCall::Center), 1u);
    EXPECT_EQ(nearLarge.calls.size(), calls);
    EXPECT_EQ(atlas.GetEntries().size(), 2u);
    EXPECT_EQ(Value(L"Atlas"), before);
    EXPECT_EQ(menuUpdates, 2);

    // The same name in other case is another path.
    const std::wstring upper = (Dir() / "LARGE.img").wstring();
    // This needs a file system that tells case apart: elsewhere both names mean one file, and
    // copy_file throws when its target exists.
    fs::copy_file(large, upper);
    EXPECT_TRUE(atlas.AddMap(upper, nearLarge));
    EXPECT_EQ(atlas.GetEntries().size(), 3u);

    atlas.RemoveMap(atlas.GetEntries().front().file.GetMapId());
    // Two maps added at the start, then the upper-case one, then this removal: four changes, with
    // nothing counted for the refusals.
    EXPECT_EQ(menuUpdates, 4);
    EXPECT_EQ(Value(L"Atlas"), Record(far, 1) + Record(upper, 1));
    atlas.RemoveMap(12345); // no such map: nothing changes
    EXPECT_EQ(menuUpdates, 4);
}

// A small detailed map inside a large one is drawn alone while the view lies inside it, gives
// way when the view reaches beyond it, and both are drawn when the large one is listed first.
TEST_F(Atlas, SmallerMapInsideALargerOne)
{
    const GeoRect insideSmall = Units(106000, 106000, 107000, 107000);
    const GeoRect acrossSmall = Units(104000, 104000, 108000, 108000);
    // The first view, 106000 to 107000, lies within small; the second, 104000 to 108000, crosses
    // small's edge at 105000 but stays within large. With small listed first, the view decides
    // which one is drawn alone; with large first, both views give both maps. far is in neither
    // view and never appears.
    const struct { const char* what; std::vector<std::wstring> order; GeoRect view; std::vector<std::wstring> drawn; } cases[] = {
        {"small first, view inside it", {small, large, far}, insideSmall, {small}},
        {"small first, view beyond it", {small, large, far}, acrossSmall, {large}},
        {"large first", {large, small, far}, insideSmall, {large, small}},
        {"large first, view beyond the small", {large, small}, acrossSmall, {large, small}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAtlas atlas;
        atlas.Init(key);
        CallRecorder anywhere(kEverywhere);
        for (const auto& p : c.order)
            ASSERT_TRUE(atlas.AddMap(p, anywhere));
        CallRecorder painter(c.view);
        atlas.PrepareView(5, painter, nullptr);
        EXPECT_EQ(atlas.GetChosenLevel(), 20u);
        EXPECT_EQ(Drawn(atlas), c.drawn);
        // The atlas of the next case loads its list from the same key. Maps left there would make
        // its AddMap calls fail as already listed, so the stored list is emptied here.
        atlas.RemoveAll();
    }
}

TEST_F(Atlas, DisabledMapsAndMapsOutOfViewAreLeftOut)
{
    CAtlas atlas;
    atlas.Init(key);
    CallRecorder anywhere(kEverywhere);
    ASSERT_TRUE(atlas.AddMap(large, anywhere));
    ASSERT_TRUE(atlas.AddMap(far, anywhere));

    // No map in view: nothing is chosen, and from scale 40 on the level is 0.
    CallRecorder nowhere(Units(500000, 500000, 501000, 501000));
    atlas.PrepareView(39, nowhere, nullptr);
    // kNoLevel is a value of its own, apart from level 0, which is a real choice made even with no
    // map in view.
    EXPECT_EQ(atlas.GetChosenLevel(), CAtlas::kNoLevel);
    EXPECT_TRUE(atlas.GetDrawList().empty());
    atlas.PrepareView(40, nowhere, nullptr);
    EXPECT_EQ(atlas.GetChosenLevel(), 0u);
    EXPECT_TRUE(atlas.GetDrawList().empty());

    CallRecorder painter(kEverywhere);
    atlas.PrepareView(5, painter, nullptr);
    EXPECT_EQ(Drawn(atlas), (std::vector<std::wstring>{large, far}));
    atlas.ToggleEnabled(atlas.GetEntries().front().file.GetMapId());
    // The draw list is read again only after another PrepareView, the step that applies the
    // changed flag.
    atlas.PrepareView(5, painter, nullptr);
    EXPECT_EQ(Drawn(atlas), (std::vector<std::wstring>{far}));

    // Removing a drawn map takes it off the draw list before its file closes.
    atlas.RemoveMap(atlas.GetEntries().back().file.GetMapId());
    EXPECT_TRUE(atlas.GetDrawList().empty());
    // large is switched off and far is removed, so both calls meet an empty draw list and just
    // have to return without reaching for the closed file.
    atlas.Draw(128, false);
    atlas.ReleaseObjectsOutside(kEverywhere);
}

TEST_F(Atlas, OutlinesOfMapsTooDetailedForTheScale)
{
    // The name after the last separator of either kind.
    const std::wstring backslashed = (Dir() / "maps\\inner.img").wstring();
    // Where a backslash is an ordinary character in names, this makes one file called
    // maps\inner.img directly in Dir(), with no folder of its own.
    fs::copy_file(far, backslashed);
    CAtlas atlas;
    atlas.Init(key);
    CallRecorder anywhere(kEverywhere);
    ASSERT_TRUE(atlas.AddMap(large, anywhere));
    ASSERT_TRUE(atlas.AddMap(backslashed, anywhere));
    ASSERT_TRUE(atlas.AddMap(small, anywhere));
    // The last entry is small, so large and the backslashed copy of far are the ones left to
    // outline.
    atlas.ToggleEnabled(atlas.GetEntries().back().file.GetMapId());

    CallRecorder painter(kEverywhere);
    atlas.PrepareView(100000, painter, nullptr);
    EXPECT_EQ(atlas.GetChosenLevel(), 0u);
    EXPECT_TRUE(atlas.GetDrawList().empty());
    // Drops whatever PrepareView recorded, so that the check below sees Draw alone.
    painter.calls.clear();
    atlas.Draw(128, false);
    EXPECT_TRUE(painter.Painted().empty());

    atlas.DrawMapOutlines(painter);
    const auto calls = painter.Painted();
    // The seven calls are the polygon's start, five points and its finish, so the second map
    // starts at index 7.
    ASSERT_EQ(calls.size(), 14u); // two maps (the disabled one is left out), 7 calls each
    EXPECT_EQ(calls[0].op, PainterCall::Polygon);
    EXPECT_EQ(calls[0].type, 255u);
    EXPECT_EQ(calls[0].label, L"large.img");
    const GeoRect b = Units(100000, 100000, 120000, 120000);
    // The ring is closed by hand: the first corner comes again as the fifth point.
    const GeoPoint corners[] = {{b.minLon, b.minLat}, {b.maxLon, b.minLat}, {b.maxLon, b.maxLat},
                                {b.minLon, b.maxLat}, {b.minLon, b.minLat}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[1 + i].op, PainterCall::Point);
        EXPECT_EQ(calls[1 + i].point, corners[i]);
    }
    EXPECT_EQ(calls[6].op, PainterCall::Finish);
    EXPECT_EQ(calls[7].label, L"inner.img");

    // At a scale the maps can be drawn at, none is outlined.
    atlas.PrepareView(5, painter, nullptr);
    painter.calls.clear();
    atlas.DrawMapOutlines(painter);
    EXPECT_TRUE(painter.Painted().empty());
}

TEST_F(Atlas, ReadingMapsReportsProgress)
{
    CAtlas atlas;
    atlas.Init(key);
    CallRecorder anywhere(kEverywhere);
    ASSERT_TRUE(atlas.AddMap(large, anywhere));
    ASSERT_TRUE(atlas.AddMap(small, anywhere));
    ASSERT_TRUE(atlas.AddMap(far, anywhere));
    // Adding a map must leave it unread, or PrepareView would have nothing to report below.
    for (const auto& e : atlas.GetEntries())
        ASSERT_TRUE(e.file.NeedsParsing());

    RecordingStatus status;
    CallRecorder painter(Units(100000, 100000, 120000, 120000)); // far is out of view
    atlas.PrepareView(5, painter, &status);
    ASSERT_GE(status.log.size(), 2u);
    // Two, not three: large and small overlap this view, and far does not.
    EXPECT_EQ(status.log[0], L"text Reading 2 maps");
    EXPECT_EQ(status.log[1], L"total 0 2");
    // Each file starts a progress count of its own inside the overall one, so the line appears
    // once for each of the two files read.
    EXPECT_EQ(std::count(status.log.begin(), status.log.end(), L"total 1 1"), 2); // one map in each file
    EXPECT_EQ(std::count(status.log.begin(), status.log.end(), L"step 0"), 2);
    EXPECT_EQ(status.log.back(), L"step 0");
    EXPECT_TRUE(atlas.GetEntries().back().file.NeedsParsing()) << "a map out of view is not read";

    status.log.clear();
    atlas.PrepareView(5, painter, &status);
    // Maps already read stay read, so the same view reports nothing, not even a heading.
    EXPECT_TRUE(status.log.empty()) << "nothing left to read";

    CallRecorder everywhere(kEverywhere);
    atlas.PrepareView(5, everywhere, &status);
    ASSERT_FALSE(status.log.empty());
    // The wider view brings in far, the one map still unread, and a single map gets its own
    // wording without a number.
    EXPECT_EQ(status.log[0], L"text Reading a map");

    // Translated texts are used only with the conversions of their source.
    CTranslationDictionary** holder = GetTranslationDictionary();
    CreateTranslationDictionary(holder);
    (*holder)->Set(L"Reading %d maps", L"Lese %d Karten");
    (*holder)->Set(L"Reading a map", L"%ls %n");
    // The first translation keeps the %d of its source and is used. The second brings in %ls and
    // %n, which its source does not have, so the source text is shown instead.
    const struct { std::wstring path; const wchar_t* text; } translated[] = {
        {(Dir() / "a.img").wstring(), L"text Lese 2 Karten"},
        {(Dir() / "b.img").wstring(), L"text Reading a map"},
    };
    for (const auto& t : translated) {
        SCOPED_TRACE(t.path);
        // Clears the maps of the previous round, so that the files added next are the only ones to
        // be read and counted.
        atlas.RemoveAll();
        fs::copy_file(small, t.path);
        ASSERT_TRUE(atlas.AddMap(t.path, anywhere));
        // The plural text needs two unread maps, so this case adds a second copy, a.img2; the
        // other case stays at one and gets the singular.
        if (t.text == std::wstring(L"text Lese 2 Karten")) {
            const std::wstring second = t.path + L"2";
            fs::copy_file(small, second);
            ASSERT_TRUE(atlas.AddMap(second, anywhere));
        }
        status.log.clear();
        atlas.PrepareView(5, everywhere, &status);
        ASSERT_FALSE(status.log.empty());
        EXPECT_EQ(status.log[0], t.text);
    }
    // The dictionary is reached through a global function, not owned by the fixture, so it is
    // taken down here to keep these texts out of later tests.
    DestroyTranslationDictionary(holder);
}
