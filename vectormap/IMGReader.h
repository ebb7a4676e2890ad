// CIMGReader: the open IMG file and its XOR byte. Every read is checked against the file size
// and undoes the XOR byte.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CIMGReader {
public:
    CIMGReader() = default;
    CIMGReader(const CIMGReader&) = delete;
    CIMGReader& operator=(const CIMGReader&) = delete;
    ~CIMGReader();

    // Opens the file read-only ("rb") and learns its size. The XOR byte starts at 0.
    bool Open(const std::string& utf8Path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    void SetXor(uint8_t value) { m_xor = value; }
    uint8_t GetXor() const { return m_xor; }
    uint64_t GetFileSize() const { return m_fileSize; }

    // Reads length bytes at the file offset into buffer and XORs them. Bytes that lie past the
    // end of the file, or that cannot be read, are set to zero and the result is false.
    bool Read(void* buffer, uint64_t offset, uint32_t length);

    // How many reads reached the file since it was opened; repainting a view that stays in
    // place must not add to it.
    uint64_t GetReadCount() const { return m_reads; }

private:
    // Small reads (labels, road and POI records, subdivisions, headers) come in their
    // thousands and cluster in a few places of the file: they are served from a few aligned
    // blocks kept from earlier reads, so each costs a copy instead of a seek and a read.
    static constexpr uint32_t kBlockSize = 16384;
    static constexpr size_t kBlocks = 8;
    struct Block {
        uint64_t start = UINT64_MAX; // file offset of the block; UINT64_MAX for none
        uint32_t valid = 0;          // bytes read into it (fewer at the end of the file)
        uint64_t lastUse = 0;
        std::unique_ptr<uint8_t[]> bytes;
    };
    // Raw bytes at the offset straight from the file; how many could be read.
    size_t ReadFile(uint8_t* out, uint64_t offset, uint32_t length);
    const Block& BlockAt(uint64_t start);
    void DropBlocks();

    std::FILE* m_file = nullptr;
    uint8_t m_xor = 0;
    uint64_t m_fileSize = 0;
    uint64_t m_reads = 0;
    std::array<Block, kBlocks> m_blocks;
    uint64_t m_useClock = 0;
};
