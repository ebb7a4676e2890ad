/*
 * Turns the offset of a road record into a label offset by trying its labels against the LBL
 * texts, and remembers each answer until the next ReadHeader; both subfiles are held by plain
 * pointer and must outlive the lookups.
 */
#include "vectormap/NETSubfile.h"

#include "vectormap/IMGSubfile.h"
#include "vectormap/LBLSubfile.h"
#include "vectormap/LittleEndian.h"

void CNETSubfile::ReadHeader(const CIMGSubfile& subfile, CLBLSubfile* labels)
{
    m_subfile = &subfile;
    m_labels = labels;
    uint8_t h[kHeaderSize];
    subfile.Read(h, 0, kHeaderSize);
    m_net1Offset = img::U32(h + 0x15);
    // Remembered answers are keyed by offsets within the previous NET1, so they would be wrong for
    // a new one.
    m_roadLabels.clear();
}

uint32_t CNETSubfile::GetRoadLabelOffset(uint32_t roadOffset) const
{
    auto it = m_roadLabels.find(roadOffset);
    if (it != m_roadLabels.end())
        return it->second;
    // Some maps leave the first label empty and name the road in a later one.
    uint32_t value = 0;
    uint8_t b[3 * kMaxLabels];
    for (int i = 0; i < kMaxLabels; ++i) {
        // The sum is made in 64 bits so that a large offset cannot wrap. A read that fails after
        // the first label leaves that label as the answer.
        if (!m_subfile || !m_subfile->Read(b + 3 * i, static_cast<uint64_t>(m_net1Offset) + roadOffset + 3u * i, 3))
            break;
        const uint32_t field = img::U24(b + 3 * i);
        const uint32_t label = field & 0x3FFFFF;
        if (i == 0)
            value = label;
        if (!m_labels)
            break;
        const wchar_t* text = m_labels->GetLabel(label);
        if (text && *text) {
            value = label;
            break;
        }
        if (field & 0x400000)
            break; // the last label of the record
    }
    // A failed first read is remembered too, as 0, and is not tried again.
    m_roadLabels.emplace(roadOffset, value);
    return value;
}
