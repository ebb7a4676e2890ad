// CLBLSubfile: the LBL part of a map, which holds the label texts of its objects: 6-bit text,
// code-page text or UTF-8, decoded once per label and kept for the life of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class CIMGSubfile;

namespace platform {
class CCodePage;
}

class CLBLSubfile {
public:
    static constexpr uint32_t kHeaderSize = 208;
    static constexpr uint32_t kLabelBytes = 48;

    CLBLSubfile();
    ~CLBLSubfile();
    CLBLSubfile(const CLBLSubfile&) = delete;
    CLBLSubfile& operator=(const CLBLSubfile&) = delete;

    void ReadHeader(const CIMGSubfile& subfile);

    // The label at the offset within the label data. The text stays valid and unchanged as long
    // as this object lives; asking again returns the same text without reading the file.
    const wchar_t* GetLabel(uint32_t offset);
    // The first 3 bytes of the POI record at the offset within the POI data (bits 0-21 are the
    // label offset); 0 when they cannot be read.
    uint32_t GetPOILabelOffset(uint32_t poiOffset);

    // Label decoding without the file, for one label's 48 bytes. Code 31 comes out as the
    // separator 0x1F, as code-page text has it.
    static std::wstring DecodeSixBit(const uint8_t* bytes, uint32_t size);
    // Leaves out every character that is not a letter, digit, punctuation mark, combining mark
    // or blank; a run of separators (0x1D-0x1F) becomes one space between the parts it joins.
    static void RemoveUnprintable(std::wstring& text);
    // The length of the first n UTF-8 bytes without a last sequence that they cut short.
    static size_t CutUtf8(const uint8_t* bytes, size_t n);

    uint8_t GetEncoding() const { return m_encoding; }
    // Label offsets count units of 2^shift bytes (mkgmap aligns labels to 2 bytes).
    uint8_t GetLabelShift() const { return m_labelShift; }
    uint16_t GetCodePage() const { return m_codePage; }
    uint32_t GetLabelOffset() const { return m_labelOffset; }
    uint32_t GetLabelLength() const { return m_labelLength; }
    uint32_t GetPOIOffset() const { return m_poiOffset; }
    uint32_t GetPOILength() const { return m_poiLength; }
    size_t GetCachedLabels() const { return m_labels.size(); }

private:
    std::wstring Decode(uint32_t offset);

    const CIMGSubfile* m_subfile = nullptr;
    uint8_t m_encoding = 0;
    uint8_t m_labelShift = 0;
    uint16_t m_codePage = 0;
    uint32_t m_labelOffset = 0;
    uint32_t m_labelLength = 0;
    uint32_t m_poiOffset = 0;
    uint32_t m_poiLength = 0;
    // Node-based maps: texts keep their address while the cache grows.
    std::unordered_map<uint32_t, std::wstring> m_labels;
    std::unordered_map<uint32_t, uint32_t> m_poiLabels;
    std::unique_ptr<platform::CCodePage> m_converter;
};
