// Decoded map objects of a subdivision: CMapObject for a polyline or a polygon (its points,
// type and label), CMapPoint for a point or an indexed point.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/GeoPoint.h"

class CTRESubdivision;
class IPainter;

struct CMapPoint {
    uint16_t type = 0;  // (major type << 8) | subtype
    uint32_t label = 0; // bits 0-21 label offset, bit 22: the offset is a POI record's
    GeoPoint point;

    static constexpr uint32_t kPOIFlag = 0x400000;
    // The label through the POI record when the flag says so; null for none.
    const wchar_t* GetLabel(const CTRESubdivision& sub) const;
};

class CMapObject {
public:
    static constexpr uint8_t kPolyline = 64;
    static constexpr uint8_t kPolygon = 128;
    static constexpr uint8_t kHiddenPolygon = 0x4A; // the map's own coverage area, never painted

    uint8_t kind = 0;
    // The object's points, in a buffer shared by every object decoded with it (one per
    // subdivision), so that decoding allocates nothing per object. The buffer is never changed
    // once the objects are made and lives as long as any of them: copies stay valid.
    std::span<const GeoPoint> points;
    std::shared_ptr<const std::vector<GeoPoint>> storage;
    uint32_t labelOffset = 0; // into the label data of LBL; 0 for none (NET already resolved)
    const CTRESubdivision* subdivision = nullptr;
    uint8_t type = 0;
    GeoPoint base;
    uint8_t bits = 0;
    GeoRect bbox;

    const wchar_t* GetLabel() const;
    void Paint(IPainter& painter) const;
};
