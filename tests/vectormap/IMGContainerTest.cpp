// The IMG container on hand-made files: XOR byte, block size, directory, continuation entries,
// maps, reads across blocks and fragments, and files that must not open.
#include "vectormap/IMGFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "tests/support/TempDir.h"
#include "tests/vectormap/ImgBuilder.h"

using namespace imgtest;

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return v;
}

struct Opened {
    TempDir dir;
    CIMGFile file;
    bool ok = false;
    explicit Opened(const std::vector<uint8_t>& bytes)
    {
        WriteFile(dir / "t.img", bytes);
        ok = file.Open((dir / "t.img").wstring());
    }
};

std::vector<uint8_t> ReadAll(const CIMGSubfile& s)
{
    std::vector<uint8_t> out(s.GetSize());
    EXPECT_TRUE(s.Read(out.data(), 0, static_cast<uint32_t>(out.size())));
    return out;
}

} // namespace

TEST(IMGContainer, XorByteIsUndoneOnEveryRead)
{
    for (uint8_t x : {uint8_t{0}, uint8_t{0x5A}, uint8_t{0xFF}}) {
        ImgBuilder b;
        b.xorByte = x;
        const auto lbl = Pattern(700, 3);
        b.AddSubfile("LBL", lbl, b.FirstDataBlock(1));
        Opened o(b.Build());
        ASSERT_TRUE(o.ok) << int(x);
        EXPECT_EQ(o.file.GetReader().GetXor(), x);
        ASSERT_EQ(o.file.GetMaps().size(), 1u);
        EXPECT_EQ(ReadAll(o.file.GetMaps()[0]->GetSubfile("LBL")), lbl) << int(x);
    }
}

TEST(IMGContainer, ContinuationEntriesAndEmptySlotsMakeOneContiguousSubfile)
{
    ImgBuilder b;
    const auto rgn = Pattern(5 * 512 + 100, 9);
    // Six blocks over three entries of at most two slots: parts 0, 1, 2.
    b.AddSubfile("RGN", rgn, b.FirstDataBlock(3), 2);
    ASSERT_EQ(b.entries.size(), 3u);
    EXPECT_EQ(b.entries[2].part, 2);
    // An empty slot in the middle of an entry is skipped; the later slots still count.
    b.entries[1].slots.insert(b.entries[1].slots.begin() + 1, 0xFFFF);
    Opened o(b.Build());
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.file.GetMaps().size(), 1u);
    const CIMGSubfile& s = o.file.GetMaps()[0]->GetSubfile("RGN");
    ASSERT_EQ(s.GetFragments().size(), 3u);
    EXPECT_EQ(s.GetFragments()[1].start, 1024u);
    EXPECT_EQ(s.GetFragments()[2].start, 2048u);
    EXPECT_EQ(s.GetSize(), rgn.size());
    EXPECT_EQ(ReadAll(s), rgn);

    // Ranges across block and fragment boundaries come back contiguous.
    for (uint32_t at : {0u, 500u, 1000u, 1023u, 2040u}) {
        std::vector<uint8_t> part(600);
        ASSERT_TRUE(s.Read(part.data(), at, 600)) << at;
        EXPECT_TRUE(std::equal(part.begin(), part.end(), rgn.begin() + at)) << at;
    }
    // Past the blocks the read fails and leaves zeros.
    std::vector<uint8_t> tail(100, 0xEE);
    EXPECT_FALSE(s.Read(tail.data(), 6 * 512 - 50, 100));
    EXPECT_TRUE(std::all_of(tail.begin() + 50, tail.end(), [](uint8_t v) { return v == 0; }));
}

