// CIMGSubfile: one subfile of one map (TRE, RGN, LBL, NET...) as a run of directory entries
// whose blocks hold its bytes one after the other.
#pragma once

#include <cstdint>
#include <vector>

class CIMGFatEntry;

class CIMGSubfile {
public:
    struct Fragment {
        const CIMGFatEntry* entry;
        uint64_t start;  // offset of the fragment's first byte within the subfile
        uint64_t length; // bytes held by the entry's blocks
    };

    // Appends the entry's blocks after the bytes of the previous fragment.
    void AddFragment(const CIMGFatEntry& entry);

    // Reads length bytes at the offset within the subfile; true only when every byte was read.
    // Bytes that could not be read are zero.
    bool Read(void* buffer, uint64_t offset, uint32_t length) const;

    // The size recorded in the first entry; 0 without fragments.
    uint32_t GetSize() const;
    // The bytes that can really be read: the recorded size, but no more than the blocks hold.
    // Sections and buffers read from the subfile are bounded by it.
    uint32_t GetDataSize() const;

    bool IsEmpty() const { return m_fragments.empty(); }
    const std::vector<Fragment>& GetFragments() const { return m_fragments; }

private:
    std::vector<Fragment> m_fragments;
};
