// CLBLSubfile: the LBL part of a map, which holds the label texts of its objects.
#pragma once

#include <cstdint>

class CIMGSubfile;

class CLBLSubfile {
public:
    static constexpr uint32_t kHeaderSize = 208;

    void ReadHeader(const CIMGSubfile& subfile);

    uint8_t GetEncoding() const { return m_encoding; }
    uint16_t GetCodePage() const { return m_codePage; }
    uint32_t GetLabelOffset() const { return m_labelOffset; }
    uint32_t GetLabelLength() const { return m_labelLength; }
    uint32_t GetPOIOffset() const { return m_poiOffset; }
    uint32_t GetPOILength() const { return m_poiLength; }

private:
    const CIMGSubfile* m_subfile = nullptr;
    uint8_t m_encoding = 0;
    uint16_t m_codePage = 0;
    uint32_t m_labelOffset = 0;
    uint32_t m_labelLength = 0;
    uint32_t m_poiOffset = 0;
    uint32_t m_poiLength = 0;
};
