// CIMGReader: the open IMG file and its XOR byte. Every read is checked against the file size
// and undoes the XOR byte.
#pragma once

#include <cstdint>
#include <cstdio>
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
    std::FILE* m_file = nullptr;
    uint8_t m_xor = 0;
    uint64_t m_fileSize = 0;
    uint64_t m_reads = 0;
};
