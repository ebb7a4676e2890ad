#include "vectormap/RGNSubfile.h"

#include <algorithm>
#include <cstring>

#include "display/IPainter.h"
#include "vectormap/BitReader.h"
#include "vectormap/IMGSubfile.h"
#include "vectormap/LBLSubfile.h"
#include "vectormap/LittleEndian.h"
#include "vectormap/NETSubfile.h"
#include "vectormap/RGNSections.h"
#include "vectormap/TRESubfile.h"

namespace {

// centre + (d << s), wrapped to 32 bits: sums of crafted deltas cannot overflow.
int32_t Add(int32_t centre, int64_t d, unsigned s)
{
    return img::Wrap32(static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(centre)) +
                                            static_cast<uint64_t>(img::Shl(d, s))));
}

GeoPoint Offset(const GeoPoint& centre, int64_t x, int64_t y, unsigned s)
{
    return GeoPoint(Add(centre.lon, x, s), Add(centre.lat, y, s));
}

unsigned DeltaBase(unsigned nibble) { return nibble <= 9 ? nibble : 2 * nibble - 9; }

// A polyline or polygon record: its fixed part, then the points one at a time through emit.
// Returns the record size, or 0 when the record does not fit.
template <typename Begin, typename Emit>
uint32_t DecodePolyRecord(uint8_t kind, const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                          Begin&& begin, Emit&& emit)
{
    if (available < 10)
        return 0;
    const bool longLength = (r[0] & 0x80) != 0;
    const uint32_t headerSize = longLength ? 11 : 10;
    if (available < headerSize)
        return 0;
    const uint32_t length = longLength ? img::U16(r + 8) : r[8];
    if (available - headerSize < length)
        return 0;
    const uint8_t type = kind == CMapObject::kPolygon ? (r[0] & 0x7F) : (r[0] & 0x3F);
    const uint32_t labelField = img::U24(r + 1);
    uint32_t labelOffset = labelField & 0x3FFFFF;
    if (labelField & 0x800000) {
        // The offset is a road record of NET, which names the label; the first road record
        // sits at offset 0.
        const CNETSubfile* net = sub.tre ? sub.tre->GetNET() : nullptr;
        labelOffset = net ? net->GetRoadLabelOffset(labelOffset) : 0;
    }
    const bool extraBit = (labelField & 0x400000) != 0;
    const uint8_t info = r[headerSize - 1];

    begin(type, labelOffset);

    const unsigned s = sub.Shift();
    int64_t x = img::S16(r + 4);
    int64_t y = img::S16(r + 6);
    emit(Offset(sub.centre, x, y, s));

    CBitReader bits(r + headerSize, length);
    const bool xSame = bits.ReadBit() != 0;
    const bool xNegative = xSame && bits.ReadBit() != 0;
    const bool ySame = bits.ReadBit() != 0;
    const bool yNegative = ySame && bits.ReadBit() != 0;
    const unsigned xBits = DeltaBase(info & 0x0F) + 2 + (xSame ? 0 : 1);
    const unsigned yBits = DeltaBase(info >> 4) + 2 + (ySame ? 0 : 1);
    const uint64_t totalBits = static_cast<uint64_t>(length) * 8;
    while (bits.GetBytePos() < length) {
        if (extraBit)
            bits.ReadBit();
        const int64_t dx = bits.ReadDelta(xBits, xSame, xNegative);
        const int64_t dy = bits.ReadDelta(yBits, ySame, yNegative);
        // A pair that the stream cannot hold whole is padding, not a point.
        if (bits.Overrun() || bits.GetBitsConsumed() > totalBits)
            break;
        x += dx;
        y += dy;
        emit(Offset(sub.centre, x, y, s));
    }
    return headerSize + length;
}

} // namespace

void CRGNSubfile::ReadHeader(const CIMGSubfile& subfile)
{
    m_subfile = &subfile;
    uint8_t h[kHeaderSize];
    subfile.Read(h, 0, kHeaderSize);
    m_dataOffset = img::U32(h + 0x15);
    m_dataLength = img::U32(h + 0x19);
    const uint32_t size = subfile.GetDataSize();
    const uint32_t available = m_dataOffset < size ? size - m_dataOffset : 0;
    if (m_dataLength > available)
        m_dataLength = available;
}

bool CRGNSubfile::Read(void* buffer, uint32_t offset, uint32_t length) const
{
    if (length == 0)
        return true;
    if (!m_subfile || static_cast<uint64_t>(offset) + length > m_dataLength) {
        std::memset(buffer, 0, length);
        return false;
    }
    return m_subfile->Read(buffer, static_cast<uint64_t>(m_dataOffset) + offset, length);
}

bool CRGNSubfile::ReadSubdivision(const CTRESubdivision& sub, std::vector<uint8_t>& bytes) const
{
    bytes.assign(sub.rgnLength, 0);
    return Read(bytes.data(), sub.rgnOffset, sub.rgnLength);
}

