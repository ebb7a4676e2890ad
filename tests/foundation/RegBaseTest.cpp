/*
 * Checks settings objects that load from and save to a registry-style store, comparing them with
 * raw bytes. The tests work in two directions: bytes are put straight into the store and read
 * through Init and Get, or a value is given to Set and its stored type and bytes are looked at.
 * The fixture opens one key under a temporary home for each test and closes it before shutting the
 * store down. Two table tests replace that setup for each case with a home and key of their own,
 * so no case sees values left by another.
 */
#include "foundation/RegBase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

namespace {

using Bytes = std::vector<uint8_t>;

class Settings : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without an
    // open key.
    void SetUp() override { ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key_), ERROR_SUCCESS); }
    void TearDown() override
    {
        RegCloseKey(key_);
        RegShutdown();
    }

    // Stores bytes under any type, past the settings classes, so a test can create values that Set
    // would not write. The assertion needs a void function and, when it fails, leaves only this
    // helper: the calling test goes on.
    void Put(const std::wstring& name, uint32_t type, const Bytes& data)
    {
        ASSERT_EQ(RegSetValue(key_, name, type, data.data(), static_cast<uint32_t>(data.size())), ERROR_SUCCESS);
    }
    bool Has(const std::wstring& name)
    {
        uint32_t size = 0;
        return RegQueryValue(key_, name, nullptr, nullptr, &size) == ERROR_SUCCESS;
    }
    // Asks for the size first, then fetches that many bytes. A missing value and a stored value of
    // no bytes both come back empty, so use Has to tell them apart.
    Bytes Stored(const std::wstring& name, uint32_t* type = nullptr)
    {
        uint32_t size = 0;
        if (RegQueryValue(key_, name, type, nullptr, &size) != ERROR_SUCCESS)
            return {};
        Bytes b(size);
        RegQueryValue(key_, name, type, b.data(), &size);
        return b;
    }

    // Constructed before SetUp and destroyed after TearDown, so the key is closed and the store
    // shut down while the home still exists.
    TempHome home_;
    HKEY key_ = nullptr;
};

// Lays text out low byte first: "5" becomes 35 00 in hex, then 00 00 for the terminator. A
// character outside the 16-bit range takes two units, hence four bytes.
Bytes Utf16(const std::u16string& s, bool terminate = true)
{
    Bytes b;
    for (char16_t c : s) {
        b.push_back(static_cast<uint8_t>(c & 0xFF));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminate) {
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

} // namespace

TEST_F(Settings, ScalarFallsBackToDefValueThenToDefault)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::wstring, Bytes>> stored;
        int def;
        int expected;
    };
    const Case cases[] = {
        {"nothing stored: the default", {}, 90, 90},
        {"only the Def value", {{L"TrackStepDef", {7, 0, 0, 0}}}, 1, 7},
        {"plain value wins over Def", {{L"TrackStep", {3, 0, 0, 0}}, {L"TrackStepDef", {7, 0, 0, 0}}}, 1, 3},
        // A value cut short is no number: it counts as missing.
        {"plain value of 1 byte: Def is read", {{L"TrackStep", {5}}, {L"TrackStepDef", {7, 0, 0, 0}}}, 1, 7},
        {"2 bytes, no Def: the default", {{L"OldTileDays", {30, 0}}}, 90, 90},
        {"plain value too large: Def is read", {{L"TrackStep", {1, 2, 3, 4, 5}}, {L"TrackStepDef", {7, 0, 0, 0}}}, 1, 7},
        {"too large, no Def: the default", {{L"TrackStep", {1, 2, 3, 4, 5}}}, 40000000, 40000000},
        {"Def of the wrong size: the default", {{L"TrackStepDef", {7, 0}}}, 1, 1},
        {"empty plain value: the default", {{L"TrackStep", {}}}, 1, 1},
        {"negative, little-endian", {{L"TrackStep", {0xfe, 0xff, 0xff, 0xff}}}, 1, -2},
    };
    for (const Case& c : cases) {
        // Shutting down before the new home is made, and again before it is destroyed, keeps the
        // store from spanning two homes.
        RegShutdown();
        {
            TempHome fresh;
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key), ERROR_SUCCESS);
            for (const auto& [name, bytes] : c.stored)
                RegSetValue(key, name, REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size()));
            CRegScalar<int, 3> s;
            // The name to read comes from the first stored entry, cut at "Def": "TrackStepDef" is
            // cut at index 9 and gives "TrackStep". With no "Def" in it, find returns npos and
            // substr keeps the whole name. A new case must therefore list an entry of the setting
            // under test first.
            s.Init(key, c.stored.empty() ? L"TrackStep" : c.stored.front().first.substr(0, c.stored.front().first.find(L"Def")), c.def);
            EXPECT_EQ(s.Get(), c.expected) << c.what;
            RegCloseKey(key);
            RegShutdown();
        }
    }
}

