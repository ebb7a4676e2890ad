// How one map level is chosen for a view scale, shared by the files and the atlas: each map
// offers the finest level whose limit still exceeds the scale, and the offers are merged so
// that one common level serves every map drawn.
#pragma once

#include <cstdint>
#include <vector>

namespace levels {

// The level value meaning "none chosen".
constexpr unsigned kNone = 100;

// The largest scale at which a level of that many bits is still detailed enough:
// 10 x 2^(24 - bits); 0 above 24 bits and for kNone.
inline unsigned Limit(unsigned bits) { return bits <= 24 ? 10u << (24 - bits) : 0u; }

// A map's offer from its levels (coarse to fine): the level before the first whose limit is
// at most the scale; the first level when that is the first; the last when none qualifies.
inline unsigned Candidate(const std::vector<uint8_t>& bits, unsigned scale)
{
    if (bits.empty())
        return kNone;
    for (size_t i = 0; i < bits.size(); ++i)
        if (Limit(bits[i]) <= scale)
            return i == 0 ? bits[0] : bits[i - 1];
    return bits.back();
}

// Merges an offer b into the choice c so far.
inline unsigned Merge(unsigned c, unsigned b, unsigned scale)
{
    const unsigned limit = Limit(c);
    if (c == kNone)
        c = b;
    if (limit < scale) {
        // The choice so far is too detailed for the scale: take a coarser offer.
        if (b < c)
            c = b;
    } else if (Limit(b) >= scale && b > c) {
        // Detailed enough: take a finer offer that is detailed enough too.
        c = b;
    }
    return c;
}

} // namespace levels
