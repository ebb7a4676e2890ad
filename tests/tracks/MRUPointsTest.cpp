// The recent targets: order and size of the list, the stored value, and the menu.
#include "tracks/MRUPoints.h"

#include "foundation/TextCodec.h"
#include "platform/menu/Menu.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Gives each test an open key and a temporary home. The home member is built before SetUp and
// destroyed after TearDown, so the key is opened and closed while that home still exists.
class MRUPoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, L"Software\\Test\\Recent", &key), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // The menu test installs a lambda that refers to its own local variables. They are gone
        // once the test body returns, so the chooser must not outlive it.
        SetPopupMenuChooser(nullptr);
        RegCloseKey(key);
        RegShutdown();
    }

    // Reads the raw value past CMRUPoints. A failed read or a type other than REG_BINARY gives an
    // empty vector. The size goes in as the buffer's capacity, 4096, and comes back as the bytes
    // read.
    std::vector<uint8_t> Stored()
    {
        uint32_t type = 0, size = 4096;
        std::vector<uint8_t> data(size);
        if (RegQueryValue(key, L"MRUPoints", &type, data.data(), &size) != ERROR_SUCCESS || type != REG_BINARY)
            return {};
        data.resize(size);
        return data;
    }
    // Writes the value directly, so that Load can be given types and bytes that Add would not
    // produce. A failed ASSERT here leaves only this helper, and the test runs on.
    void Store(uint32_t type, const std::vector<uint8_t>& data)
    {
        ASSERT_EQ(RegSetValue(key, L"MRUPoints", type, data.data(), static_cast<uint32_t>(data.size())), ERROR_SUCCESS);
    }

    TempHome home;
    HKEY key = nullptr;
};

std::vector<std::wstring> Names(const CMRUPoints& m)
{
    std::vector<std::wstring> names;
    for (const auto& e : m.GetEntries())
        names.push_back(e.name);
    return names;
}

// Low byte first whatever the machine's own order: 0x80000001 becomes 01 00 00 80.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The expected layout of one entry: longitude, latitude, name length in UTF-16 units, then the
// name without a terminator. The name "a" gives 4 + 4 + 4 + 2 = 14 bytes. Negative coordinates are
// stored as two's complement, so -5 starts with FB FF FF FF.
std::vector<uint8_t> Record(int lon, int lat, const std::wstring& name)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(lon));
    PutU32(out, static_cast<uint32_t>(lat));
    const auto bytes = WideToUtf16LE(name);
    PutU32(out, static_cast<uint32_t>(bytes.size() / 2));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Answers a chosen target by adding it to the same list, so the list is reordered while ShowMenu
// is still running.
class CHost final : public CMRUPoints::IHost {
public:
    explicit CHost(CMRUPoints& mru) : m_Mru(mru) {}
    void NavigateToPoint(const GeoPoint& point, const std::wstring& name) override
    {
        targets.push_back(name);
        m_Mru.Add(point, name);
    }
    void ShowWaypointsDialog() override { ++dialogs; }
    std::vector<std::wstring> targets;
    int dialogs = 0;

private:
    CMRUPoints& m_Mru;
};

} // namespace

TEST_F(MRUPoints, NewestFirstAtMostNineAndRepeatsMoveToTheFront)
{
    CMRUPoints mru(key);
    // Ten points for nine places: adding T10 pushes out T1, the oldest.
    for (int i = 1; i <= 10; ++i)
        mru.Add(GeoPoint{i * 1000, -i * 1000}, L"T" + std::to_wstring(i));
    const std::vector<std::wstring> nine = {L"T10", L"T9", L"T8", L"T7", L"T6", L"T5", L"T4", L"T3", L"T2"};
    EXPECT_EQ(Names(mru), nine);

    // The third entry's point again, under another name: it moves to the front, nothing drops.
    mru.Add(GeoPoint{8000, -8000}, L"again");
    const std::vector<std::wstring> moved = {L"again", L"T10", L"T9", L"T7", L"T6", L"T5", L"T4", L"T3", L"T2"};
    EXPECT_EQ(Names(mru), moved);

    // No save is called before this second object loads: Add itself has already written the list.
    CMRUPoints back(key);
    back.Load();
    EXPECT_EQ(Names(back), moved);
    EXPECT_EQ(back.GetEntries()[1].point, (GeoPoint{10000, -10000}));
}

TEST_F(MRUPoints, StoredLayout)
{
    CMRUPoints mru(key);
    mru.Add(GeoPoint{-5, 7}, L"");
    EXPECT_EQ(Stored(), Record(-5, 7, L""));
    EXPECT_EQ(Stored().size(), 12u);
    mru.Add(GeoPoint{-2000000000, 1}, L"Caf\u00e9 \U0001F600");
    // The newest record comes first in the value too. Byte 8 is the low byte of the name length:
    // five units for "Café" and the space, plus two for the last character, make 7.
    std::vector<uint8_t> expected = Record(-2000000000, 1, L"Caf\u00e9 \U0001F600");
    const auto first = Record(-5, 7, L"");
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_EQ(Stored(), expected);
    // The character beyond U+FFFF takes two UTF-16 units.
    EXPECT_EQ(expected[8], 7);
    CMRUPoints back(key);
    back.Load();
    EXPECT_EQ(back.GetEntries()[0].name, L"Caf\u00e9 \U0001F600");
}

