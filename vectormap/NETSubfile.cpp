/*
 * Maps a road's NET1 offset to its label offset, reading the subfile on the first request and a
 * cache afterwards.
 */
#include "vectormap/NETSubfile.h"

#include "vectormap/IMGSubfile.h"
#include "vectormap/LittleEndian.h"

void CNETSubfile::ReadHeader(const CIMGSubfile& subfile)
{
    m_subfile = &subfile;
    uint8_t h[kHeaderSize];
    subfile.Read(h, 0, kHeaderSize);
    m_net1Offset = img::U32(h + 0x15);
    m_roadLabels.clear();
}

uint32_t CNETSubfile::GetRoadLabelOffset(uint32_t roadOffset) const
{
    auto it = m_roadLabels.find(roadOffset);
    if (it != m_roadLabels.end())
        return it->second;
    uint8_t b[3];
    uint32_t value = 0;
    if (m_subfile && m_subfile->Read(b, static_cast<uint64_t>(m_net1Offset) + roadOffset, 3))
        value = img::U24(b) & 0x3FFFFF;
    // A failed read is stored as 0 too, and is not retried until ReadHeader clears the cache.
    m_roadLabels.emplace(roadOffset, value);
    return value;
}
