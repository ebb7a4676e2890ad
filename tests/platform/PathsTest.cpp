#include "platform/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(Paths, DocumentsFolderFollowsHomeAndXdg)
{
    TempHome home;
    EXPECT_EQ(platform::DocumentsFolder(), platform::FromUtf8(home.path().string() + "/Documents/Corvexa"));
    ::setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    EXPECT_EQ(platform::DocumentsFolder(), L"/srv/docs/Corvexa");
    ::setenv("XDG_DOCUMENTS_DIR", "relative", 1); // not absolute: ignored
    EXPECT_EQ(platform::DocumentsFolder(), platform::FromUtf8(home.path().string() + "/Documents/Corvexa"));
}

TEST(Paths, Utf8RoundTripAndBadBytes)
{
    const std::wstring text = L"Caf\u00e9 \u65e5\u672c \U0001F600";
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);

    struct Case { std::string in; std::wstring out; };
    const Case cases[] = {
        {"a\xC3", L"a\uFFFD"},               // cut sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},       // overlong slash
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xFF" "b", L"\uFFFD" "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FromUtf8(c.in), c.out) << c.in;
}