TEST_F(MRUPoints, StoredValuesThatAreIgnoredOrCut)
{
    CMRUPoints mru(key);
    mru.Add(GeoPoint{1, 1}, L"kept");

    // The bytes form a good record, so the type alone is the reason to ignore them. An ignored
    // value leaves the list in memory as it was.
    Store(REG_SZ, Record(2, 2, L"other"));
    mru.Load();
    EXPECT_EQ(Names(mru), std::vector<std::wstring>{L"kept"});
    Store(REG_BINARY, {});
    mru.Load();
    EXPECT_EQ(Names(mru), std::vector<std::wstring>{L"kept"});

    // The last record's name runs past the end: the whole records before it are kept.
    std::vector<uint8_t> cut = Record(3, 3, L"whole");
    auto bad = Record(4, 4, L"cut short");
    // The header stays whole and still promises 9 units, 18 bytes, but only 15 follow.
    bad.resize(bad.size() - 3);
    cut.insert(cut.end(), bad.begin(), bad.end());
    Store(REG_BINARY, cut);
    mru.Load();
    EXPECT_EQ(Names(mru), std::vector<std::wstring>{L"whole"});

    // A name length near 2^32 must not wrap around the size check; a short tail is no record.
    std::vector<uint8_t> huge = Record(5, 5, L"a");
    PutU32(huge, 1);
    PutU32(huge, 1);
    // Doubled in 32 bits, this length wraps to 2. The three bytes below would then pass the check,
    // and "x" would show up as a second entry.
    PutU32(huge, 0x80000001u);
    huge.push_back('x');
    huge.push_back(0);
    huge.push_back(1);
    Store(REG_BINARY, huge);
    mru.Load();
    EXPECT_EQ(Names(mru), std::vector<std::wstring>{L"a"});

    // More records than the list holds: the first nine.
    std::vector<uint8_t> many;
    for (int i = 0; i < 12; ++i) {
        const auto r = Record(i, i, std::to_wstring(i));
        many.insert(many.end(), r.begin(), r.end());
    }
    Store(REG_BINARY, many);
    // Load keeps the stored order and stops at nine, so names 0 to 8 stay and the last is "8".
    mru.Load();
    EXPECT_EQ(mru.GetEntries().size(), 9u);
    EXPECT_EQ(mru.GetEntries().back().name, L"8");
}

TEST_F(MRUPoints, MenuOffersTheEntriesAndTheFullList)
{
    CMRUPoints mru(key);
    CHost host(mru);
    std::vector<MenuItemInfo> shown;
    unsigned choice = 0;
    // Stands in for the user: it copies what the menu holds and answers with an id. The captures
    // are references, so setting choice later changes the answer of the next ShowMenu.
    SetPopupMenuChooser([&](HMENU menu, gdi::Point) {
        shown.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            MenuItemInfo info;
            GetMenuItem(menu, i, &info);
            shown.push_back(info);
        }
        return choice;
    });

    // An empty list: only the full list, with id 1.
    choice = 1;
    mru.ShowMenu(10, 10, nullptr, host);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"Full list ...");
    EXPECT_EQ(shown[0].id, 1u);
    EXPECT_EQ(host.dialogs, 1);

    mru.Add(GeoPoint{1, 1}, L"one");
    mru.Add(GeoPoint{2, 2}, L"two");
    mru.Add(GeoPoint{3, 3}, L"three");
    // Ids are places in the list counted from 1, and the full list takes the id after the last
    // entry, here 4. With no entries that id was 1.
    choice = 3; // "one", the oldest
    mru.ShowMenu(10, 10, nullptr, host);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, L"three");
    EXPECT_EQ(shown[0].id, 1u);
    EXPECT_EQ(shown[2].text, L"one");
    EXPECT_EQ(shown[3].text, L"Full list ...");
    EXPECT_EQ(shown[3].id, 4u);
    EXPECT_EQ(host.targets, std::vector<std::wstring>{L"one"});
    // The host added the chosen target again, which moved it from last to first.
    EXPECT_EQ(Names(mru), (std::vector<std::wstring>{L"one", L"three", L"two"}));

    // Dismissed, or an id the menu does not hold: nothing happens.
    for (unsigned none : {0u, 9u}) {
        // 0 stands for a dismissed menu, and 9 lies beyond the last id, 4. The counts below are
        // those left by the earlier choices.
        choice = none;
        mru.ShowMenu(10, 10, nullptr, host);
        EXPECT_EQ(host.targets.size(), 1u);
        EXPECT_EQ(host.dialogs, 1);
    }
}
