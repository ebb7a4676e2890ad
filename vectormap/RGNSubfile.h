// CRGNSubfile: the RGN part of a map, which holds the objects of every subdivision. Offsets of
// subdivisions are relative to the start of its data.
#pragma once

#include <cstdint>

class CIMGSubfile;

class CRGNSubfile {
public:
    static constexpr uint32_t kHeaderSize = 29;

    void ReadHeader(const CIMGSubfile& subfile);
    // Reads length bytes at the offset within the RGN data.
    bool Read(void* buffer, uint32_t offset, uint32_t length) const;

    uint32_t GetDataOffset() const { return m_dataOffset; }
    // The data length from the header, cut to what the subfile holds.
    uint32_t GetDataLength() const { return m_dataLength; }

private:
    const CIMGSubfile* m_subfile = nullptr;
    uint32_t m_dataOffset = 0;
    uint32_t m_dataLength = 0;
};