TEST_F(Settings, ABinaryAndADwordOfTheRightSizeAreBothNumbers)
{
    // The stored types are swapped on purpose against the template arguments 3 (REG_BINARY) and 4
    // (REG_DWORD): that argument does not limit which of the two is accepted on reading.
    Put(L"MetricSystem", REG_DWORD, {2, 0, 0, 0});
    // Low byte first, so 0, 1, 0, 0 is 1 * 256 = 256.
    Put(L"ScaleD", REG_BINARY, {0, 1, 0, 0});
    CRegScalar<int, 3> metric;
    CRegScalar<int, 4> scale;
    metric.Init(key_, L"MetricSystem", 0);
    scale.Init(key_, L"ScaleD", 5);
    EXPECT_EQ(metric.Get(), 2);
    EXPECT_EQ(scale.Get(), 256);
}

// A number stored as text (a hand-edited file: "5" is the bytes 0x35 0 0 0) or a text stored as
// a number is read as missing, as if nothing were stored: its default, not a number nobody set.
TEST_F(Settings, AValueOfAnotherTypeIsReadAsMissing)
{
    // With its terminator this text is exactly four bytes, the size of an int, so only the type
    // can rule it out. The "30" below takes six bytes and would fail on size as well.
    Put(L"TrackStep", REG_SZ, Utf16(u"5"));
    Put(L"OldTileDays", REG_SZ, Utf16(u"30"));
    Put(L"OldTileDaysDef", REG_BINARY, {7, 0, 0, 0});
    Put(L"Odometer1", REG_DWORD, {1, 0, 0, 0});
    Put(L"Sound", REG_DWORD, {1, 0, 0, 0});
    // These bytes are 0x2580, or 9600. The text must stay "4800", neither converted from the
    // number nor cleared.
    Put(L"PortSpeed", REG_DWORD, {0x80, 0x25, 0, 0});
    // The bytes are a well-formed text, but the binary type disqualifies them, so PortNameDef is
    // read instead.
    Put(L"PortName", REG_BINARY, Utf16(u"/dev/ttyS0"));
    Put(L"PortNameDef", REG_SZ, Utf16(u"/dev/ttyUSB0"));
    CRegScalar<int, 3> step, days;
    CRegScalar<double, 3> odometer;
    CRegScalar<bool, 3> sound;
    step.Init(key_, L"TrackStep", 1);
    days.Init(key_, L"OldTileDays", 90);
    odometer.Init(key_, L"Odometer1", 2.5);
    sound.Init(key_, L"Sound", false);
    EXPECT_EQ(step.Get(), 1);
    EXPECT_EQ(days.Get(), 7) << "the Def value stands in";
    EXPECT_EQ(odometer.Get(), 2.5);
    EXPECT_FALSE(sound.Get());
    CRegString speed, port;
    speed.Set(L"4800"); // the application's default, assigned before Init
    speed.Init(key_, L"PortSpeed");
    port.Init(key_, L"PortName");
    EXPECT_EQ(speed.Get(), L"4800");
    EXPECT_EQ(port.Get(), L"/dev/ttyUSB0");
    Put(L"Expand", 2 /* REG_EXPAND_SZ */, Utf16(u"x"));
    CRegString expand;
    expand.Init(key_, L"Expand");
    EXPECT_EQ(expand.Get(), L"x") << "an expandable text is a text";
}

