// File associations written the freedesktop.org way: the MIME package, the desktop entry with
// a command line quoted as the format wants, and the user's defaults list merged in place.
#include "platform/shell/Shell.h"

#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A home of its own with the data folder in it (XDG_DATA_HOME may be set outside).
class ShellTest : public ::testing::Test {
protected:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the variable is changed.
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            hadData_ = true;
            oldData_ = old;
        }
        ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    }
    // An unset variable is removed again rather than set to an empty string, so later tests in the
    // same process find the environment as it was. The folder still exists at this point, since
    // home_ is destroyed with the fixture, after TearDown.
    void TearDown() override
    {
        if (hadData_)
            ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    TempHome home_;
    bool hadData_ = false;
    std::string oldData_;
};

} // namespace

TEST(ShellExecLine, QuotesThePathAsTheDesktopEntryFormatRequires)
{
    struct Case {
        const wchar_t* path;
        // The C++ literal adds one more level of escaping to the expected text. The single
        // backslash in "back\slash" becomes two inside the quotes and four in the value, which
        // takes eight in the source. A double quote ends up as two backslashes and the quote. The
        // %f at the end stands outside the quotes, where it is the placeholder for the file to
        // open and is not doubled.
        const char* exec;
    };
    // Inside the quotes '"', '`', '$' and '\' get a backslash and '%' is doubled; the string
    // escape of the value then doubles every backslash.
    const Case cases[] = {
        {L"/usr/bin/tolmo", "\"/usr/bin/tolmo\" %f"},
        {L"/opt/My Programs/tolmo", "\"/opt/My Programs/tolmo\" %f"},
        {L"/opt/a\"b/tolmo", "\"/opt/a\\\\\"b/tolmo\" %f"},
        {L"/opt/$HOME/`x`/tolmo", "\"/opt/\\\\$HOME/\\\\`x\\\\`/tolmo\" %f"},
        {L"/opt/back\\slash/tolmo", "\"/opt/back\\\\\\\\slash/tolmo\" %f"},
        {L"/opt/100%/tolmo", "\"/opt/100%%/tolmo\" %f"},
        {L"/opt/\u00e4\u00f6/tolmo", "\"/opt/\xc3\xa4\xc3\xb6/tolmo\" %f"},
    };
    for (const Case& c : cases) {
        std::string exec;
        ASSERT_TRUE(platform::shell::MakeExecLine(c.path, exec));
        EXPECT_EQ(exec, c.exec);
    }
    std::string exec;
    EXPECT_FALSE(platform::shell::MakeExecLine(L"tolmo", exec));              // not absolute
    // A desktop entry value ends with its line, so a path with a line break is refused rather than
    // escaped.
    EXPECT_FALSE(platform::shell::MakeExecLine(L"/opt/a\nb/tolmo", exec));     // cannot be written
    EXPECT_FALSE(platform::shell::MakeExecLine(L"", exec));
}

// The first argument becomes the file name below mime/packages, the extension ".img" becomes the
// pattern "*.img", and the description is escaped as XML text. The checks search for fragments, so
// the layout of the rest of the file is free to change.
TEST_F(ShellTest, MimePackageDeclaresTheTypeWithItsPattern)
{
    std::wstring error;
    ASSERT_TRUE(platform::shell::RegisterMimeType("x-tolmomap", "application/x-tolmomap", L".img", L"Maps & <more>",
                                                  error));
    const std::string xml = ReadFileText((home_.path() / "data/mime/packages/x-tolmomap.xml").string());
    EXPECT_NE(xml.find("<mime-type type=\"application/x-tolmomap\">"), std::string::npos);
    EXPECT_NE(xml.find("<comment>Maps &amp; &lt;more&gt;</comment>"), std::string::npos);
    EXPECT_NE(xml.find("<glob pattern=\"*.img\"/>"), std::string::npos);

    // Names that would leave the folder or break the file are refused, and nothing is written.
    EXPECT_FALSE(platform::shell::RegisterMimeType("../evil", "application/x-a", L".a", L"d", error));
    // The quote in this type would close the XML attribute early. The next two calls fail on the
    // extension: one lacks its leading dot, the other carries a "*" that would act as a wildcard
    // in the pattern.
    EXPECT_FALSE(platform::shell::RegisterMimeType("ok", "application/x-a\"/><x", L".a", L"d", error));
    EXPECT_FALSE(platform::shell::RegisterMimeType("ok", "application/x-a", L"a", L"d", error));
    EXPECT_FALSE(platform::shell::RegisterMimeType("ok", "application/x-a", L".a*", L"d", error));
    // The three refused calls above share the name "ok", so this one check shows that none of them
    // left a file behind.
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "data/mime/packages/ok.xml"));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "data/evil.xml"));
}

