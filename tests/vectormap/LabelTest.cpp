// Labels of LBL: 6-bit text, code-page text, POI records, road records of NET and the caches.
#include "vectormap/IMGFile.h"

#include <gtest/gtest.h>

#include <clocale>

#include "tests/support/TempDir.h"
#include "tests/vectormap/BitWriter.h"
#include "tests/vectormap/ImgBuilder.h"

using namespace imgtest;

namespace {

std::wstring SixBit(const std::vector<unsigned>& codes)
{
    const auto bytes = SixBitLabel(codes);
    return CLBLSubfile::DecodeSixBit(bytes.data(), 48);
}

// An IMG file with one map whose LBL holds the given label data (and POI records), and
// optionally a NET whose NET1 holds the given road records.
struct LabelMap {
    TempDir dir;
    CIMGFile file;
    std::filesystem::path path;

    LabelMap(uint8_t encoding, uint16_t codePage, const std::vector<uint8_t>& labels,
             const std::vector<uint8_t>& pois = {}, const std::vector<uint8_t>* net1 = nullptr, uint8_t shift = 0)
    {
        std::vector<uint8_t> lbl(0x100, 0);
        Put32(lbl, 0x15, 0x100);
        Put32(lbl, 0x19, static_cast<uint32_t>(labels.size()));
        lbl[0x1D] = shift;
        lbl[0x1E] = encoding;
        Put32(lbl, 0x57, static_cast<uint32_t>(0x100 + labels.size()));
        Put32(lbl, 0x5B, static_cast<uint32_t>(pois.size()));
        Put16(lbl, 0xAA, codePage);
        lbl.insert(lbl.end(), labels.begin(), labels.end());
        lbl.insert(lbl.end(), pois.begin(), pois.end());
        ImgBuilder b;
        const uint16_t first = b.FirstDataBlock(net1 ? 2 : 1);
        b.AddSubfile("LBL", lbl, first);
        if (net1) {
            std::vector<uint8_t> net(0x40, 0);
            Put32(net, 0x15, 0x40);
            net.insert(net.end(), net1->begin(), net1->end());
            b.AddSubfile("NET", net, static_cast<uint16_t>(first + (lbl.size() + 511) / 512));
        }
        path = dir / "labels.img";
        WriteFile(path, b.Build());
        EXPECT_TRUE(file.Open(path.wstring()));
    }
    CLBLSubfile& lbl() { return file.GetMaps()[0]->GetLBL(); }
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

} // namespace

TEST(Labels, SixBitText)
{
    enum : unsigned { kSpace = 0, kLower = 27, kSymbol = 28, kEnd = 63 };
    auto L = [](char c) { return static_cast<unsigned>(c - 'A' + 1); };
    struct Case {
        std::vector<unsigned> codes;
        std::wstring text;
    };
    const Case cases[] = {
        {{L('M'), L('A'), L('I'), L('N'), kSpace, L('S'), L('T'), kEnd}, L"Main St"},
        // Letters through the lower-case shift stay lower case, also first in a word.
        {{kLower, L('M'), L('A'), L('C'), kSpace, L('O'), kLower, L('B'), kEnd}, L"mac Ob"},
        {{kLower, 0, L('A'), kEnd}, L"`A"},
        {{kLower, 40, L('A'), kEnd}, L"A"}, // shift + digit code gives nothing
        {{kSymbol, 1, kEnd}, L"!"},
        {{kSymbol, 20, L('A'), kEnd}, L"A"},
        {{kSymbol, 0, kSymbol, 15, kSymbol, 26, kSymbol, 31, kSymbol, 43, kSymbol, 47, kEnd}, L"@/:?[_"},
        // Code 30 adds nothing and keeps the word going.
        {{L('A'), 30, L('B'), kEnd}, L"Ab"},
        {{L('A'), L('B'), kSymbol, 7, L('C'), L('D'), kEnd}, L"Ab'Cd"},
        {{32, 41, L('X'), L('Y'), 45, L('Z'), kEnd}, L"09Xyz"},
        {{L('A'), 48, L('B')}, L"A"}, // 48 and above end the label
        // Code 31 separates a name from its extra part; a new word begins after it.
        {{L('P'), L('I'), L('C'), 31, 34, 40, kEnd}, L"Pic\x1f" L"28"},
        {{L('A'), L('B'), 31, L('C'), L('D'), kEnd}, L"Ab\x1f" L"Cd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SixBit(c.codes), c.text);
    // All zero bytes: spaces until the 48 bytes are used up.
    EXPECT_EQ(SixBit({}), std::wstring(63, L' '));
}

TEST(Labels, SixBitLabelsFromTheFile)
{
    auto label = SixBitLabel({19, 20, 1, 20, 9, 15, 14, 0, 18, 4, 63}); // STATION RD
    std::vector<uint8_t> data(2, 0);
    data.insert(data.end(), label.begin(), label.begin() + 9);
    LabelMap m(6, 0, data);
    EXPECT_STREQ(m.lbl().GetLabel(2), L"Station Rd");
}

// mkgmap writes a peak's name and height apart by code 31: one space between them.
TEST(Labels, SixBitNameAndHeightStayApart)
{
    auto label = SixBitLabel({16, 9, 3, 0, 14, 5, 7, 18, 5, 31, 34, 40, 38, 40, 63}); // PIC NEGRE 2868
    std::vector<uint8_t> data(2, 0);
    data.insert(data.end(), label.begin(), label.begin() + 12);
    LabelMap m(6, 0, data);
    EXPECT_STREQ(m.lbl().GetLabel(2), L"Pic Negre 2868");

    CIMGFile woods;
    ASSERT_TRUE(woods.Open(std::filesystem::path(std::string(TOLMO_TEST_DATA) + "/img/woods.img").wstring()));
    ASSERT_EQ(woods.GetMaps()[0]->GetLBL().GetEncoding(), 6);
    bool seen = false;
    CLBLSubfile& lbl = woods.GetMaps()[0]->GetLBL();
    for (uint32_t offset = 0; offset < lbl.GetLabelLength() >> lbl.GetLabelShift(); ++offset)
        seen = seen || std::wstring(lbl.GetLabel(offset)) == L"Pic Negre 9409";
    EXPECT_TRUE(seen) << "the peak of the fixture, with its height in feet";
}

TEST(Labels, CodePageTextCutAndCleaned)
{
    std::setlocale(LC_ALL, "C");
    std::string data = std::string("\0", 1) + "Caf\xe9 Ol\xe9" + '\0' + "A\x01" "B\x1d" "C\tD" + '\0' +
                       std::string(60, 'x') + '\0';
    LabelMap m(9, 1252, Bytes(data));
    EXPECT_STREQ(m.lbl().GetLabel(1), L"Caf\u00e9 Ol\u00e9");
    EXPECT_STREQ(m.lbl().GetLabel(10), L"AB C\tD"); // control characters are removed, separators spaced
    EXPECT_EQ(std::wstring(m.lbl().GetLabel(18)), std::wstring(47, L'x'));
    EXPECT_STREQ(m.lbl().GetLabel(0), L"");
    std::setlocale(LC_ALL, "C.UTF-8");
}

TEST(Labels, OtherCodePagesAndEncodings)
{
    LabelMap cyr(9, 1251, Bytes(std::string("\0\xcf\xf0\xe8\xe2\xe5\xf2", 7)));
    EXPECT_STREQ(cyr.lbl().GetLabel(1), L"\u041f\u0440\u0438\u0432\u0435\u0442");
    LabelMap greek(9, 1253, Bytes(std::string("\0\xc1\xe8\xde\xed\xe1", 6)));
    EXPECT_STREQ(greek.lbl().GetLabel(1), L"\u0391\u03b8\u03ae\u03bd\u03b1");
    LabelMap other(11, 65001, Bytes(std::string("\0abc", 4)));
    EXPECT_STREQ(other.lbl().GetLabel(1), L""); // an encoding that is none of the three
}

// Encoding 10 is UTF-8 (mkgmap --unicode), and so is code-page text in code page 65001:
// cut at 47 bytes without a broken character, no invalid byte passed on.
TEST(Labels, Utf8Text)
{
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    std::string cyrillic, euro, emoji;
    for (int i = 0; i < 24; ++i)
        cyrillic += "\xd0\x96"; // U+0416
    for (int i = 0; i < 16; ++i)
        euro += "\xe2\x82\xac"; // U+20AC
    for (int i = 0; i < 12; ++i)
        emoji += "\xf0\x9f\x98\x80"; // U+1F600
    const Case cases[] = {
        {"\xd0\xa1\xd0\xb0\xd0\xb4 \xce\x9f\xce\xb4\xcf\x8c\xcf\x82 \xc3\x89glise", L"\u0421\u0430\u0434 \u039f\u03b4\u03cc\u03c2 \u00c9glise"},
        // 47 bytes in whole characters stay; a character cut by byte 47 is left out whole.
        {"a" + cyrillic, L"a" + std::wstring(23, L'\u0416')},
        {"ab" + cyrillic, L"ab" + std::wstring(22, L'\u0416')},
        {euro, std::wstring(15, L'\u20ac')},
        {"abc" + emoji, L"abc" + std::wstring(11, L'\U0001F600')},
        {"ab" + emoji, L"ab" + std::wstring(11, L'\U0001F600')},
        // Invalid bytes: stray continuation, overlong, surrogate, beyond U+10FFFF, cut short, 0xFF.
        {"A\x80" "B", L"AB"},
        {"A\xc0\x80" "B\xc1\xbf" "C", L"ABC"},
        {"A\xed\xa0\x80" "B", L"AB"},
        {"A\xf4\x90\x80\x80" "B", L"AB"},
        {"A\xe2\x82" "B\xf0\x9f" "C", L"ABC"},
        {"A\xfe\xff" "B", L"AB"},
        {"A\xe2\x82", L"A"},
        // Separators between a name and its height; control characters go.
        {"Pic Negre\x1f" "2642", L"Pic Negre 2642"},
        {"\x1e" "A\x1d\x1d" "B \x1f" "C\x1f", L"A B C"},
        {"A\x01\x7f" "B\r\n", L"AB"},
        // A combining accent stays with its letter.
        {"e\xcc\x81t\xc3\xa9", L"e\u0301t\u00e9"},
    };
    for (uint16_t codePage : {uint16_t{65001}, uint16_t{1252}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.bytes);
            std::vector<uint8_t> data = {0};
            data.insert(data.end(), c.bytes.begin(), c.bytes.end());
            data.push_back(0);
            LabelMap m(10, codePage, data); // encoding 10 whatever the header's code page
            EXPECT_EQ(std::wstring(m.lbl().GetLabel(1)), c.text);
            if (codePage == 65001) {
                LabelMap page(9, 65001, data);
                EXPECT_EQ(std::wstring(page.lbl().GetLabel(1)), c.text);
            }
        }
    }
}

TEST(Labels, OffsetsCountInUnitsOfTheShift)
{
    LabelMap m(9, 1252, Bytes(std::string("\0\0Ab\0\0Cd\0", 9)), {}, nullptr, 1);
    EXPECT_EQ(m.lbl().GetLabelShift(), 1);
    EXPECT_STREQ(m.lbl().GetLabel(1), L"Ab");
    EXPECT_STREQ(m.lbl().GetLabel(3), L"Cd");
}

TEST(Labels, EachLabelIsDecodedOnce)
{
    LabelMap m(9, 1252, Bytes(std::string("\0Lindmoor\0", 10)), {0x01, 0x00, 0x00, 0x02, 0x00, 0xC0});
    const wchar_t* first = m.lbl().GetLabel(1);
    EXPECT_EQ(m.lbl().GetPOILabelOffset(0), 1u);
    EXPECT_EQ(m.lbl().GetPOILabelOffset(3), 0xC00002u);
    // Every read from now on comes out garbled: what was decoded before comes from the caches.
    m.file.GetReader().SetXor(0x5A);
    EXPECT_EQ(m.lbl().GetLabel(1), first);
    EXPECT_STREQ(first, L"Lindmoor");
    EXPECT_EQ(m.lbl().GetPOILabelOffset(0), 1u);
    EXPECT_EQ(m.lbl().GetCachedLabels(), 1u);
    EXPECT_STRNE(m.lbl().GetLabel(2), L"indmoor"); // a new offset is read
    // Earlier texts stay where they were while the cache grows.
    for (uint32_t i = 100; i < 2000; ++i)
        m.lbl().GetLabel(i);
    EXPECT_EQ(m.lbl().GetLabel(1), first);
}

TEST(Labels, RoadLabelsThroughNet)
{
    const std::vector<uint8_t> net1 = {0x05, 0x00, 0x80, 0x09, 0x00, 0xC0};
    LabelMap m(9, 1252, Bytes(std::string("\0\0\0\0\0Road\0", 10)), {}, &net1);
    CNETSubfile* net = m.file.GetMaps()[0]->GetNET();
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->GetRoadLabelOffset(0), 5u);
    EXPECT_EQ(net->GetRoadLabelOffset(3), 9u);
    EXPECT_EQ(net->GetRoadLabelOffset(0x10000), 0u); // past the subfile
}

// A road record holds up to four labels, bit 22 set on the last: some maps leave the first
// one empty and name the road in a later one.
TEST(Labels, RoadsAreNamedByTheFirstLabelWithText)
{
    const std::vector<uint8_t> net1 = {
        0x05, 0x00, 0x00, 0x00, 0x00, 0x40,             // 0: named by the first label
        0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x05, 0x00, 0x40, // 6: two empty labels, then the name
        0x09, 0x00, 0x00, 0x00, 0x00, 0x40,             // 15: no label with text: the first
        0x00, 0x00, 0x40, 0x05, 0x00, 0x40,             // 21: the record ends with its first label
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x40, // 27
    };
    LabelMap m(9, 1252, Bytes(std::string("\0\0\0\0\0Road\0", 10)), {}, &net1);
    CNETSubfile* net = m.file.GetMaps()[0]->GetNET();
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->GetRoadLabelOffset(0), 5u);
    EXPECT_EQ(net->GetRoadLabelOffset(6), 5u);
    EXPECT_EQ(net->GetRoadLabelOffset(15), 9u);
    EXPECT_EQ(net->GetRoadLabelOffset(21), 0u);
    EXPECT_EQ(net->GetRoadLabelOffset(27), 0u) << "four labels at most";
}
