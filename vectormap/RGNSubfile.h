// CRGNSubfile: the RGN part of a map, which holds the objects of every subdivision, and the
// decoding of its records. Offsets of subdivisions are relative to the start of its data.
#pragma once

#include <cstdint>
#include <vector>

#include "vectormap/MapObject.h"

class CIMGSubfile;
class CTRESubdivision;
class IPainter;

class CRGNSubfile {
public:
    static constexpr uint32_t kHeaderSize = 29;

    void ReadHeader(const CIMGSubfile& subfile);
    // Reads length bytes at the offset within the RGN data.
    bool Read(void* buffer, uint32_t offset, uint32_t length) const;

    uint32_t GetDataOffset() const { return m_dataOffset; }
    // The data length from the header, cut to what the subfile holds.
    uint32_t GetDataLength() const { return m_dataLength; }

    // One record, read in place from the bytes available. Each returns the record's size, or 0
    // when the record does not fit (which ends its section).
    static uint32_t DecodePoint(const uint8_t* record, uint32_t available, const CTRESubdivision& sub,
                                CMapPoint& point);
    static uint32_t DecodePoly(uint8_t kind, const uint8_t* record, uint32_t available,
                               const CTRESubdivision& sub, CMapObject& object);
    // The same, handed straight to a painter without being kept (direct painting).
    static uint32_t PaintPoint(const uint8_t* record, uint32_t available, const CTRESubdivision& sub,
                               IPainter& painter);
    static uint32_t PaintPoly(uint8_t kind, const uint8_t* record, uint32_t available,
                              const CTRESubdivision& sub, IPainter& painter);

    // The subdivision's RGN bytes (its RGN length at its RGN offset).
    bool ReadSubdivision(const CTRESubdivision& sub, std::vector<uint8_t>& bytes) const;

    // Every object of a subdivision's bytes, section by section in the order polygons,
    // polylines, indexed points, points; a record that does not fit ends its section.
    static void DecodeSubdivision(const CTRESubdivision& sub, const uint8_t* bytes, uint32_t length,
                                  std::vector<CMapObject>& polylines, std::vector<CMapObject>& polygons,
                                  std::vector<CMapPoint>& points);
    // The same straight to a painter, for the kinds of the pass (128 polygons, 64 polylines,
    // 16 points: indexed points first, then points).
    static void PaintSubdivision(const CTRESubdivision& sub, const uint8_t* bytes, uint32_t length,
                                 uint8_t kind, IPainter& painter);

private:
    const CIMGSubfile* m_subfile = nullptr;
    uint32_t m_dataOffset = 0;
    uint32_t m_dataLength = 0;
};
