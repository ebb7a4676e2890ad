// A Utf8LocaleScope converts as UTF-8 on its thread while it lives, then gives the thread its
// locale back; other threads are not touched.
#include "platform/Utf8Locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <thread>

namespace {

// The wide character of the two bytes of U+00FC in UTF-8, or 0 when they do not convert.
wchar_t ConvertUmlaut()
{
    std::mbstate_t state{};
    wchar_t w = 0;
    const size_t n = std::mbrtowc(&w, "\xc3\xbc", 2, &state);
    return n == 2 ? w : 0;
}

TEST(Utf8Locale, ConvertsOnlyWhileItLivesAndOnlyOnItsThread)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ConvertUmlaut(), 0);
    {
        platform::Utf8LocaleScope utf8;
        EXPECT_EQ(ConvertUmlaut(), L'\u00fc');
        wchar_t other = 1;
        std::thread([&] { other = ConvertUmlaut(); }).join();
        EXPECT_EQ(other, 0);
        platform::Utf8LocaleScope nested;
        EXPECT_EQ(ConvertUmlaut(), L'\u00fc');
    }
    EXPECT_EQ(ConvertUmlaut(), 0);
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