TEST_F(Settings, SetWritesTheRegistryTypeAndSizeOfEachInstance)
{
    // The fixed int base makes the stored size four bytes, which the check on Navigate relies on.
    enum enumMode : int { Off, Direct, Route };
    CRegScalar<bool, 3> flag;
    CRegScalar<int, 3> step;
    CRegScalar<int, 4> scale;
    CRegScalar<double, 3> odometer;
    CRegScalar<GeoPoint, 3> center;
    CRegScalar<enumMode, 3> mode;
    flag.Init(key_, L"FollowGPS", false);
    step.Init(key_, L"TrackStep", 1);
    scale.Init(key_, L"ScaleD", 0);
    odometer.Init(key_, L"OdometerTotal", 0.0);
    center.Init(key_, L"Center", GeoPoint());
    mode.Init(key_, L"Navigate", Off);
    EXPECT_FALSE(Has(L"TrackStep")) << "Init never writes";

    flag.Set(true);
    step.Set(-3);
    scale.Set(0x01020304);
    odometer.Set(1.5);
    center.Set(GeoPoint(0x11223344, -2));
    mode.Set(Route);

    uint32_t type = 0;
    EXPECT_EQ(Stored(L"FollowGPS", &type), Bytes{1});
    EXPECT_EQ(type, REG_BINARY);
    // -3 is 0xfffffffd in two's complement, stored low byte first.
    EXPECT_EQ(Stored(L"TrackStep", &type), (Bytes{0xfd, 0xff, 0xff, 0xff}));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(Stored(L"ScaleD", &type), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(type, REG_DWORD);
    // 1.5 is 0x3ff8000000000000 as an IEEE double, so the two bytes that are not zero come last.
    EXPECT_EQ(Stored(L"OdometerTotal"), (Bytes{0, 0, 0, 0, 0, 0, 0xf8, 0x3f}));
    // Two 32-bit integers in constructor order, without padding: 0x11223344, then -2.
    EXPECT_EQ(Stored(L"Center"), (Bytes{0x44, 0x33, 0x22, 0x11, 0xfe, 0xff, 0xff, 0xff}));
    EXPECT_EQ(Stored(L"Navigate"), (Bytes{2, 0, 0, 0}));
    EXPECT_FALSE(Has(L"TrackStepDef")) << "Def values are only read";

    // The next start reads them back.
    RegShutdown();
    // New objects are needed, since the first ones still hold the values in memory. Each default
    // differs from what was stored, so a value that was not read back shows up.
    CRegScalar<bool, 3> flag2;
    CRegScalar<double, 3> odometer2;
    CRegScalar<GeoPoint, 3> center2;
    CRegScalar<enumMode, 3> mode2;
    flag2.Init(key_, L"FollowGPS", false);
    odometer2.Init(key_, L"OdometerTotal", 0.0);
    center2.Init(key_, L"Center", GeoPoint());
    mode2.Init(key_, L"Navigate", Off);
    EXPECT_TRUE(flag2.Get());
    EXPECT_EQ(odometer2.Get(), 1.5);
    EXPECT_EQ(center2.Get(), GeoPoint(0x11223344, -2));
    EXPECT_EQ(mode2.Get(), Route);
}

TEST_F(Settings, BooleanByteOtherThanZeroOrOneIsTrue)
{
    // The default is false, so true can only come from the stored byte.
    Put(L"Sound", REG_BINARY, {2});
    CRegScalar<bool, 3> sound;
    sound.Init(key_, L"Sound", false);
    EXPECT_TRUE(sound.Get());
}

TEST_F(Settings, UnboundScalarIsZeroAndItsFailedWriteKeepsTheValue)
{
    CRegScalar<double, 3> d;
    CRegScalar<GeoPoint, 3> p;
    EXPECT_EQ(d.Get(), 0.0);
    EXPECT_EQ(p.Get(), GeoPoint());
    d.Set(2.5); // no key: the write fails quietly
    EXPECT_EQ(d.Get(), 2.5);
}

TEST_F(Settings, StringReadingRules)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::wstring, Bytes>> stored;
        std::wstring expected;
    };
    // These lengths bracket the limit: 1000 units are 2000 bytes and still fit, while the
    // terminator makes 2002 and is refused. The longer text is (1499 + 1) * 2 = 3000 bytes.
    std::u16string thousand(1000, u'a');
    std::u16string longer(1499, u'b');
    const Case cases[] = {
        {"nothing: stays empty", {}, L""},
        {"plain", {{L"PortName", Utf16(u"/dev/rfcomm0")}}, L"/dev/rfcomm0"},
        {"Def only", {{L"PortNameDef", Utf16(u"/dev/ttyUSB0")}}, L"/dev/ttyUSB0"},
        {"3000 bytes: too long, no Def", {{L"PortName", Utf16(longer)}}, L""},
        {"3000 bytes: too long, Def read", {{L"PortName", Utf16(longer)}, {L"PortNameDef", Utf16(u"d")}}, L"d"},
        {"2000 bytes without a terminator", {{L"PortName", Utf16(thousand, false)}}, std::wstring(1000, L'a')},
        {"2002 bytes with the terminator: too long", {{L"PortName", Utf16(thousand)}}, L""},
        {"stops at the first zero", {{L"PortName", Bytes{'a', 0, 0, 0, 'b', 0}}}, L"a"},
        {"odd byte count", {{L"PortName", Bytes{'a', 0, 'b'}}}, L"a"},
        {"surrogate pair", {{L"PortName", Utf16(u"x\U0001F600")}}, L"x\U0001F600"},
    };
    for (const Case& c : cases) {
        RegShutdown();
        TempHome fresh;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key), ERROR_SUCCESS);
        for (const auto& [name, bytes] : c.stored)
            RegSetValue(key, name, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size()));
        CRegString s;
        s.Init(key, L"PortName");
        EXPECT_EQ(s.Get(), c.expected) << c.what;
        RegCloseKey(key);
        RegShutdown();
    }
}

