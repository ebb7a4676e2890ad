// CIMGFatEntry: one 512-byte directory entry of an IMG file, which names a subfile (or a
// continuation of one) and lists the blocks that hold its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CIMGFile;

class CIMGFatEntry {
public:
    static constexpr uint32_t kSize = 512;
    static constexpr int kBlockSlots = 240;

    CIMGFatEntry(CIMGFile* file, uint32_t blockSize) : m_file(file), m_blockSize(blockSize) {}

    // Reads and decodes the entry at the file offset; false when the entry cannot be read whole.
    // A free entry (flag 0x00 or 0xFF) stays unused and keeps nothing else.
    bool Parse(CIMGFile& file, uint64_t offset);

    // Reads length bytes at the offset within the entry's own data, through its block list.
    bool Read(void* buffer, uint64_t offset, uint32_t length) const;

    uint32_t GetSize() const { return m_size; }
    bool IsUsed() const { return m_used; }
    const std::string& GetType() const { return m_type; }
    uint8_t GetPart() const { return m_part; }
    const std::vector<uint16_t>& GetBlocks() const { return m_blocks; }
    uint32_t GetBlockSize() const { return m_blockSize; }
    // Bytes that the entry's blocks hold: number of blocks x block size.
    uint64_t GetDataLength() const { return static_cast<uint64_t>(m_blocks.size()) * m_blockSize; }

private:
    bool m_used = false;
    std::string m_type;
    uint8_t m_part = 0;
    uint32_t m_size = 0;
    std::vector<uint16_t> m_blocks;
    CIMGFile* m_file;
    uint32_t m_blockSize;
};
