// Key maps: translation of key presses, the stored "Keymap" value read as untrusted input,
// reassignment, and the key names.
#include "tests/ui/UiTestSupport.h"
#include "ui/Keymap.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

namespace {

using namespace ui_test;
using platform::REG_BINARY;
using platform::REG_DWORD;
using platform::REG_SZ;

// Each test gets a fresh map of eight commands on key_. The expected key lists go by the order of
// registration in SetUp, so a command added or moved there shifts DefaultKeys() and the lists in
// the tests.
class KeymapTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Nothing is loaded here, so that a test can write its stored values first. The commands
        // have to be known before Load(), which skips the records of unknown ones.
        keymap.SetRegistryKey(key_);
        for (int id : {4103, 4104, 4105, 4106, 4107, 4108, 4109, 4142})
            keymap.AddCommand(id, L"command " + std::to_wstring(id));
    }
    // The key of each binding, in order.
    std::vector<int> Keys() const
    {
        std::vector<int> keys;
        for (const CKeymap::CBinding& b : keymap.GetBindings())
            keys.push_back(b.m_nKey);
        return keys;
    }
    // By position, 4105 gets 37, 4106 gets 39, 4107 gets 38, 4108 gets 40 and 4109 gets 13; the
    // other three have no key, written as 0.
    static std::vector<int> DefaultKeys() { return {0, 0, 37, 39, 38, 40, 13, 0}; }

    CKeymap keymap;
};

TEST_F(KeymapTest, NoStoredKeymapBindsTheArrowsAndEnter)
{
    keymap.Load();
    EXPECT_EQ(Keys(), DefaultKeys());
    EXPECT_EQ(keymap.TranslateKey(37), 4105);
    EXPECT_EQ(keymap.TranslateKey(13), 4109);
    EXPECT_EQ(keymap.TranslateKey('Q'), -1);
}