TEST_F(Settings, StringKeepsItsTextWhenNothingIsStored)
{
    CRegString speed;
    speed.Set(L"4800"); // unbound: kept in memory only
    // Init takes no default for a string, so the text assigned beforehand plays that part and must
    // survive when neither PortSpeed nor its Def value exists.
    speed.Init(key_, L"PortSpeed");
    EXPECT_EQ(speed.Get(), L"4800");
}

TEST_F(Settings, StringSetWritesUtf16WithTerminator)
{
    CRegString s;
    s.Init(key_, L"TranslationFile");
    // An empty text is still written, as a lone terminator, and does not remove the value.
    s.Set(L"");
    uint32_t type = 0;
    EXPECT_EQ(Stored(L"TranslationFile", &type), (Bytes{0, 0}));
    EXPECT_EQ(type, REG_SZ);
    s.Set(L"d\u00e9");
    EXPECT_EQ(Stored(L"TranslationFile"), (Bytes{'d', 0, 0xe9, 0, 0, 0}));
    CRegString again;
    again.Init(key_, L"TranslationFile");
    EXPECT_EQ(again.Get(), L"d\u00e9");
}

TEST_F(Settings, GlobalLockIsRecursiveAndGuardsConcurrentSetters)
{
    CRegScalar<int, 3> counter;
    counter.Init(key_, L"Counter", 0);
    {
        CGlobalLock outer;
        // With a lock that is not recursive, this line would block forever on the one held by
        // outer.
        CGlobalLock inner; // the same thread may enter again
        counter.Set(counter.Get() + 1);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // The lock has to span both Get and Set. Otherwise two threads could read the same
                // number and one increment would be lost.
                CGlobalLock lock;
                counter.Set(counter.Get() + 1);
            }
        });
    // The threads use counter by reference, so they must finish before it is read or destroyed.
    for (auto& t : threads)
        t.join();
    // One increment above plus 4 * 500 from the threads.
    EXPECT_EQ(counter.Get(), 2001);
    // 2001 is 0x07d1, so the store holds the final count too, not just the object in memory.
    EXPECT_EQ(Stored(L"Counter"), (Bytes{0xd1, 0x07, 0, 0}));
}
