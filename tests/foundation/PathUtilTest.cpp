/*
 * Checks that paths are joined and split at slashes without doubling or losing one, and that names
 * able to leave their folder are refused.
 */
#include "foundation/PathUtil.h"

#include <gtest/gtest.h>

TEST(PathUtil, JoinAndSplit)
{
    EXPECT_EQ(JoinPath(L"/home/u/Corvexa", L"Tracks"), L"/home/u/Corvexa/Tracks");
    EXPECT_EQ(JoinPath(L"/home/u/", L"a.plt"), L"/home/u/a.plt");
    EXPECT_EQ(JoinPath(L"", L"a.plt"), L"a.plt");
    EXPECT_EQ(JoinPath(L"/", L"tmp"), L"/tmp");

    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
    };
    // The root keeps its slash as the folder, while a trailing slash elsewhere is dropped and
    // leaves an empty name.
    const Case cases[] = {
        {L"/home/u/a.plt", L"/home/u", L"a.plt"},
        {L"/a.plt", L"/", L"a.plt"},
        {L"a.plt", L"", L"a.plt"},
        {L"/home/u/", L"/home/u", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFolderPart(c.path), c.folder);
        EXPECT_EQ(GetFileNamePart(c.path), c.name);
    }
}

TEST(PathUtil, PlainNamesStayInTheirFolder)
{
    for (const wchar_t* ok : {L"12", L"tile.png", L"..png", L"a b", L"*?"})
        EXPECT_TRUE(IsPlainFileName(ok));
    for (const wchar_t* bad : {L"", L".", L"..", L"../x", L"a/b", L"a\\b", L"/etc"})
        EXPECT_FALSE(IsPlainFileName(bad));
    // The explicit length 3 keeps the embedded zero, which would otherwise end the string at "a".
    EXPECT_FALSE(IsPlainFileName(std::wstring(L"a\0b", 3)));
}
