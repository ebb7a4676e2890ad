/*
 * Decodes one directory entry and then maps offsets in its data onto the scattered file blocks it
 * lists. Parse must fill the block list before Read can find any bytes.
 */
#include "vectormap/IMGFatEntry.h"

#include "vectormap/IMGFile.h"
#include "vectormap/LittleEndian.h"

bool CIMGFatEntry::Parse(CIMGFile& file, uint64_t offset)
{
    uint8_t e[kSize];
    if (!file.GetReader().Read(e, offset, kSize))
        return false;
    // A free entry is still a successful parse; callers tell it by IsUsed.
    if (e[0] == 0x00 || e[0] == 0xFF)
        return true;
    m_used = true;
    m_type.assign(reinterpret_cast<const char*>(e + 9), 3);
    m_size = img::U32(e + 12);
    m_part = e[17];
    m_blocks.reserve(kBlockSlots);
    for (int i = 0; i < kBlockSlots; ++i) {
        uint16_t b = img::U16(e + 32 + 2 * i);
        if (b != 0xFFFF) // an empty slot; the slots after it still count
            m_blocks.push_back(b);
    }
    return true;
}

bool CIMGFatEntry::Read(void* buffer, uint64_t offset, uint32_t length) const
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (m_blockSize == 0 || !m_file)
        return length == 0;
    bool ok = true;
    uint32_t pos = 0;
    while (pos < length) {
        uint64_t at = offset + pos;
        uint64_t index = at / m_blockSize;
        uint64_t blockEnd = (index + 1) * m_blockSize;
        // chunkEnd counts from offset: with 512-byte blocks, offset 500 and length 100, the first
        // pass reads 12 bytes and the second 88.
        uint64_t chunkEnd = blockEnd - offset < length ? blockEnd - offset : length;
        uint32_t chunk = static_cast<uint32_t>(chunkEnd - pos);
        if (index >= m_blocks.size())
            return false;
        uint64_t fileOffset = static_cast<uint64_t>(m_blocks[index]) * m_blockSize + (at - index * m_blockSize);
        // A failed chunk does not stop the loop; the reader zeroes what it lacks and later blocks
        // are still read.
        if (!m_file->GetReader().Read(out + pos, fileOffset, chunk))
            ok = false;
        pos = static_cast<uint32_t>(chunkEnd);
    }
    return ok;
}
