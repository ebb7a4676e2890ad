#include "vectormap/NETSubfile.h"

#include "vectormap/IMGSubfile.h"
#include "vectormap/LittleEndian.h"

void CNETSubfile::ReadHeader(const CIMGSubfile& subfile)
{
    m_subfile = &subfile;
    uint8_t h[kHeaderSize];
    subfile.Read(h, 0, kHeaderSize);
    m_net1Offset = img::U32(h + 0x15);
}

uint32_t CNETSubfile::GetRoadLabelOffset(uint32_t roadOffset) const
{
    uint8_t b[3];
    if (!m_subfile || !m_subfile->Read(b, static_cast<uint64_t>(m_net1Offset) + roadOffset, 3))
        return 0;
    return img::U24(b) & 0x3FFFFF;
}
