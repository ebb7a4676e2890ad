#include "vectormap/RGNSubfile.h"

#include <cstring>

#include "vectormap/IMGSubfile.h"
#include "vectormap/LittleEndian.h"

void CRGNSubfile::ReadHeader(const CIMGSubfile& subfile)
{
    m_subfile = &subfile;
    uint8_t h[kHeaderSize];
    subfile.Read(h, 0, kHeaderSize);
    m_dataOffset = img::U32(h + 0x15);
    m_dataLength = img::U32(h + 0x19);
    const uint32_t size = subfile.GetDataSize();
    const uint32_t available = m_dataOffset < size ? size - m_dataOffset : 0;
    if (m_dataLength > available)
        m_dataLength = available;
}

bool CRGNSubfile::Read(void* buffer, uint32_t offset, uint32_t length) const
{
    if (length == 0)
        return true;
    if (!m_subfile || static_cast<uint64_t>(offset) + length > m_dataLength) {
        std::memset(buffer, 0, length);
        return false;
    }
    return m_subfile->Read(buffer, static_cast<uint64_t>(m_dataOffset) + offset, length);
}
