// CNETSubfile: the NET part of a map, through which roads find their labels.
#pragma once

#include <cstdint>
#include <unordered_map>

class CIMGSubfile;

class CNETSubfile {
public:
    static constexpr uint32_t kHeaderSize = 208;

    void ReadHeader(const CIMGSubfile& subfile);
    uint32_t GetNET1Offset() const { return m_net1Offset; }

    // The label offset (22 bits) of the road record at the offset within NET1; 0 when it
    // cannot be read. Each road record is read once per file: every decode of a road asks.
    uint32_t GetRoadLabelOffset(uint32_t roadOffset) const;

private:
    const CIMGSubfile* m_subfile = nullptr;
    uint32_t m_net1Offset = 0;
    mutable std::unordered_map<uint32_t, uint32_t> m_roadLabels;
};
