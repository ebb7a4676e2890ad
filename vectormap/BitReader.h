// CBitReader: reads the bit-packed parts of IMG records in place: coordinate deltas (least
// significant bit first) and 6-bit label codes (most significant bit first).
#pragma once

#include <cstdint>

class CBitReader {
public:
    CBitReader(const uint8_t* data, uint32_t size) : m_size(size), m_data(data) {}

    // The next bit, least significant first; 0 once the data is used up.
    unsigned ReadBit();

    // A delta of n bits (n up to 32), least significant bit first. With same, the magnitude is
    // stored alone and negative gives its sign; otherwise it is two's complement, in which the
    // lone top bit escapes to a further n-bit value. 0 when the data runs out.
    int64_t ReadDelta(unsigned n, bool same, bool negative);

    // The next n bits (n up to 16), most significant bit of each byte first; 0xFFFF when the data
    // is used up before or during the read, 0 for n = 0.
    unsigned ReadBits(unsigned n);

    uint32_t GetBytePos() const { return m_bytePos; }
    unsigned GetBitPos() const { return m_bitPos; }
    uint64_t GetBitsConsumed() const { return static_cast<uint64_t>(m_bytePos) * 8 + m_bitPos; }
    // True once a read wanted more bits than were left.
    bool Overrun() const { return m_overrun; }

private:
    // n bits (up to 32) least significant first; false when the data ran out.
    bool ReadRaw(unsigned n, uint32_t& value);

    uint32_t m_size;
    unsigned m_bitPos = 0;
    uint32_t m_bytePos = 0;
    const uint8_t* m_data;
    bool m_overrun = false;
};