TEST(IMGContainer, RepeatedSubfileTypeStartsTheNextMap)
{
    ImgBuilder b;
    uint16_t first = b.FirstDataBlock(5);
    b.AddSubfile("TRE", Pattern(200, 1), first);
    b.AddSubfile("RGN", Pattern(300, 2), first + 1);
    b.AddSubfile("TRE", Pattern(210, 3), first + 2);
    b.AddSubfile("LBL", Pattern(220, 4), first + 3);
    b.AddSubfile("NET", Pattern(230, 5), first + 4);
    Opened o(b.Build());
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.file.GetMaps().size(), 2u);
    const CIMGMap& m1 = *o.file.GetMaps()[0];
    const CIMGMap& m2 = *o.file.GetMaps()[1];
    EXPECT_TRUE(m1.HasSubfile("TRE") && m1.HasSubfile("RGN") && !m1.HasSubfile("LBL"));
    EXPECT_TRUE(m2.HasSubfile("TRE") && m2.HasSubfile("LBL") && m2.HasSubfile("NET") && !m2.HasSubfile("RGN"));
    EXPECT_EQ(m2.GetSubfile("TRE").GetSize(), 210u);
    EXPECT_EQ(o.file.GetEntries().size(), 5u);
    // A missing subfile reads as empty; a missing NET leaves the NET part null.
    std::vector<uint8_t> buf(4, 0xEE);
    EXPECT_FALSE(m1.GetSubfile("LBL").Read(buf.data(), 0, 4));
    EXPECT_EQ(buf, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(const_cast<CIMGMap&>(m1).GetNET(), nullptr);
    EXPECT_NE(const_cast<CIMGMap&>(m2).GetNET(), nullptr);
}

TEST(IMGContainer, DataOffsetZeroEndsTheDirectoryAtTheFirstFreeEntry)
{
    ImgBuilder b;
    b.writeDataOffset = false;
    b.freeEntriesAfter = 1;
    uint16_t first = b.FirstDataBlock(4);
    b.AddSubfile("TRE", Pattern(100, 1), first);
    b.AddSubfile("RGN", Pattern(100, 2), first + 1);
    // A used-looking entry after the free one must not be read as part of the directory.
    ImgBuilder::Entry late;
    late.type = "LBL";
    late.slots = {static_cast<uint16_t>(first + 2)};
    late.size = 10;
    b.entries.push_back(late);
    b.freeEntriesAfter = 0;
    auto bytes = b.Build();
    // Move the late entry one slot further so that a free entry sits between.
    std::vector<uint8_t> entry(bytes.begin() + 0x600 + 2 * 512, bytes.begin() + 0x600 + 3 * 512);
    std::fill(bytes.begin() + 0x600 + 2 * 512, bytes.begin() + 0x600 + 3 * 512, 0);
    std::copy(entry.begin(), entry.end(), bytes.begin() + 0x600 + 3 * 512);
    Opened o(bytes);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.file.GetEntries().size(), 3u); // two used, one free
    ASSERT_EQ(o.file.GetMaps().size(), 1u);
    EXPECT_FALSE(o.file.GetMaps()[0]->HasSubfile("LBL"));
}

TEST(IMGContainer, MapIdsComeFromOneCounterForEveryOpen)
{
    CIMGFile a, b;
    a.Open(L"/nonexistent/a.img");
    b.Open(L"/nonexistent/b.img");
    EXPECT_EQ(b.GetMapId(), a.GetMapId() + 1);
    EXPECT_EQ(a.GetFileName(), L"/nonexistent/a.img");
}

TEST(IMGContainer, ExtractSubfilesWritesTheFirstMap)
{
    ImgBuilder b;
    uint16_t first = b.FirstDataBlock(3);
    const auto tre = Pattern(900, 5), lbl = Pattern(40, 6);
    b.AddSubfile("TRE", tre, first);
    b.AddSubfile("LBL", lbl, first + 2);
    b.AddSubfile("TRE", Pattern(10, 7), first + 3); // second map: not written
    Opened o(b.Build());
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.file.ExtractSubfiles());
    EXPECT_EQ(ReadFile(o.dir / "t.img.TRE"), tre);
    EXPECT_EQ(ReadFile(o.dir / "t.img.LBL"), lbl);
}

TEST(IMGContainer, ExtractedNamesStayBesideTheFile)
{
    ImgBuilder b;
    b.AddSubfile("/..", Pattern(30, 1), b.FirstDataBlock(1));
    Opened o(b.Build());
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.file.ExtractSubfiles());
    EXPECT_TRUE(std::filesystem::exists(o.dir / "t.img.___"));
}