uint32_t CRGNSubfile::DecodePoint(const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                                  CMapPoint& point)
{
    if (available < 8)
        return 0;
    const uint32_t raw = img::U24(r + 1);
    const bool subtypeByte0 = (r[0] & 0x80) != 0;
    const bool subtypeLabel = (raw & 0x800000) != 0;
    const uint32_t size = 8 + (subtypeByte0 ? 1 : 0) + (subtypeLabel ? 1 : 0);
    if (available < size)
        return 0;
    const uint8_t subtype = (subtypeByte0 || subtypeLabel) ? r[8] : 0;
    point.type = static_cast<uint16_t>(((r[0] & 0x7F) << 8) | subtype);
    point.label = raw & 0x7FFFFF;
    point.point = Offset(sub.centre, img::S16(r + 4), img::S16(r + 6), sub.Shift());
    return size;
}

uint32_t CRGNSubfile::PaintPoint(const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                                 IPainter& painter)
{
    CMapPoint point;
    const uint32_t size = DecodePoint(r, available, sub, point);
    if (size)
        painter.PaintPoint(point.type, point.point, point.GetLabel(sub));
    return size;
}

uint32_t CRGNSubfile::DecodePoly(uint8_t kind, const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                                 CMapObject& object)
{
    object.kind = kind;
    object.points.clear();
    object.subdivision = &sub;
    object.base = sub.centre;
    object.bits = sub.bits;
    bool first = true;
    return DecodePolyRecord(
        kind, r, available, sub,
        [&](uint8_t type, uint32_t labelOffset) {
            object.type = type;
            object.labelOffset = labelOffset;
        },
        [&](const GeoPoint& p) {
            object.points.push_back(p);
            if (first) {
                object.bbox = GeoRect(p.lon, p.lat, p.lon, p.lat);
                first = false;
            } else {
                object.bbox.minLon = std::min(object.bbox.minLon, p.lon);
                object.bbox.minLat = std::min(object.bbox.minLat, p.lat);
                object.bbox.maxLon = std::max(object.bbox.maxLon, p.lon);
                object.bbox.maxLat = std::max(object.bbox.maxLat, p.lat);
            }
        });
}

uint32_t CRGNSubfile::PaintPoly(uint8_t kind, const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                                IPainter& painter)
{
    bool hidden = false;
    bool started = false;
    const uint32_t size = DecodePolyRecord(
        kind, r, available, sub,
        [&](uint8_t type, uint32_t labelOffset) {
            if (kind == CMapObject::kPolygon && type == CMapObject::kHiddenPolygon) {
                hidden = true;
                return;
            }
            CLBLSubfile* lbl = sub.tre ? sub.tre->GetLBL() : nullptr;
            const wchar_t* label = labelOffset && lbl ? lbl->GetLabel(labelOffset) : nullptr;
            if (kind == CMapObject::kPolygon)
                painter.StartPolygon(type, label);
            else
                painter.StartPolyline(type, label);
            started = true;
        },
        [&](const GeoPoint& p) {
            if (!hidden)
                painter.AddPoint(p);
        });
    if (started)
        painter.FinishObject();
    return size;
}

void CRGNSubfile::DecodeSubdivision(const CTRESubdivision& sub, const uint8_t* bytes, uint32_t length,
                                    std::vector<CMapObject>& polylines, std::vector<CMapObject>& polygons,
                                    std::vector<CMapPoint>& points)
{
    const auto sections = SplitSections(sub.kinds, bytes, length);
    auto polys = [&](const CRGNSection& s, uint8_t kind, std::vector<CMapObject>& out) {
        if (!s.present)
            return;
        for (uint32_t at = s.start; at < s.end;) {
            CMapObject object;
            const uint32_t size = DecodePoly(kind, bytes + at, s.end - at, sub, object);
            if (size == 0)
                break;
            out.push_back(std::move(object));
            at += size;
        }
    };
    auto pointSection = [&](const CRGNSection& s) {
        if (!s.present)
            return;
        for (uint32_t at = s.start; at < s.end;) {
            CMapPoint point;
            const uint32_t size = DecodePoint(bytes + at, s.end - at, sub, point);
            if (size == 0)
                break;
            points.push_back(point);
            at += size;
        }
    };
    polys(sections[kSectionPolygons], CMapObject::kPolygon, polygons);
    polys(sections[kSectionPolylines], CMapObject::kPolyline, polylines);
    pointSection(sections[kSectionIndexedPoints]);
    pointSection(sections[kSectionPoints]);
}

void CRGNSubfile::PaintSubdivision(const CTRESubdivision& sub, const uint8_t* bytes, uint32_t length, uint8_t kind,
                                   IPainter& painter)
{
    const auto sections = SplitSections(sub.kinds, bytes, length);
    auto run = [&](const CRGNSection& s, auto&& paintOne) {
        if (!s.present)
            return;
        for (uint32_t at = s.start; at < s.end;) {
            const uint32_t size = paintOne(bytes + at, s.end - at);
            if (size == 0)
                break;
            at += size;
        }
    };
    if (kind & CMapObject::kPolygon)
        run(sections[kSectionPolygons],
            [&](const uint8_t* r, uint32_t n) { return PaintPoly(CMapObject::kPolygon, r, n, sub, painter); });
    if (kind & CMapObject::kPolyline)
        run(sections[kSectionPolylines],
            [&](const uint8_t* r, uint32_t n) { return PaintPoly(CMapObject::kPolyline, r, n, sub, painter); });
    if (kind & 0x10) {
        auto one = [&](const uint8_t* r, uint32_t n) { return PaintPoint(r, n, sub, painter); };
        run(sections[kSectionIndexedPoints], one);
        run(sections[kSectionPoints], one);
    }
}
