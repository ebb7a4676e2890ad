/*
 * Extracts bit fields from a borrowed buffer through one cursor, a byte index and a bit index.
 * ReadBit and ReadDelta, which draws on ReadRaw, count the bit index from the low end of a byte,
 * ReadBits from the high end, so switching between them is only meaningful at a byte boundary. The
 * overrun flag is never reset, so it can be checked after a series of reads.
 */
#include "vectormap/BitReader.h"

unsigned CBitReader::ReadBit()
{
    if (m_bytePos >= m_size) {
        m_overrun = true;
        return 0;
    }
    unsigned bit = (m_data[m_bytePos] >> m_bitPos) & 1u;
    if (++m_bitPos == 8) {
        m_bitPos = 0;
        ++m_bytePos;
    }
    return bit;
}

bool CBitReader::ReadRaw(unsigned n, uint32_t& value)
{
    value = 0;
    unsigned got = 0;
    while (got < n) {
        if (m_bytePos >= m_size) {
            m_overrun = true;
            return false;
        }
        // Takes as much of the current byte as is wanted: 10 bits from bit position 6 come as 2
        // and then 8, the second piece shifted up by 2.
        unsigned take = 8 - m_bitPos;
        if (take > n - got)
            take = n - got;
        uint32_t bits = (static_cast<uint32_t>(m_data[m_bytePos]) >> m_bitPos) & ((1u << take) - 1u);
        value |= bits << got;
        got += take;
        m_bitPos += take;
        if (m_bitPos == 8) {
            m_bitPos = 0;
            ++m_bytePos;
        }
    }
    return true;
}

int64_t CBitReader::ReadDelta(unsigned n, bool same, bool negative)
{
    if (n == 0 || n > 32)
        return 0;
    uint32_t v = 0;
    if (!ReadRaw(n, v))
        return 0;
    if (same)
        return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);

    // Two's complement with an escape: the lone top bit says "add top - 1 in the direction of
    // the value that follows". Escapes are counted in a loop, so a stream made of nothing but
    // escapes costs time in proportion to its length and never stack.
    const int64_t top = int64_t{1} << (n - 1);
    const uint32_t low = static_cast<uint32_t>(top - 1);
    uint64_t escapes = 0;
    int64_t value = 0;
    for (;;) {
        if ((v & static_cast<uint32_t>(top)) == 0) {
            value = v;
            break;
        }
        if ((v & low) != 0) {
            value = static_cast<int64_t>(v & low) - top;
            break;
        }
        ++escapes;
        if (!ReadRaw(n, v)) {
            value = 0;
            break;
        }
    }
    // With n = 4, top is 8 and each escape adds 7: 1000 then 0011 gives 3 + 7 = 10, and 1000 then
    // 1101 gives -3 - 7 = -10.
    const int64_t step = static_cast<int64_t>(escapes) * (top - 1);
    return value < 0 ? value - step : value + step;
}

unsigned CBitReader::ReadBits(unsigned n)
{
    if (n == 0)
        return 0;
    if (n > 16)
        n = 16;
    unsigned value = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (m_bytePos >= m_size) {
            m_overrun = true;
            return 0xFFFF;
        }
        value = (value << 1) | ((m_data[m_bytePos] >> (7 - m_bitPos)) & 1u);
        if (++m_bitPos == 8) {
            m_bitPos = 0;
            if (++m_bytePos >= m_size)
                return 0xFFFF;
        }
    }
    return value;
}