// Each call adds one type to an entry that may already exist, so registering several types takes
// several calls with the same file name. The list keeps the order of the calls and ends with a
// semicolon.
TEST_F(ShellTest, DesktopEntryGathersItsMimeTypesAndStaysTheSameWhenWrittenAgain)
{
    std::wstring error;
    const std::string path = (home_.path() / "data/applications/tolmo.desktop").string();
    ASSERT_TRUE(platform::shell::AddDesktopEntryMimeType("tolmo.desktop", L"Tolmo", L"/opt/My Tolmo/tolmo",
                                                         "application/x-tolmomap", error));
    ASSERT_TRUE(platform::shell::AddDesktopEntryMimeType("tolmo.desktop", L"Tolmo", L"/opt/My Tolmo/tolmo",
                                                         "application/x-tolmotrack", error));
    const std::string first = ReadFileText(path);
    EXPECT_NE(first.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(first.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(first.find("\nExec=\"/opt/My Tolmo/tolmo\" %f\n"), std::string::npos);
    EXPECT_NE(first.find("\nMimeType=application/x-tolmomap;application/x-tolmotrack;\n"), std::string::npos);

    ASSERT_TRUE(platform::shell::AddDesktopEntryMimeType("tolmo.desktop", L"Tolmo", L"/opt/My Tolmo/tolmo",
                                                         "application/x-tolmomap", error));
    // The whole file is compared, so a type already in the list must be neither added twice nor
    // moved, and no other line may change.
    EXPECT_EQ(ReadFileText(path), first);

    EXPECT_FALSE(platform::shell::AddDesktopEntryMimeType("../tolmo.desktop", L"Tolmo", L"/opt/tolmo",
                                                          "application/x-a", error));
    EXPECT_FALSE(platform::shell::AddDesktopEntryMimeType("tolmo.desktop", L"Tolmo", L"relative/tolmo",
                                                          "application/x-a", error));
    // The icon is an optional last argument, and it has to be a plain name just like the entry's
    // file name.
    EXPECT_FALSE(platform::shell::AddDesktopEntryMimeType("tolmo.desktop", L"Tolmo", L"/opt/tolmo",
                                                          "application/x-a", error, "../icon"));
    // All three refused calls name a new type, "application/x-a"; an unchanged file shows that
    // they were turned down before anything was written.
    EXPECT_EQ(ReadFileText(path), first);

    // With the icon's name.
    ASSERT_TRUE(platform::shell::AddDesktopEntryMimeType("tolmo.desktop", L"Tolmo", L"/opt/My Tolmo/tolmo",
                                                         "application/x-tolmomap", error, "tolmo"));
    // The type was already listed here, so a known type must not make the call return early: the
    // icon still has to reach the existing entry.
    EXPECT_NE(ReadFileText(path).find("\nIcon=tolmo\n"), std::string::npos);
}

// The size picks the folder, 64 giving "64x64", and the bytes are stored as they come: the text
// used here is no complete PNG and is still accepted. A size of zero or empty data is refused.
TEST_F(ShellTest, TheIconGoesIntoTheUsersIconThemeUnderAPlainName)
{
    std::wstring error;
    ASSERT_TRUE(platform::shell::InstallIcon("tolmo", 64, "\x89PNG...", error));
    EXPECT_EQ(ReadFileText((home_.path() / "data/icons/hicolor/64x64/apps/tolmo.png").string()), "\x89PNG...");
    EXPECT_FALSE(platform::shell::InstallIcon("../tolmo", 64, "png", error));
    EXPECT_FALSE(platform::shell::InstallIcon("tolmo", 0, "png", error));
    EXPECT_FALSE(platform::shell::InstallIcon("tolmo", 64, "", error));
}

TEST_F(ShellTest, DefaultsAreMergedIntoTheUsersListKeepingEverythingElse)
{
    const std::string list = (home_.path() / ".config/mimeapps.list").string();
    {
        // The inner block closes the stream, so the text is on disk before the list is merged. An
        // ofstream creates the file but no folders, so .config has to exist by then.
        std::ofstream out(list, std::ios::binary);
        out << "# my own settings\n"
               "[Added Associations]\n"
               "text/plain=gedit.desktop;\n"
               "\n"
               "[Default Applications]\n"
               "image/png=viewer.desktop;\n"
               "application/x-tolmotrack=other.desktop;\n"
               "\n"
               "[Removed Associations]\n"
               "text/html=browser.desktop;\n";
    }
    std::wstring error;
    // The two calls take different paths: the track type already has a line, whose value is
    // replaced where it stands, while the map type has none and gets a new one.
    ASSERT_TRUE(platform::shell::SetDefaultApplication("application/x-tolmotrack", "tolmo.desktop", error));
    ASSERT_TRUE(platform::shell::SetDefaultApplication("application/x-tolmomap", "tolmo.desktop", error));
    // The new line goes after the last entry of its section and before the blank line, not at the
    // end of the file, where it would fall under "[Removed Associations]". The comment, the blank
    // lines and the other sections come through unchanged.
    const std::string expected = "# my own settings\n"
                                 "[Added Associations]\n"
                                 "text/plain=gedit.desktop;\n"
                                 "\n"
                                 "[Default Applications]\n"
                                 "image/png=viewer.desktop;\n"
                                 "application/x-tolmotrack=tolmo.desktop;\n"
                                 "application/x-tolmomap=tolmo.desktop;\n"
                                 "\n"
                                 "[Removed Associations]\n"
                                 "text/html=browser.desktop;\n";
    EXPECT_EQ(ReadFileText(list), expected);
    ASSERT_TRUE(platform::shell::SetDefaultApplication("application/x-tolmomap", "tolmo.desktop", error));
    // Setting the same default again leaves the file identical, so repeated registration does not
    // pile up lines.
    EXPECT_EQ(ReadFileText(list), expected);
}

TEST_F(ShellTest, DefaultsListIsMadeWhenMissing)
{
    std::wstring error;
    ASSERT_TRUE(platform::shell::SetDefaultApplication("application/x-tolmowaypoints", "tolmo.desktop", error));
    // With no list to merge into, the file holds just the section header and the one entry, with
    // no blank line before or after.
    EXPECT_EQ(ReadFileText((home_.path() / ".config/mimeapps.list").string()),
              "[Default Applications]\napplication/x-tolmowaypoints=tolmo.desktop;\n");
    // A type with a space and no slash is refused.
    EXPECT_FALSE(platform::shell::SetDefaultApplication("bad type", "tolmo.desktop", error));
}
