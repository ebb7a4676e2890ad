// Character classes from the Unicode tables and code-page conversion through iconv.
#include "platform/CharClass.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(CharClass, UnicodeClassesWhateverTheLocale)
{
    // In the "C" locale the C library's own classes cover little beyond ASCII, so the accented,
    // Greek, Cyrillic and Hebrew letters below pass only if the locale plays no part.
    std::setlocale(LC_ALL, "C");
    for (wchar_t c : {L'a', L'Z', L'\u00e9', L'\u00c4', L'\u00df', L'\u03a9', L'\u0436', L'\u05d0'})
        EXPECT_TRUE(platform::IsAlpha(c)) << int(c);
    for (wchar_t c : {L'1', L' ', L'-', L'\u00a0', L'\x01'})
        EXPECT_FALSE(platform::IsAlpha(c)) << int(c);
    EXPECT_TRUE(platform::IsDigit(L'7'));
    EXPECT_FALSE(platform::IsDigit(L'x'));
    // Unicode files $, +, ~ and the euro sign under symbols, not punctuation; IsPunct has to take
    // both groups.
    for (wchar_t c : {L'!', L'/', L'$', L'+', L'~', L'\u00a7', L'\u20ac', L'\u00ab'})
        EXPECT_TRUE(platform::IsPunct(c)) << int(c);
    for (wchar_t c : {L'a', L'5', L' ', L'\x1d', L'\x7f'})
        EXPECT_FALSE(platform::IsPunct(c)) << int(c);
    EXPECT_TRUE(platform::IsBlank(L' '));
    EXPECT_TRUE(platform::IsBlank(L'\t'));
    EXPECT_TRUE(platform::IsBlank(L'\u00a0'));
    EXPECT_FALSE(platform::IsBlank(L'\n'));
    EXPECT_EQ(platform::ToLower(L'\u00c9'), L'\u00e9');
    EXPECT_EQ(platform::ToLower(L'\u0416'), L'\u0436');
    EXPECT_EQ(platform::ToLower(L'\u03a3'), L'\u03c3');
    EXPECT_EQ(platform::ToUpper(L'\u00fc'), L'\u00dc');
    EXPECT_EQ(platform::ToUpper(L'1'), L'1');
    // This value lies beyond U+10FFFF, the last code point, and must get a plain no.
    EXPECT_FALSE(platform::IsAlpha(static_cast<wchar_t>(0x7FFFFFFF)));
    // The locale belongs to the whole process, so "C" must not stay set for the tests that follow.
    std::setlocale(LC_ALL, "C.UTF-8");
}

TEST(CodePage, WindowsCodePagesToWide)
{
    platform::CCodePage cp1252(1252);
    ASSERT_TRUE(cp1252.IsValid());
    // The text has 9 bytes; the length of 10 takes in the literal's closing zero, where the
    // conversion ends.
    EXPECT_EQ(cp1252.ToWide("Caf\xe9 \x80 ok", 10), L"Caf\u00e9 \u20ac ok");
    EXPECT_EQ(cp1252.ToWide("ab\0cd", 5), L"ab"); // up to the first zero
    EXPECT_EQ(cp1252.ToWide("abcdef", 3), L"abc");
    // The literal is split because a hex escape would otherwise swallow the b as one more digit.
    EXPECT_EQ(cp1252.ToWide("a\x81" "b", 3), L"ab"); // a byte 1252 does not define
    platform::CCodePage cp1251(1251);
    EXPECT_EQ(cp1251.ToWide("\xcf\xf0\xe8", 3), L"\u041f\u0440\u0438");
    platform::CCodePage utf8(65001);
    EXPECT_EQ(utf8.ToWide("\xc3\xa9\xc3", 3), L"\u00e9"); // a cut sequence is left out
    // Code page 0 behaves as 1252 here: 0xE9 becomes e acute, and in the next test the euro sign
    // becomes 0x80.
    platform::CCodePage ansi(0);
    EXPECT_EQ(ansi.ToWide("\xe9", 1), L"\u00e9");
    platform::CCodePage none(54321);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.ToWide("abc", 3), L"");
}

TEST(CodePage, WideToWindowsCodePages)
{
    platform::CCodePage ansi(0);
    EXPECT_EQ(ansi.FromWide(L"Caf\u00e9 \u20ac"), "Caf\xe9 \x80");
    // Each character that cannot be converted costs exactly one question mark, also the one above
    // U+FFFF, since it is a single wchar_t here.
    EXPECT_EQ(ansi.FromWide(L"a\u4e2db\U0010FFFFc"), "a?b?c"); // characters 1252 lacks
    EXPECT_EQ(ansi.FromWide(std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF))), "?");
    EXPECT_EQ(ansi.FromWide(L""), "");
    platform::CCodePage cp1251(1251);
    EXPECT_EQ(cp1251.FromWide(L"\u041f\u0440\u0438"), "\xcf\xf0\xe8");
    platform::CCodePage utf8(65001);
    EXPECT_EQ(utf8.FromWide(L"\u00e9"), "\xc3\xa9");
    platform::CCodePage none(54321);
    EXPECT_EQ(none.FromWide(L"abc"), "");
}