// Files that are not IMG files, or whose header or directory cannot be trusted, do not open.
TEST(IMGContainer, BadFilesFailToOpen)
{
    auto good = [] {
        ImgBuilder b;
        b.AddSubfile("TRE", Pattern(600, 1), b.FirstDataBlock(2));
        b.AddSubfile("RGN", Pattern(300, 2), b.FirstDataBlock(2) + 2);
        return b;
    };
    {
        Opened o(good().Build());
        EXPECT_TRUE(o.ok);
    }
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty file", [](auto& f) { f.clear(); }},
        {"shorter than the header", [](auto& f) { f.resize(0x5FF); }},
        {"no DSKIMG", [](auto& f) { f[0x10] = 'X'; }},
        {"no GARMIN", [](auto& f) { f[0x41] = 'X'; }},
        {"block size 0 (exponents 32)", [](auto& f) { f[0x61] = 16; f[0x62] = 16; }},
        {"block size exponents 255", [](auto& f) { f[0x61] = 255; f[0x62] = 255; }},
        {"data offset past the end", [](auto& f) { Put32(f, 0x40C, 0x7FFFFFF0); }},
        {"truncated inside the data", [](auto& f) { f.erase(f.end() - 300, f.end()); }},
        {"block number past the end", [](auto& f) { Put16(f, 0x600 + 32, 0xFFF0); }},
        {"directory without an end", [](auto& f) {
             Put32(f, 0x40C, 0);
             f.resize(0x600 + 300 * 512);
             for (size_t at = 0x600; at < f.size(); at += 512) f[at] = 1;
         }},
    };
    for (const Case& c : cases) {
        auto bytes = good().Build();
        c.damage(bytes);
        Opened o(bytes);
        EXPECT_FALSE(o.ok) << c.what;
    }
}

TEST(IMGContainer, HugeFileWithEndlessDirectoryFailsQuickly)
{
    // A sparse file of 4 GiB whose header says the directory runs almost to its end.
    TempDir dir;
    const auto path = dir / "huge.img";
    {
        ImgBuilder b;
        auto bytes = b.Build();
        Put32(bytes, 0x40C, 0xFFFFFE00);
        bytes.resize(0x600 + 512, 0);
        bytes[0x600] = 1;
        WriteFile(path, bytes);
        std::filesystem::resize_file(path, 4ull << 30);
    }
    CIMGFile f;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.Open(path.wstring()));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST(IMGContainer, FoldersAndMissingFilesDoNotOpen)
{
    TempDir dir;
    CIMGFile folder, missing;
    EXPECT_FALSE(folder.Open(dir.path().wstring()));
    EXPECT_FALSE(missing.Open((dir / "none.img").wstring()));
    // A file that failed to open still answers every query.
    EXPECT_EQ(folder.GetBounds(), GeoRect());
    EXPECT_FALSE(missing.ExtractSubfiles());
    folder.ReadSubdivisions(nullptr, 0);
}

// Small reads are served from blocks kept from earlier reads; whatever the order, each read
// gets the file's bytes (XOR undone), zeros past the end and false for a read that passes it.
TEST(IMGContainer, ReaderGivesTheFileBytesInAnyOrder)
{
    TempDir dir;
    const size_t size = 200000; // more places than the reader keeps blocks for
    const auto bytes = Pattern(size, 11);
    WriteFile(dir / "r.bin", bytes);
    for (uint8_t x : {uint8_t{0}, uint8_t{0x5A}}) {
        SCOPED_TRACE(int(x));
        CIMGReader reader;
        ASSERT_TRUE(reader.Open((dir / "r.bin").string()));
        reader.SetXor(x);
        const struct { uint64_t offset; uint32_t length; } reads[] = {
            {0, 48},          {16380, 10},  {190000, 48},  {16384, 1},    {50000, 3},   {100000, 16384},
            {8191, 8194},     {199990, 10}, {199995, 10},  {200000, 4},   {250000, 48}, {0, 1},
            {120000, 48},     {140000, 48}, {160000, 48},  {180000, 48},  {30000, 48},  {60000, 48},
            {90000, 48},      {16380, 10},  {190000, 48},  {199999, 1},   {5, 150000},  {~0ull - 8, 48},
        };
        uint64_t count = 0;
        for (const auto& r : reads) {
            SCOPED_TRACE(r.offset);
            std::vector<uint8_t> out(r.length, 0xEE), expected(r.length, 0);
            for (uint32_t i = 0; i < r.length && r.offset < size && r.offset + i < size; ++i)
                expected[i] = bytes[r.offset + i] ^ x;
            EXPECT_EQ(reader.Read(out.data(), r.offset, r.length), r.offset < size && r.offset + r.length <= size);
            EXPECT_EQ(out, expected);
            EXPECT_EQ(reader.GetReadCount(), ++count); // every read counts, served from a block or not
        }
    }
}