TEST_F(KeymapTest, StoredValuesAreReadAsUntrustedInput)
{
    struct Case {
        const char* what;
        std::wstring name;
        uint32_t type;
        Bytes data;
        std::vector<int> keys;
    };
    // One usable record replaces the whole default set: '1' stored for 4103 leaves the arrows and
    // Enter at 0. A record takes 6 bytes, so 3 bytes after a good record are dropped, and 4 bytes
    // alone give no binding.
    const Case cases[] = {
        {"one good record", L"Keymap", REG_BINARY, KeymapRecord(4103, '1'), {'1', 0, 0, 0, 0, 0, 0, 0}},
        {"from KeymapDef", L"KeymapDef", REG_BINARY, KeymapRecord(4104, '2'), {0, '2', 0, 0, 0, 0, 0, 0}},
        {"unknown commands only", L"Keymap", REG_BINARY, KeymapRecord(999, '1') + KeymapRecord(4000, '2'), DefaultKeys()},
        {"keys <= 0 skipped", L"Keymap", REG_BINARY, KeymapRecord(4103, 0) + KeymapRecord(4104, -5), DefaultKeys()},
        {"trailing fragment", L"Keymap", REG_BINARY, KeymapRecord(4103, '3') + Bytes{0x08, 0x10, 0x31},
         {'3', 0, 0, 0, 0, 0, 0, 0}},
        {"shorter than a record", L"Keymap", REG_BINARY, Bytes{0x07, 0x10, 0x31, 0}, DefaultKeys()},
        // A damaged value counts as a missing one: the device keeps its arrows and Enter.
        {"a DWORD", L"Keymap", REG_DWORD, Bytes{0x25, 0, 0, 0}, DefaultKeys()},
        {"a text", L"Keymap", REG_SZ, Bytes{'x', 0, 0, 0}, DefaultKeys()},
        {"empty", L"Keymap", REG_BINARY, Bytes{}, DefaultKeys()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One map serves all the cases, so its keys are cleared to keep a result from being left
        // over from the case before. The cast is needed because GetBindings() gives read-only
        // access.
        for (const CKeymap::CBinding& b : keymap.GetBindings())
            const_cast<CKeymap::CBinding&>(b).m_nKey = 0;
        // Both names are emptied, then Put fills one of them. The KeymapDef case therefore also
        // shows that an empty "Keymap" passes the search on to "KeymapDef".
        platform::RegSetValue(key_, L"Keymap", REG_BINARY, nullptr, 0);
        platform::RegSetValue(key_, L"KeymapDef", REG_BINARY, nullptr, 0);
        Put(c.name, c.type, c.data);
        keymap.Load();
        EXPECT_EQ(Keys(), c.keys);
    }
}

TEST_F(KeymapTest, ADamagedKeymapFallsBackToKeymapDef)
{
    Put(L"Keymap", REG_DWORD, Bytes{1, 2, 3, 4});
    Put(L"KeymapDef", REG_BINARY, KeymapRecord(4142, 'X'));
    keymap.Load();
    EXPECT_EQ(keymap.TranslateKey('X'), 4142);
    // The single record from KeymapDef stands alone: the built-in arrow keys are not merged into
    // it.
    EXPECT_EQ(keymap.TranslateKey(37), -1);
}

TEST_F(KeymapTest, AssignMovesTheKeyAndRewritesEveryBinding)
{
    keymap.Load();
    // Key 38 belonged to 4107, the fifth binding, which drops to 0 so that one key never runs two
    // commands. Assign stores the result itself; there is no separate save call.
    keymap.Assign(4103, 38);
    EXPECT_EQ(keymap.TranslateKey(38), 4103);
    EXPECT_EQ(Keys(), (std::vector<int>{38, 0, 37, 39, 0, 40, 13, 0}));
    Bytes expected;
    // Bindings without a key are written too, which makes 8 records of 6 bytes, 48 in all.
    for (const CKeymap::CBinding& b : keymap.GetBindings())
        expected = expected + KeymapRecord(b.m_nCommand, b.m_nKey);
    uint32_t type = 0;
    EXPECT_EQ(Stored(L"Keymap", &type), expected);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(expected.size(), 8u * 6u);

    CKeymap again;
    again.SetRegistryKey(key_);
    for (const CKeymap::CBinding& b : keymap.GetBindings())
        again.AddCommand(b.m_nCommand, b.m_Name);
    again.Load();
    EXPECT_EQ(again.TranslateKey(38), 4103);
    EXPECT_EQ(again.TranslateKey(37), 4105);
}

TEST_F(KeymapTest, TheDKeyAndTheFixedNavigationKeys)
{
    keymap.Load();
    EXPECT_EQ(keymap.TranslateKey('D'), 4142); // unbound 'D': debug mode
    keymap.Assign(4103, 'D');
    EXPECT_EQ(keymap.TranslateKey('D'), 4103); // once bound, the binding wins

    // This takes the left arrow from 4105, so the fixed table below has a binding to override.
    keymap.Assign(4104, 37);
    EXPECT_EQ(keymap.TranslateKey(37), 4104);
    keymap.SetFixedNavigationKeys(true);
    const std::pair<int, int> fixed[] = {{13, 4109}, {37, 4105}, {38, 4107}, {39, 4106}, {40, 4108}};
    for (auto [key, command] : fixed)
        EXPECT_EQ(keymap.TranslateKey(key), command) << key;
    EXPECT_EQ(keymap.TranslateKey('D'), 4103); // other keys as bound
}

TEST_F(KeymapTest, AKeyWithoutACodeRunsNothing)
{
    // Most bindings have no key (0); a press that the platform gives no code must not run the
    // first of them.
    keymap.Load();
    // 4103 comes first and has key 0, so a plain comparison of keys would return it here.
    EXPECT_EQ(keymap.TranslateKey(0), -1);
    EXPECT_EQ(keymap.TranslateKey(-1), -1);
    EXPECT_FALSE(keymap.Bind(4103, 0));
    EXPECT_FALSE(keymap.Bind(1, '1'));
}

TEST(KeyName, NamesOfKeys)
{
    // Digits and the listed special keys have names; another code gives "#" and its decimal value,
    // so 0x41 becomes "#65". Code 0 gives an empty name.
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L""},      {'0', L"0"},   {0x35, L"5"},    {'9', L"9"},     {13, L"action"}, {37, L"left"},
        {38, L"up"},   {39, L"right"}, {40, L"down"},  {0x77, L"*"},    {0x78, L"#"},    {0x41, L"#65"},
        {27, L"#27"},  {-3, L"#-3"},
    };
    for (auto [key, name] : cases)
        EXPECT_EQ(KeyName(key), name) << key;
    EXPECT_EQ(NormalizeKeyCode(0x77), 0x77);
}

TEST(KeymapSeq, EveryBindingOfTheProgramGetsTheNextNumber)
{
    CKeymap a, b;
    a.AddCommand(1, L"a");
    b.AddCommand(2, L"b");
    a.AddCommand(1, L"a again"); // no duplicate check
    ASSERT_EQ(a.GetBindings().size(), 2u);
    // Both maps draw from one counter: if a's first binding gets n, b's gets n + 1 and a's second
    // n + 2. Only differences are compared, because earlier tests may have used up numbers.
    EXPECT_EQ(b.GetBindings()[0].m_nSeq, a.GetBindings()[0].m_nSeq + 1);
    EXPECT_EQ(a.GetBindings()[1].m_nSeq, a.GetBindings()[0].m_nSeq + 2);
}

} // namespace
