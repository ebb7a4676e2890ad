/*
 * Loads the tree of map subdivisions: the header gives the bounds and the place of two tables, one
 * listing the levels, the other holding the subdivision records level after level. ReadHeader
 * comes first and drops earlier results; each table is then read once, on demand, behind its own
 * flag. ReadSubdivisions needs the levels to size and split the records; later passes derive RGN
 * lengths, check links and find where each parent's children end.
 */
#include "vectormap/TRESubfile.h"

#include "display/IStatusPainter.h"
#include "vectormap/IMGSubfile.h"
#include "vectormap/LittleEndian.h"
#include "vectormap/RGNSubfile.h"

namespace {

int32_t TreToUnits(const uint8_t* p) { return img::Wrap32(img::Shl(img::S24(p), 6)); }

} // namespace

void CTRESubdivision::Read(const uint8_t* record, bool lastLevel)
{
    // The caller has set level, tre and bits by now, so Shift() works on a subdivision whose level
    // is known.
    const unsigned s = Shift();
    rgnOffset = img::U24(record);
    kinds = record[3];
    const int64_t x = img::Shl(img::S24(record + 4), 6);
    const int64_t y = img::Shl(img::S24(record + 7), 6);
    centre = GeoPoint(img::Wrap32(x), img::Wrap32(y));
    // The top bit is the terminating flag and the other 15 are half the width: 0x8005 means
    // terminating, reaching 5 << s either side of the centre.
    const uint16_t wField = img::U16(record + 10);
    const int64_t w = img::Shl(wField & 0x7FFF, s);
    const int64_t h = img::Shl(img::U16(record + 12), s);
    terminating = (wField & 0x8000) != 0;
    bounds = GeoRect(img::Wrap32(x - w), img::Wrap32(y - h), img::Wrap32(x + w), img::Wrap32(y + h));
    nextLevel = lastLevel ? 0 : img::U16(record + 14);
}

void CTRESubfile::ReadHeader(const CIMGSubfile& subfile)
{
    m_subfile = &subfile;
    m_levelsRead = false;
    m_subdivisionsRead = false;
    m_levels.clear();
    m_subdivisions.clear();
    uint8_t h[kHeaderSize];
    subfile.Read(h, 0, kHeaderSize); // what cannot be read stays zero
    const int32_t north = TreToUnits(h + 0x15);
    int32_t east = TreToUnits(h + 0x18);
    const int32_t south = TreToUnits(h + 0x1B);
    const int32_t west = TreToUnits(h + 0x1E);
    // A full turn is 2^24 << 6 = 0x40000000, so adding it always puts east above west. Equal edges
    // count too: a zeroed header gets bounds one turn wide.
    if (east <= west)
        east = img::Wrap32(static_cast<int64_t>(east) + 0x40000000); // across the 180th meridian
    m_bounds = GeoRect(west, south, east, north);
    m_levelsOffset = img::U32(h + 0x21);
    m_levelsLength = img::U32(h + 0x25);
    m_subdivisionsOffset = img::U32(h + 0x29);
    m_subdivisionsLength = img::U32(h + 0x2D);
}

uint32_t CTRESubfile::Available(uint32_t offset, uint32_t length) const
{
    const uint32_t size = m_subfile ? m_subfile->GetDataSize() : 0;
    if (offset >= size)
        return 0;
    // Compared by subtraction because offset + length could overflow. With size 100, offset 90 and
    // length 20, 10 bytes remain.
    return length < size - offset ? length : size - offset;
}

void CTRESubfile::ReadLevels()
{
    if (m_levelsRead)
        return;
    m_levels.clear();
    // Cut to whole 4-byte records: 10 bytes give two levels.
    const uint32_t length = Available(m_levelsOffset, m_levelsLength) / 4 * 4;
    std::vector<uint8_t> data(length);
    if (m_subfile && length)
        m_subfile->Read(data.data(), m_levelsOffset, length);
    m_levels.reserve(length / 4);
    for (uint32_t i = 0; i < length; i += 4) {
        CTRELevel level;
        level.zoom = data[i] & 0x0F;
        level.bits = data[i + 1];
        level.subdivisions = img::U16(&data[i + 2]);
        m_levels.push_back(level);
    }
    if (!m_levels.empty())
        m_levels.back().lastLevel = true;
    m_levelsRead = true;
}

