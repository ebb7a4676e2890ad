/*
 * Presents the blocks of several directory entries as one byte range: fragments are laid end to
 * end as they are added, and a read walks them in that order.
 */
#include "vectormap/IMGSubfile.h"

#include <cstring>

#include "vectormap/IMGFatEntry.h"

void CIMGSubfile::AddFragment(const CIMGFatEntry& entry)
{
    uint64_t start = m_fragments.empty() ? 0 : m_fragments.back().start + m_fragments.back().length;
    m_fragments.push_back({&entry, start, entry.GetDataLength()});
}

bool CIMGSubfile::Read(void* buffer, uint64_t offset, uint32_t length) const
{
    auto* out = static_cast<uint8_t*>(buffer);
    if (length == 0)
        return true;
    std::memset(out, 0, length);
    bool ok = true;
    uint64_t done = 0;
    for (const Fragment& f : m_fragments) {
        uint64_t fragEnd = f.start + f.length;
        if (offset + done >= fragEnd)
            continue;
        // End of this fragment's share, counted from offset and capped at length. With two
        // 512-byte fragments, offset 500 and length 20, the first gives 12 bytes and the second
        // the other 8.
        uint64_t e = fragEnd - offset < length ? fragEnd - offset : length;
        // A failed fragment does not end the loop, so later ones still fill their part.
        if (!f.entry->Read(out + done, offset + done - f.start, static_cast<uint32_t>(e - done)))
            ok = false;
        done = e;
        if (done == length)
            return ok;
    }
    return false;
}

uint32_t CIMGSubfile::GetSize() const
{
    return m_fragments.empty() ? 0 : m_fragments.front().entry->GetSize();
}

uint32_t CIMGSubfile::GetDataSize() const
{
    if (m_fragments.empty())
        return 0;
    uint64_t held = m_fragments.back().start + m_fragments.back().length;
    uint32_t size = GetSize();
    return held < size ? static_cast<uint32_t>(held) : size;
}
