/*
 * Checks where the documents folder resolves to, how folders are made and how text passes between
 * UTF-8 and wide strings. The folder tests change environment variables and files under a
 * temporary home and then ask again, so each answer has to follow the current state. An absolute
 * XDG_DOCUMENTS_DIR wins, then a usable entry in user-dirs.dirs, then Documents under the home.
 */
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(Paths, DocumentsFolderFollowsHomeAndXdg)
{
    TempHome home;
    // Holds only while neither the variable nor user-dirs.dirs names a usable folder.
    EXPECT_EQ(platform::DocumentsFolder(), platform::FromUtf8(home.path().string() + "/Documents/Corvexa"));
    ::setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    EXPECT_EQ(platform::DocumentsFolder(), L"/srv/docs/Corvexa");
    ::setenv("XDG_DOCUMENTS_DIR", "relative", 1); // not absolute: ignored
    EXPECT_EQ(platform::DocumentsFolder(), platform::FromUtf8(home.path().string() + "/Documents/Corvexa"));
}

// Without the variable, the desktop's user-dirs.dirs names the folder; the English default
// holds only when it names none that can be used.
TEST(Paths, DocumentsFolderComesFromUserDirsAsTheDesktopReadsIt)
{
    TempHome home;
    const std::string h = home.path().string();
    struct Case {
        const char* file; // null: no user-dirs.dirs at all
        // The expected folder before "/Corvexa" is appended.
        std::string folder;
    };
    // A trailing slash is dropped, \" inside the quotes becomes a plain quote, and of two entries
    // the later wins. $HOMEWORK must not be taken for $HOME followed by "WORK".
    const Case cases[] = {
        {nullptr, h + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", h + "/Dokumente"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Mes documents/\"\n",
         h + "/Mes documents"},
        {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"\n", h + "/a\"b"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", h},
        {"XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n", h + "/second"},
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", h + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", h + "/Documents"},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", h + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed\n", h + "/Documents"},
        {"#XDG_DOCUMENTS_DIR=\"$HOME/commented\"\n", h + "/Documents"},
    };
    for (const Case& c : cases) {
        const auto file = home.path() / ".config" / "user-dirs.dirs";
        // Without this the file of the case before would still answer for a null case.
        std::filesystem::remove(file);
        if (c.file)
            std::ofstream(file) << c.file;
        EXPECT_EQ(platform::DocumentsFolder(), platform::FromUtf8(c.folder + "/Corvexa")) << (c.file ? c.file : "none");
    }
    // The variable comes first.
    ::setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    EXPECT_EQ(platform::DocumentsFolder(), L"/srv/docs/Corvexa");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    // Nothing is made by asking; CreateFolders makes the whole chain.
    std::ofstream(home.path() / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    // The loop has already asked for this very folder, so its absence shows that a lookup creates
    // nothing.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Dokumente"));
    EXPECT_TRUE(platform::CreateFolders(platform::DocumentsFolder()));
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "Dokumente" / "Corvexa"));
    std::ofstream(home.path() / "blocked") << "a file";
    // A plain file stands where a folder is needed, so the call has to report failure.
    EXPECT_FALSE(platform::CreateFolders(platform::FromUtf8(h + "/blocked/Corvexa")));
}

TEST(Paths, Utf8RoundTripAndBadBytes)
{
    // The last character lies beyond U+FFFF and takes four bytes in UTF-8.
    const std::wstring text = L"Caf\u00e9 \u65e5\u672c \U0001F600";
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);

    struct Case { std::string in; std::wstring out; };
    // A cut sequence gives one U+FFFD in all, while the overlong and surrogate forms give one for
    // each byte: two and three. Good text after a bad byte is kept.
    const Case cases[] = {
        {"a\xC3", L"a\uFFFD"},               // cut sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},       // overlong slash
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xFF" "b", L"\uFFFD" "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FromUtf8(c.in), c.out) << c.in;
}
