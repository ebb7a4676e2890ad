// The object sections of a subdivision's RGN bytes: points, indexed points, polylines and
// polygons, each present when its bit is set in the subdivision's object kinds.
#pragma once

#include <array>
#include <cstdint>

struct CRGNSection {
    uint32_t start = 0;
    uint32_t end = 0;
    bool present = false; // and inside the bytes, with its end not before its start
};

enum { kSectionPoints, kSectionIndexedPoints, kSectionPolylines, kSectionPolygons };

// The bytes begin with one u16 offset for every kind present after the first; the kinds follow
// in the order points (0x10), indexed points (0x20), polylines (0x40), polygons (0x80), the
// last ending with the bytes.
std::array<CRGNSection, 4> SplitSections(uint8_t kinds, const uint8_t* data, uint32_t length);
