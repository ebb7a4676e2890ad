// Built-in resources: every file below resources/ is found by its path, without case.
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TEST(Resources, EveryFileOfTheFolderIsCompiledIn)
{
    const fs::path root = fs::path(TOLMO_SOURCE_DIR) / "resources";
    const std::vector<std::string> names = platform::ListResources();
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.')
            continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        // Notes and the demo data (installed beside the program) are not compiled in.
        if (entry.path().filename() == "README.md" || rel.rfind("demo/", 0) == 0) {
            EXPECT_FALSE(platform::FindResource(rel).has_value()) << rel;
            continue;
        }
        ++files;
        SCOPED_TRACE(rel);
        EXPECT_NE(std::find(names.begin(), names.end(), rel), names.end());
        const auto data = platform::FindResource(rel);
        ASSERT_TRUE(data.has_value());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(data->size(), disk.size());
        EXPECT_TRUE(std::equal(data->begin(), data->end(), disk.begin(),
                               [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
    }
    EXPECT_GE(files, 1);
    EXPECT_EQ(int(names.size()), files);
}

TEST(Resources, NamesCompareWithoutCaseAndWithoutExtension)
{
    const auto a = platform::FindResource("icons/dot");
    const auto b = platform::FindResource("ICONS/Dot.PNG");
    const auto c = platform::FindResource("Icons/DOT");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->data(), b->data());
    EXPECT_EQ(a->data(), c->data());
    ASSERT_GE(a->size(), 8u);
    EXPECT_EQ((*a)[1], 'P'); // a PNG file
    // The status icons the colour scheme loads by name.
    for (const char* name : {"icons/satelliteno", "icons/SatelliteYes", "icons/flag", "icons/unknown"})
        EXPECT_TRUE(platform::FindResource(name).has_value()) << name;
    // Unknown names, folders and bare file names are not resources.
    for (const char* name : {"icons/nothing", "icons", "dot", "", "/icons/dot", "icons/dot.pn"})
        EXPECT_FALSE(platform::FindResource(name).has_value()) << name;
}