void CTRESubfile::ReadSubdivisions(IStatusPainter* painter, int progressLevel)
{
    ReadLevels();
    if (m_subdivisionsRead)
        return;
    m_subdivisions.clear();
    const uint32_t length = Available(m_subdivisionsOffset, m_subdivisionsLength);
    std::vector<uint8_t> data(length);
    if (m_subfile && length)
        m_subfile->Read(data.data(), m_subdivisionsOffset, length);
    if (painter)
        painter->SetProgressTotal(progressLevel, length);

    // Where each level's run of subdivisions starts (0-based), to check the links down the tree.
    std::vector<size_t> levelStart;
    m_subdivisions.reserve(length / CTRESubdivision::kLastLevelRecordSize);
    size_t levelIndex = 0;
    uint32_t n = 0;
    uint32_t consumed = 0;
    while (consumed < length && levelIndex < m_levels.size()) {
        CTRELevel& level = m_levels[levelIndex];
        const uint32_t recordSize =
            level.lastLevel ? CTRESubdivision::kLastLevelRecordSize : CTRESubdivision::kRecordSize;
        if (length - consumed < recordSize)
            break; // a record cut off by the end of the section is not read
        if (painter)
            painter->SetProgressPos(progressLevel, consumed);
        if (n == 0)
            levelStart.push_back(m_subdivisions.size());
        CTRESubdivision& sub = m_subdivisions.emplace_back();
        // This pointer into m_levels holds because the vector does not grow after ReadLevels;
        // ReadHeader clears both vectors together.
        sub.level = &level;
        sub.tre = this;
        sub.bits = level.bits;
        sub.levelNumber = static_cast<int>(levelIndex);
        sub.Read(&data[consumed], level.lastLevel);
        if (sub.kinds != 0)
            level.empty = false;
        consumed += recordSize;
        if (++n == level.subdivisions) {
            n = 0;
            ++levelIndex;
            sub.terminating = true;
        }
    }

    // The RGN header must be read before this: otherwise the lengths come out 0, and
    // m_subdivisionsRead keeps them so until the next ReadHeader.
    const uint32_t rgnLength = m_rgn ? m_rgn->GetDataLength() : 0;
    for (size_t i = 0; i < m_subdivisions.size(); ++i) {
        CTRESubdivision& sub = m_subdivisions[i];
        uint32_t end = i + 1 < m_subdivisions.size() ? m_subdivisions[i + 1].rgnOffset : rgnLength;
        if (end > rgnLength)
            end = rgnLength; // never past the RGN data
        // A length that would be negative paints nothing.
        sub.rgnLength = end >= sub.rgnOffset ? end - sub.rgnOffset : 0;

        // A link down the tree must point into the next level: one that points back to its own
        // or a coarser level would make drawing walk in circles.
        if (sub.nextLevel != 0) {
            const size_t next = static_cast<size_t>(sub.levelNumber) + 1;
            // Links count from 1, indexes from 0. With level starts 0, 1 and 4, a link of 2 from
            // level 0 gives target 1 and stays; 5 gives target 4, two levels down, and is cleared.
            const size_t target = sub.nextLevel - 1u;
            if (next >= levelStart.size() || target < levelStart[next] || target >= m_subdivisions.size() ||
                (next + 1 < levelStart.size() && target >= levelStart[next + 1]))
                sub.nextLevel = 0;
        }
    }

    // The children of a parent end where the next parent's children begin, at the latest at
    // the end of the next level: a file without terminating flags keeps its tree.
    for (size_t l = 0; l + 1 < levelStart.size(); ++l) {
        const size_t levelEnd = levelStart[l + 1];
        const size_t nextLevelEnd = l + 2 < levelStart.size() ? levelStart[l + 2] : m_subdivisions.size();
        size_t followingStart = nextLevelEnd; // children of the nearest later parent
        // Walked backwards so that the later parent's start is known. If parents 0 and 1 link to 3
        // and 6 among 7 subdivisions, parent 1 gets childEnd 7 and parent 0 gets 5. Links out of
        // order fall back to the end of the next level.
        for (size_t i = levelEnd; i-- > levelStart[l];) {
            CTRESubdivision& sub = m_subdivisions[i];
            sub.childEnd = 0;
            if (sub.nextLevel == 0)
                continue;
            const size_t first = sub.nextLevel - 1u;
            sub.childEnd = static_cast<uint32_t>(followingStart > first ? followingStart : nextLevelEnd);
            followingStart = first;
        }
    }
    m_subdivisionsRead = true;
}

std::vector<uint8_t> CTRESubfile::GetLevelBits()
{
    ReadSubdivisions(nullptr, 0);
    std::vector<uint8_t> bits;
    for (const CTRELevel& level : m_levels)
        if (!level.empty)
            bits.push_back(level.bits);
    return bits;
}

CTRESubdivision* CTRESubfile::GetSubdivision(uint32_t number)
{
    // Numbers start at 1 as in nextLevel, so 0 means no subdivision. Nothing is loaded here:
    // before ReadSubdivisions, any number gives null.
    if (number == 0 || number > m_subdivisions.size())
        return nullptr;
    return &m_subdivisions[number - 1];
}
