#include "vectormap/IMGReader.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <climits>
#include <cstring>

CIMGReader::~CIMGReader() { Close(); }

bool CIMGReader::Open(const std::string& utf8Path)
{
    Close();
    // Only a regular file: a FIFO or a device named as a map would hold the reader for good.
    std::wstring reason;
    m_file = platform::OpenRegularFile(platform::FromUtf8(utf8Path), reason);
    if (!m_file)
        return false;
    m_xor = 0;
    m_fileSize = 0;
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        long size = std::ftell(m_file);
        if (size > 0)
            m_fileSize = static_cast<uint64_t>(size);
    }
    return true;
}

void CIMGReader::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_fileSize = 0;
}

bool CIMGReader::Read(void* buffer, uint64_t offset, uint32_t length)
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (length == 0)
        return true;
    ++m_reads;
    uint64_t available = 0;
    if (m_file && offset < m_fileSize)
        available = m_fileSize - offset;
    uint32_t wanted = available < length ? static_cast<uint32_t>(available) : length;
    size_t got = 0;
    if (wanted > 0 && offset <= static_cast<uint64_t>(LONG_MAX) &&
        std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0)
        got = std::fread(out, 1, wanted, m_file);
    if (got < length)
        std::memset(out + got, 0, length - got);
    if (m_xor != 0)
        for (size_t i = 0; i < got; ++i)
            out[i] ^= m_xor;
    return got == length;
}
