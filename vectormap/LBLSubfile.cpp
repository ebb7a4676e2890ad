#include "vectormap/LBLSubfile.h"

#include "vectormap/IMGSubfile.h"
#include "vectormap/LittleEndian.h"

void CLBLSubfile::ReadHeader(const CIMGSubfile& subfile)
{
    m_subfile = &subfile;
    uint8_t h[kHeaderSize];
    subfile.Read(h, 0, kHeaderSize);
    m_labelOffset = img::U32(h + 0x15);
    m_labelLength = img::U32(h + 0x19);
    m_encoding = h[0x1E];
    m_poiOffset = img::U32(h + 0x57);
    m_poiLength = img::U32(h + 0x5B);
    m_codePage = img::U16(h + 0xAA);
}
