// The XML document reads from the file it opened, never by name a second time: a pipe, a
// device or a folder is refused with the path and what it is, at once, without blocking.
#include "platform/Paths.h"
#include "platform/xml/XmlDom.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

TEST(XmlDocument, LoadsRegularFilesAndSaysWhyOthersAreRefused)
{
    TempDir dir;
    const auto good = dir / "good.gpx";
    std::ofstream(good, std::ios::binary) << "<?xml version=\"1.0\"?>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>A &amp; B</name></wpt></gpx>";
    const auto broken = dir / "broken.gpx";
    std::ofstream(broken, std::ios::binary) << "<gpx><wpt></gpx>";
    const auto empty = dir / "empty.gpx";
    std::ofstream(empty, std::ios::binary) << "";
    const auto fifo = dir / "pipe.gpx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir / "folder.gpx";
    std::filesystem::create_directory(folder);

    struct Case {
        std::filesystem::path path;
        bool loads;
        std::wstring reason; // what follows "<path>: " for a refused path, else the whole reason
        bool withPath;
    };
    const Case cases[] = {
        {good, true, L"", false},
        {broken, false, L"Start-end tags mismatch at offset 12", false},
        {empty, false, L"No document element found at offset 0", false},
        {fifo, false, L"is a pipe (FIFO), not a file", true},
        {folder, false, L"is a folder, not a file", true},
        {"/dev/zero", false, L"is a device, not a file", true},
        {dir / "missing.gpx", false, L"No such file or directory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const std::wstring path = platform::FromUtf8(c.path.string());
        platform::CXmlDocument document;
        std::wstring reason;
        ASSERT_EQ(document.Load(path, reason), c.loads) << platform::ToUtf8(reason);
        if (c.loads) {
            const platform::CXmlNode wpt = document.Root().SelectSingleNode(L"gpx").SelectSingleNode(L"wpt");
            ASSERT_FALSE(wpt.IsNull());
            EXPECT_EQ(wpt.SelectSingleNode(L"name").Text(), L"A & B");
            std::wstring lat;
            EXPECT_TRUE(wpt.GetNamedItem(L"lat", lat));
            EXPECT_EQ(lat, L"1");
        } else {
            EXPECT_EQ(reason, c.withPath ? path + L": " + c.reason : c.reason);
            // A failed load leaves an empty document, not the previous one.
            EXPECT_TRUE(document.Root().SelectSingleNode(L"gpx").IsNull());
        }
    }

    // A document that loaded once and then fails to load again holds nothing of the first.
    platform::CXmlDocument reused;
    std::wstring reason;
    ASSERT_TRUE(reused.Load(platform::FromUtf8(good.string()), reason));
    EXPECT_FALSE(reused.Load(platform::FromUtf8(fifo.string()), reason));
    EXPECT_TRUE(reused.Root().SelectSingleNode(L"gpx").IsNull());
}
