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
