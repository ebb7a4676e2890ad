/*
 * Checks how UTF-16 files of [source][translation] lines become a lookup table, and what a lookup
 * returns when there is no usable entry. The fixture owns one dictionary through a pointer: a test
 * encodes text to bytes, writes them to a temporary file, loads that file and compares what
 * Translate returns. Create has to come before a load that should add entries. Lookups also run on
 * a null dictionary and then give back their argument. The later tests cover translations used as
 * printf formats, the holder shared by the process, and random input.
 */
#include "foundation/TranslationDictionary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <string>

namespace {

// Writes each UTF-16 unit low byte first, so '[' (0x005B) becomes 5B 00. Surrogate pairs pass
// through as two units, and a zero unit inside the text is kept because the length comes from the
// string.
std::string Utf16LE(const std::u16string& text, bool bom = true)
{
    std::string out;
    if (bom)
        out += "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

class Translation : public ::testing::Test {
protected:
    void SetUp() override { CreateTranslationDictionary(&dict_); }
    void TearDown() override { DestroyTranslationDictionary(&dict_); }

    void LoadBytes(const std::string& bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the load opens the file. Opening it also truncates what an earlier call wrote.
        std::ofstream(dir_ / "t.qxl", std::ios::binary) << bytes;
        LoadTranslationFile(&dict_, (dir_ / "t.qxl").wstring());
    }
    void Load(const std::u16string& text) { LoadBytes(Utf16LE(text)); }
    // Copies the result, so comparisons through T are by content. Tests that care about which
    // pointer comes back call Translate directly.
    std::wstring T(const wchar_t* text) { return Translate(&dict_, text); }

    TempDir dir_;
    CTranslationDictionary* dict_ = nullptr;
};

} // namespace

TEST_F(Translation, LinesAndBrackets)
{
    struct Case {
        const char* what;
        std::u16string file;
        const wchar_t* source;
        const wchar_t* expected;
    };
    // A source runs from the first '[' to the next ']', which is why "[[x][y]" has the source
    // "[x". Text outside the brackets is ignored, but both pairs and the line feed must be on the
    // same line. The zero unit is appended separately because a plain literal would end there when
    // converted to a string.
    const Case cases[] = {
        {"one line", u"[Menu][Karte]\n", L"Menu", L"Karte"},
        {"exact case only", u"[Menu][Karte]\n", L"menu", L"menu"},
        {"no final line feed: nothing", u"[Menu][Karte]", L"Menu", L"Menu"},
        {"comments and CR LF", u"; comment [Exit] = [Ende]\r\n", L"Exit", L"Ende"},
        {"one pair only", u"[Exit]\n", L"Exit", L"Exit"},
        {"later line wins", u"[A][1]\n[A][2]\n", L"A", L"2"},
        {"empty texts", u"[][leer]\n", L"", L"leer"},
        {"empty translation", u"[Back][]\n", L"Back", L""},
        {"blanks kept", u"[ Map ][ Karte ]\n", L" Map ", L" Karte "},
        {"pair split by a line feed", u"[A]\n[B]\n", L"A", L"A"},
        {"second line after an empty one", u"\n\n[Zoom in][Vergr\u00f6\u00dfern]\n", L"Zoom in", L"Vergr\u00f6\u00dfern"},
        {"open bracket inside the source", u"[[x][y]\n", L"[x", L"y"},
        {"text after the zero unit is not read", std::u16string(u"[A][1]\n") + u'\0' + u"[B][2]\n", L"B", L"B"},
        {"non-BMP text", u"[Smile][\U0001F600]\n", L"Smile", L"\U0001F600"},
    };
    for (const Case& c : cases) {
        // A new dictionary for each case: "Menu" from the first case must not answer the third,
        // which expects no entry.
        DestroyTranslationDictionary(&dict_);
        CreateTranslationDictionary(&dict_);
        Load(c.file);
        EXPECT_EQ(T(c.source), c.expected) << c.what;
    }
}

TEST_F(Translation, UntranslatedTextIsTheArgumentItself)
{
    Load(u"[Menu][Karte]\n");
    const wchar_t* text = L"Exit";
    // Both sides are wchar_t pointers, so this compares addresses, not text.
    EXPECT_EQ(Translate(&dict_, text), text);
    const wchar_t* first = Translate(&dict_, L"Menu");
    EXPECT_EQ(Translate(&dict_, L"Menu"), first) << "the same stored text every time";
    CTranslationDictionary* none = nullptr;
    EXPECT_EQ(Translate(&none, text), text);
}

TEST_F(Translation, OnlyTheFirst100000UnitsAreRead)
{
    // The BOM is unit 0; fill up to just before the limit, then put one entry across it.
    std::u16string text;
    const std::u16string early = u"[Early][Fr\u00fch]\n";
    text += early;
    // With a limit of 100000: the BOM is unit 0, the early line takes units 1 to 14, and 99977
    // blanks end at unit 99991. The line feed is unit 99992, so "[Cut][A" fills units 99993 to
    // 99999 and the rest is cut off.
    text += std::u16string(kMaxTranslationUnits - 1 - early.size() - 8, u' ');
    text += u"\n[Cut][Abgeschnitten]\n"; // its line feed lies beyond the limit
    text += u"[Late][Sp\u00e4t]\n";
    Load(text);
    EXPECT_EQ(T(L"Early"), L"Fr\u00fch");
    EXPECT_EQ(T(L"Cut"), L"Cut");
    EXPECT_EQ(T(L"Late"), L"Late");
}

TEST_F(Translation, MissingOrOddFilesAddNothing)
{
    // All these loads go into the same dictionary, so the one size check at the end covers them
    // together.
    LoadTranslationFile(&dict_, (dir_ / "missing.qxl").wstring());
    LoadTranslationFile(&dict_, dir_.path().wstring()); // a folder
    LoadTranslationFile(&dict_, L"");
    LoadBytes("");
    LoadBytes("\xFF");
    // The 14 bytes pair up into 7 units; "[M" becomes 0x4D5B, so no unit is a bracket or a line
    // feed.
    LoadBytes("[Menu][Karte]\n"); // 8-bit text: read as UTF-16 it is no entry
    // With the BOM the text is 15 units, or 30 bytes. Cutting the last byte splits the line feed,
    // and an entry without its line feed does not count.
    LoadBytes(Utf16LE(u"[Menu][Karte]\n").substr(0, 29)); // odd byte count: the half unit is dropped
    EXPECT_EQ(dict_->Size(), 0u);
    EXPECT_EQ(T(L"Menu"), L"Menu");
    CTranslationDictionary* none = nullptr;
    LoadTranslationFile(&none, (dir_ / "missing.qxl").wstring());
    DestroyTranslationDictionary(&none);
}

// A translated format is filled with the arguments of the source text, so one that asks for
// other arguments would read garbage or write memory (%n); the source text is used instead.
TEST_F(Translation, FormatTranslationNeedsTheSameSpecifiers)
{
    // The field used tells which text the lookup must return: the translation if true, otherwise
    // the source.
    struct Case {
        const char16_t* source;
        const char16_t* translation;
        bool used;
    };
    const Case cases[] = {
        {u"%d\u00b0 to %d\u00b0", u"%d\u00b0 bis %d\u00b0", true},
        {u"%d of %d", u"%5d von %-3d", true},             // width and flags may differ
        {u"%.1f%ls", u"%.2f %ls", true},
        {u"Done 100%%", u"Fertig 100%%", true},
        {u"%d\u00b0 to %d\u00b0", u"%s bis %d", false},   // another kind
        {u"%d %ls", u"%ls %d", false},                    // another order
        {u"%d", u"%d %d", false},                         // more arguments
        {u"%d of %d", u"%d", false},                      // fewer
        {u"Exit", u"Ende %n", false},                     // %n writes
        {u"Exit", u"Ende %s", false},
        {u"%d", u"%1$d", false},                          // positional
        {u"%d", u"%ld", false},                           // another size
        {u"%ls", u"%s", false},                           // narrow against wide
        {u"%d", u"%*d", false},                           // a width argument
        {u"%d", u"%", false},
        {u"%lf", u"%f", true},                            // both read a double
        {u"%x", u"%u", true},
    };
    for (const Case& c : cases) {
        DestroyTranslationDictionary(&dict_);
        CreateTranslationDictionary(&dict_);
        std::u16string line = u"[";
        line.append(c.source).append(u"][").append(c.translation).append(u"]\n");
        Load(line);
        // Widens unit by unit, which is correct only while the table holds no surrogate pairs; the
        // degree sign is a single unit.
        std::wstring source(c.source, c.source + std::char_traits<char16_t>::length(c.source));
        std::wstring translation(c.translation, c.translation + std::char_traits<char16_t>::length(c.translation));
        EXPECT_EQ(T(source.c_str()), c.used ? translation : source) << std::string(source.begin(), source.end());
    }
    // A bad later line takes back an earlier good one for the same text.
    DestroyTranslationDictionary(&dict_);
    CreateTranslationDictionary(&dict_);
    Load(u"[%d m][%d Meter]\n[%d m][%s Meter]\n");
    // Merely skipping the second line would leave "%d Meter" here.
    EXPECT_EQ(T(L"%d m"), L"%d m");
}

TEST_F(Translation, ProcessWideHolder)
{
    // The holder is the address of the pointer, so it can be fetched before a dictionary exists
    // and stays the same across create and destroy.
    CTranslationDictionary** holder = GetTranslationDictionary();
    ASSERT_EQ(holder, GetTranslationDictionary());
    EXPECT_EQ(*holder, nullptr);
    EXPECT_EQ(std::wstring(Translate(holder, L"Menu")), L"Menu");
    CreateTranslationDictionary(holder);
    ASSERT_NE(*holder, nullptr);
    std::ofstream(dir_ / "g.qxl", std::ios::binary) << Utf16LE(u"[Menu][Karte]\n");
    LoadTranslationFile(holder, (dir_ / "g.qxl").wstring());
    EXPECT_EQ(std::wstring(Translate(holder, L"Menu")), L"Karte");
    // The holder outlives the test, so it is put back to null for whatever runs later in the same
    // process.
    DestroyTranslationDictionary(holder);
    EXPECT_EQ(*holder, nullptr);
}

// Whatever a translation file holds, loading it and translating with it is safe.
TEST_F(Translation, RandomFilesNeverHurt)
{
    // The fixed seed makes every run produce the same 200 files, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // The upper half is used because the low bits of such a generator repeat after short
        // cycles. The result is 0 to 65535.
        return seed >> 16;
    };
    // Mostly characters with a meaning to the parser or the format check, plus lone surrogates, a
    // BOM in mid-text and zero. As an array of units it gets no extra terminator, so the size
    // below counts exactly these.
    const char16_t alphabet[] = {u'[', u']', u'\n', u'\r', u'%', u'd', u's', u'n', u'l', u'*', u'$', u'1',
                                 u'a', u' ', 0xD800, 0xDC00, 0xFEFF, 0};
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        const size_t length = next() % 400;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[next() % (sizeof alphabet / sizeof alphabet[0])];
        DestroyTranslationDictionary(&dict_);
        CreateTranslationDictionary(&dict_);
        // Even rounds have a BOM and every third has a half unit, so rounds 0 to 3 already cover
        // all four combinations.
        std::string bytes = Utf16LE(text, round % 2 == 0);
        if (round % 3 == 0)
            bytes.push_back('\x5b'); // a half unit at the end
        LoadBytes(bytes);
        for (const wchar_t* probe : {L"%d", L"a", L"", L"%s"}) {
            const wchar_t* t = Translate(&dict_, probe);
            ASSERT_NE(t, nullptr);
            // The pointer test comes first: an untranslated probe is returned as it is. Any other
            // result must take the same arguments as the probe.
            EXPECT_TRUE(t == probe || SameFormatArguments(probe, t));
        }
    }
}
