// CNETSubfile: the NET part of a map, through which roads find their labels.
#pragma once

#include <cstdint>
#include <unordered_map>

class CIMGSubfile;
class CLBLSubfile;

class CNETSubfile {
public:
    static constexpr uint32_t kHeaderSize = 208;

    // The labels, when given, tell which label of a road record names the road.
    void ReadHeader(const CIMGSubfile& subfile, CLBLSubfile* labels = nullptr);
    uint32_t GetNET1Offset() const { return m_net1Offset; }

    // The label offset (22 bits) of the road record at the offset within NET1; 0 when it
    // cannot be read. A record holds up to four labels (bit 22 marks the last): the first
    // whose text is not empty names the road, the first one when none has text. Each road
    // record is read once per file: every decode of a road asks.
    uint32_t GetRoadLabelOffset(uint32_t roadOffset) const;

private:
    static constexpr int kMaxLabels = 4;

    const CIMGSubfile* m_subfile = nullptr;
    CLBLSubfile* m_labels = nullptr;
    uint32_t m_net1Offset = 0;
    mutable std::unordered_map<uint32_t, uint32_t> m_roadLabels;
};
