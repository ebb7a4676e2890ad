// Builds small IMG files byte by byte, for the cases that mkgmap never writes (XOR bytes,
// odd directories, damaged fields). Subfiles are laid out in blocks after the directory.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace imgtest {

// Writes the low 16 bits of v, low byte first. The buffer grows with zeros when it is too short,
// so fields can be put at or past its end, and a longer buffer keeps its length.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF;
}
// A negative coordinate cast to uint32_t keeps its low 24 bits in two's complement: -2 is written
// as FE FF FF.
inline void Put24(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    if (b.size() < at + 3) b.resize(at + 3);
    b[at + 2] = (v >> 16) & 0xFF;
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// AddSubfile fills entries and blocks side by side and Build only lays them out. A test can
// therefore alter entries in between to get a directory that disagrees with the data.
struct ImgBuilder {
    struct Entry {
        uint8_t flag = 1;
        std::string type;
        uint8_t part = 0;
        // Set by AddSubfile on part 0 only; continuation entries keep 0.
        uint32_t size = 0;
        std::vector<uint16_t> slots; // as written, 0xFFFF included
    };

    uint8_t xorByte = 0;
    uint8_t e1 = 9, e2 = 0; // 512-byte blocks
    bool writeDataOffset = true;
    int freeEntriesAfter = 0; // free entries written after the used ones
    std::vector<Entry> entries;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> blocks; // block number -> bytes

    uint32_t BlockSize() const { return 1u << (e1 + e2); }

    // The first block after a directory of n entries.
    uint16_t FirstDataBlock(size_t n) const
    {
        // Rounds up to a whole block: with 512-byte blocks and n = 1, (1536 + 512 + 511) / 512
        // gives block 4. n counts directory entries, not subfiles, so a split subfile needs one
        // for each part; with n too small, Build copies data over the directory.
        return static_cast<uint16_t>((0x600 + 512 * n + BlockSize() - 1) / BlockSize());
    }

    // Adds a subfile with its bytes in consecutive blocks from firstBlock on, splitting its block
    // list into entries of at most slotsPerEntry slots (part 0, 1, 2...).
    void AddSubfile(const std::string& type, const std::vector<uint8_t>& data, uint16_t firstBlock,
                    size_t slotsPerEntry = 240)
    {
        const uint32_t bs = BlockSize();
        size_t n = (data.size() + bs - 1) / bs;
        // An empty subfile still gets one zeroed block, so its entry has a slot.
        if (n == 0) n = 1;
        Entry e;
        e.type = type;
        e.size = static_cast<uint32_t>(data.size());
        for (size_t i = 0; i < n; ++i) {
            // Splitting just before a slot is added means a full last entry is not followed by an
            // empty one. Six blocks at two slots each close entries at i = 2 and i = 4, and the
            // push after the loop adds the third.
            if (e.slots.size() == slotsPerEntry) {
                entries.push_back(e);
                e = Entry();
                e.type = type;
                e.part = static_cast<uint8_t>(entries.back().part + 1);
            }
            uint16_t b = static_cast<uint16_t>(firstBlock + i);
            e.slots.push_back(b);
            std::vector<uint8_t> chunk(bs, 0);
            // 700 bytes in 512-byte blocks give lengths 512 and 188; the rest of the second chunk
            // stays zero.
            size_t len = std::min<size_t>(bs, data.size() - std::min(data.size(), i * bs));
            if (len) std::memcpy(chunk.data(), data.data() + i * bs, len);
            blocks.emplace_back(b, chunk);
        }
        entries.push_back(e);
    }

    std::vector<uint8_t> Build() const
    {
        const uint32_t bs = BlockSize();
        const size_t dirEntries = entries.size() + freeEntriesAfter;
        // Free entries need no further writing, as they are simply left all zero.
        std::vector<uint8_t> f(0x600 + 512 * dirEntries, 0);
        f[0] = xorByte;
        std::memcpy(&f[0x10], "DSKIMG", 7);
        std::memcpy(&f[0x41], "GARMIN", 7);
        f[0x61] = e1;
        f[0x62] = e2;
        // At this point f ends where the directory does, free entries included, so its size is the
        // data offset: 0x800 for one entry.
        if (writeDataOffset)
            Put32(f, 0x40C, static_cast<uint32_t>(f.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            size_t at = 0x600 + 512 * i;
            f[at] = e.flag;
            std::memcpy(&f[at + 1], "TOLMOTST", 8);
            std::memcpy(&f[at + 9], e.type.data(), std::min<size_t>(3, e.type.size()));
            Put32(f, at + 12, e.size);
            f[at + 17] = e.part;
            // 32 + 240 * 2 = 512, so the slots fill the entry exactly. Slots beyond 240 are not
            // written.
            for (size_t s = 0; s < 240; ++s)
                Put16(f, at + 32 + 2 * s, s < e.slots.size() ? e.slots[s] : 0xFFFF);
        }
        for (const auto& [b, bytes] : blocks) {
            size_t at = static_cast<size_t>(b) * bs;
            // Blocks may come in any order, and gaps between them read as zeros.
            if (f.size() < at + bytes.size()) f.resize(at + bytes.size(), 0);
            std::memcpy(&f[at], bytes.data(), bytes.size());
        }
        // Comes last so that header, directory and data are all covered. Byte 0 is left out
        // because it holds the XOR value itself.
        if (xorByte)
            for (size_t i = 1; i < f.size(); ++i) f[i] ^= xorByte;
        return f;
    }
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A TRE subfile: header, levels {bits, subdivisions} and subdivision records.
struct TreBuilder {
    int32_t north = 0, east = 0, south = 0, west = 0; // 24-bit map units
    struct Level { uint8_t zoom, bits; uint16_t count; };
    struct Sub {
        uint32_t rgnOffset = 0; uint8_t kinds = 0;
        int32_t lon = 0, lat = 0; uint16_t halfWidth = 0, halfHeight = 0;
        // next counts records from 1, so the first record of subs is 1; 0 means no children.
        bool terminating = false; uint16_t next = 0;
    };
    std::vector<Level> levels;
    std::vector<Sub> subs; // in file order; the last level's records are written 14 bytes long

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> t(188, 0);
        Put16(t, 0, 188);
        std::memcpy(&t[2], "GARMIN TRE", 10);
        Put24(t, 0x15, static_cast<uint32_t>(north));
        Put24(t, 0x18, static_cast<uint32_t>(east));
        Put24(t, 0x1B, static_cast<uint32_t>(south));
        Put24(t, 0x1E, static_cast<uint32_t>(west));
        Put32(t, 0x21, 188);
        Put32(t, 0x25, static_cast<uint32_t>(4 * levels.size()));
        for (const Level& l : levels) {
            t.push_back(l.zoom); t.push_back(l.bits);
            t.push_back(l.count & 0xFF); t.push_back(l.count >> 8);
        }
        Put32(t, 0x29, static_cast<uint32_t>(t.size()));
        size_t start = t.size();
        // Records before this index belong to levels above the last and carry the 2-byte next
        // field, 16 bytes in all.
        size_t notLast = 0;
        for (size_t i = 0; i + 1 < levels.size(); ++i) notLast += levels[i].count;
        for (size_t i = 0; i < subs.size(); ++i) {
            const Sub& s = subs[i];
            size_t at = t.size();
            Put24(t, at, s.rgnOffset);
            // Lands at offset 3 only because Put24 has just grown the buffer to at + 3.
            t.push_back(s.kinds);
            Put24(t, at + 4, static_cast<uint32_t>(s.lon));
            Put24(t, at + 7, static_cast<uint32_t>(s.lat));
            // The top bit carries the terminating flag, leaving 15 bits for the width: 100 with
            // the flag set is written as 0x8064.
            Put16(t, at + 10, (s.halfWidth & 0x7FFF) | (s.terminating ? 0x8000 : 0));
            Put16(t, at + 12, s.halfHeight);
            if (i < notLast) Put16(t, at + 14, s.next);
        }
        Put32(t, 0x2D, static_cast<uint32_t>(t.size() - start));
        return t;
    }
};

// An RGN subfile whose data is the given bytes.
inline std::vector<uint8_t> RgnSubfile(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> r(29, 0);
    Put16(r, 0, 29);
    std::memcpy(&r[2], "GARMIN RGN", 10);
    // The data follows the 29-byte header directly, so the offset equals the header length.
    Put32(r, 0x15, 29);
    Put32(r, 0x19, static_cast<uint32_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

} // namespace imgtest
