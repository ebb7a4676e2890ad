/*
 * Serves reads from a raw file, with the least recently used of a few cached blocks making room
 * for a new one. Read picks the way: short reads are copied out of blocks, long ones go straight
 * to the file. Both ways deliver undecoded bytes and Read applies the XOR byte at the end, so
 * SetXor may change it without dropping the blocks.
 */
#include "vectormap/IMGReader.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

CIMGReader::~CIMGReader() { Close(); }

bool CIMGReader::Open(const std::string& utf8Path)
{
    Close();
    DropBlocks();
    // Only a regular file: a FIFO or a device named as a map would hold the reader for good.
    std::wstring reason;
    m_file = platform::OpenRegularFile(platform::FromUtf8(utf8Path), reason);
    if (!m_file)
        return false;
    m_xor = 0;
    m_fileSize = 0;
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        long size = std::ftell(m_file);
        if (size > 0)
            m_fileSize = static_cast<uint64_t>(size);
    }
    return true;
}

void CIMGReader::Close()
{
    DropBlocks();
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_fileSize = 0;
}

void CIMGReader::DropBlocks()
{
    for (Block& b : m_blocks) {
        // A block start is a multiple of kBlockSize, so it never equals UINT64_MAX; the buffers
        // stay for reuse.
        b.start = UINT64_MAX;
        b.valid = 0;
    }
}

size_t CIMGReader::ReadFile(uint8_t* out, uint64_t offset, uint32_t length)
{
    uint64_t available = 0;
    if (m_file && offset < m_fileSize)
        available = m_fileSize - offset;
    const uint32_t wanted = available < length ? static_cast<uint32_t>(available) : length;
    size_t got = 0;
    // fseek takes a long, which is 32 bits wide on some platforms, so larger offsets are refused
    // instead of cut.
    if (wanted > 0 && offset <= static_cast<uint64_t>(LONG_MAX) &&
        std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0)
        got = std::fread(out, 1, wanted, m_file);
    return got;
}

const CIMGReader::Block& CIMGReader::BlockAt(uint64_t start)
{
    Block* victim = &m_blocks[0];
    for (Block& b : m_blocks) {
        if (b.start == start) {
            b.lastUse = ++m_useClock;
            return b;
        }
        if (b.lastUse < victim->lastUse)
            victim = &b;
    }
    if (!victim->bytes)
        victim->bytes = std::make_unique<uint8_t[]>(kBlockSize);
    victim->start = start;
    victim->valid = static_cast<uint32_t>(ReadFile(victim->bytes.get(), start, kBlockSize));
    victim->lastUse = ++m_useClock;
    return *victim;
}

bool CIMGReader::Read(void* buffer, uint64_t offset, uint32_t length)
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (length == 0)
        return true;
    ++m_reads;
    size_t got = 0;
    // Up to 8192 bytes span at most two blocks. The second test keeps offset + got from wrapping
    // in the loop.
    if (length > kBlockSize / 2 || offset > UINT64_MAX - length) {
        got = ReadFile(out, offset, length);
    } else {
        // One or two blocks; the bytes are taken up to the first that the file lacks.
        while (got < length) {
            const uint64_t at = offset + got;
            // Offset 20000 lies in the block at 16384, 3616 bytes in.
            const Block& b = BlockAt(at - at % kBlockSize);
            const uint64_t within = at - b.start;
            if (within >= b.valid)
                break;
            const size_t take = std::min<uint64_t>(b.valid - within, length - got);
            std::memcpy(out + got, b.bytes.get() + within, take);
            got += take;
        }
    }
    if (got < length)
        std::memset(out + got, 0, length - got);
    // Only the bytes read are decoded, so the zero fill stays zero.
    if (m_xor != 0)
        for (size_t i = 0; i < got; ++i)
            out[i] ^= m_xor;
    return got == length;
}
