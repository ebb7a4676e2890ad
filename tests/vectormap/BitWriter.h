// Packs values least significant bit first, the way object records store their deltas.
#pragma once

#include <cstdint>
#include <vector>

namespace imgtest {

struct BitWriter {
    std::vector<uint8_t> bytes;
    unsigned bit = 0;

    void Put(uint32_t value, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            if (bit == 0)
                bytes.push_back(0);
            if ((value >> i) & 1u)
                bytes.back() |= static_cast<uint8_t>(1u << bit);
            bit = (bit + 1) % 8;
        }
    }
    std::vector<uint8_t> Bytes() const { return bytes; }
};

// Packs 6-bit codes most significant bit first, the way 6-bit labels are stored, into the 48
// bytes of one label.
inline std::vector<uint8_t> SixBitLabel(const std::vector<unsigned>& codes)
{
    std::vector<uint8_t> out(48, 0);
    size_t pos = 0;
    for (unsigned c : codes)
        for (int i = 5; i >= 0; --i, ++pos)
            if (pos < 48 * 8 && ((c >> i) & 1u))
                out[pos / 8] |= static_cast<uint8_t>(0x80u >> (pos % 8));
    return out;
}

} // namespace imgtest
