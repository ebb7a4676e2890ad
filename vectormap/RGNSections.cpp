/*
 * Turns the kinds bits and the leading table of u16 offsets into four start/end ranges, one slot
 * per kind, absent kinds keeping their defaults.
 */
#include "vectormap/RGNSections.h"

#include "vectormap/LittleEndian.h"

std::array<CRGNSection, 4> SplitSections(uint8_t kinds, const uint8_t* data, uint32_t length)
{
    std::array<CRGNSection, 4> sections{};
    int present[4];
    int k = 0;
    for (int i = 0; i < 4; ++i)
        if (kinds & (0x10 << i))
            present[k++] = i;
    if (k == 0)
        return sections;
    // For kinds 0x50, k is 2: the table takes 2 bytes, points run from 2 to the u16 at 0, and
    // polylines from there to length.
    const uint32_t tableSize = 2u * static_cast<uint32_t>(k - 1);
    for (int j = 0; j < k; ++j) {
        uint32_t start = tableSize;
        if (j > 0) {
            if (2u * j > length)
                continue; // its offset lies outside the bytes
            start = img::U16(data + 2 * (j - 1));
        }
        uint32_t end = length;
        if (j + 1 < k) {
            if (2u * (j + 1) > length)
                end = UINT32_MAX;
            else
                end = img::U16(data + 2 * j);
        }
        CRGNSection& s = sections[present[j]];
        s.start = start;
        s.end = end;
        s.present = start <= length && end <= length && start <= end;
    }
    return sections;
}
