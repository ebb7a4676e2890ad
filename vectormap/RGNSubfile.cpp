#include "vectormap/RGNSubfile.h"

#include <algorithm>
#include <cstdint>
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

// The point stream of one record: the deltas of CBitReader::ReadDelta, least significant bit
// first, over data followed by 8 readable bytes, with the position in bits held in a register.
// A read that the stream cannot hold whole fails, and so does everything after it.
class CDeltaStream {
public:
    CDeltaStream(const uint8_t* data, uint32_t length) : m_data(data), m_total(uint64_t{length} * 8) {}

    // The next bit; only called while More() or for the first bits of a stream of at least
    // one byte.
    bool Bit()
    {
        const bool bit = (m_data[m_pos >> 3] >> (m_pos & 7)) & 1u;
        ++m_pos;
        return bit;
    }
    bool More() const { return m_pos < m_total; }

    // n is 2 to 24 here (a nibble gives at most 21, plus 3).
    bool Delta(unsigned n, bool same, bool negative, int64_t& delta)
    {
        uint32_t v = 0;
        if (!Raw(n, v))
            return false;
        if (same) {
            delta = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
            return true;
        }
        const uint32_t top = uint32_t{1} << (n - 1);
        uint64_t escapes = 0;
        // The lone top bit escapes: add top - 1 in the direction of the value that follows.
        while (v == top) {
            ++escapes;
            if (!Raw(n, v))
                return false;
        }
        const int64_t value = (v & top) == 0 ? static_cast<int64_t>(v) : static_cast<int64_t>(v & (top - 1)) - top;
        const int64_t step = static_cast<int64_t>(escapes) * (top - 1);
        delta = value < 0 ? value - step : value + step;
        return true;
    }

private:
    bool Raw(unsigned n, uint32_t& v)
    {
        if (m_pos + n > m_total)
            return false;
        const uint8_t* p = m_data + (m_pos >> 3);
        const uint64_t window = uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24 |
                                uint64_t{p[4]} << 32 | uint64_t{p[5]} << 40 | uint64_t{p[6]} << 48 |
                                uint64_t{p[7]} << 56;
        v = static_cast<uint32_t>((window >> (m_pos & 7)) & ((uint64_t{1} << n) - 1));
        m_pos += n;
        return true;
    }

    const uint8_t* m_data;
    uint64_t m_total;
    uint64_t m_pos = 0;
};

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
    const GeoPoint centre = sub.centre; // a local: the points written cannot change it
    int64_t x = img::S16(r + 4);
    int64_t y = img::S16(r + 6);
    emit(Offset(centre, x, y, s));

    // Every group of bits comes from one 64-bit load, so 8 bytes after the stream must be
    // readable: mostly the next records of the section are; otherwise the stream is read from
    // a copy with zeros behind it. Bits past the stream's own end are never used.
    const uint8_t* stream = r + headerSize;
    constexpr uint32_t kOnStack = 248;
    uint8_t onStack[kOnStack + 8];
    std::vector<uint8_t> onHeap;
    if (available - headerSize - length < 8) {
        uint8_t* copy = onStack;
        if (length > kOnStack) {
            onHeap.resize(size_t{length} + 8);
            copy = onHeap.data();
        }
        std::memcpy(copy, stream, length);
        std::memset(copy + length, 0, 8);
        stream = copy;
    }
    CDeltaStream bits(stream, length);
    if (length == 0)
        return headerSize;
    const bool xSame = bits.Bit();
    const bool xNegative = xSame && bits.Bit();
    const bool ySame = bits.Bit();
    const bool yNegative = ySame && bits.Bit();
    const unsigned xBits = DeltaBase(info & 0x0F) + 2 + (xSame ? 0 : 1);
    const unsigned yBits = DeltaBase(info >> 4) + 2 + (ySame ? 0 : 1);
    while (bits.More()) {
        if (extraBit)
            bits.Bit();
        int64_t dx = 0, dy = 0;
        // A pair that the stream cannot hold whole is padding, not a point.
        if (!bits.Delta(xBits, xSame, xNegative, dx) || !bits.Delta(yBits, ySame, yNegative, dy))
            break;
        x += dx;
        y += dy;
        emit(Offset(centre, x, y, s));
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

namespace {

// A record decoded into the object, its points appended to buffer; the object's span is left
// for the caller to set once the buffer holds every point it will hold.
uint32_t DecodePolyInto(uint8_t kind, const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                        CMapObject& object, std::vector<GeoPoint>& buffer)
{
    object.kind = kind;
    object.subdivision = &sub;
    object.base = sub.centre;
    object.bits = sub.bits;
    const size_t first = buffer.size();
    const uint32_t size = DecodePolyRecord(
        kind, r, available, sub,
        [&](uint8_t type, uint32_t labelOffset) {
            object.type = type;
            object.labelOffset = labelOffset;
        },
        [&](const GeoPoint& p) { buffer.push_back(p); });
    // The box in a pass of its own over the points, which stay in registers there.
    if (buffer.size() > first) {
        GeoRect box(buffer[first].lon, buffer[first].lat, buffer[first].lon, buffer[first].lat);
        for (size_t i = first + 1; i < buffer.size(); ++i) {
            const GeoPoint& p = buffer[i];
            box.minLon = std::min(box.minLon, p.lon);
            box.minLat = std::min(box.minLat, p.lat);
            box.maxLon = std::max(box.maxLon, p.lon);
            box.maxLat = std::max(box.maxLat, p.lat);
        }
        object.bbox = box;
    }
    return size;
}

} // namespace

uint32_t CRGNSubfile::DecodePoly(uint8_t kind, const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                                 CMapObject& object)
{
    auto buffer = std::make_shared<std::vector<GeoPoint>>();
    const uint32_t size = DecodePolyInto(kind, r, available, sub, object, *buffer);
    object.points = std::span<const GeoPoint>(buffer->data(), buffer->size());
    object.storage = std::move(buffer);
    return size;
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
    // Every point of the subdivision's lines and areas goes into one buffer; each object
    // notes where its points start and how many there are, and gets its span at the end,
    // when the buffer no longer moves. A first guess from the size that seldom has to grow:
    // mkgmap's maps take about three bytes per point, records included.
    auto buffer = std::make_shared<std::vector<GeoPoint>>();
    buffer->reserve(length / 2 + 16);
    struct Placed {
        std::vector<CMapObject>* out;
        size_t index, first, count;
    };
    std::vector<Placed> placed;
    placed.reserve(length / 12 + 4);
    auto polys = [&](const CRGNSection& s, uint8_t kind, std::vector<CMapObject>& out) {
        if (!s.present)
            return;
        for (uint32_t at = s.start; at < s.end;) {
            CMapObject& object = out.emplace_back();
            const size_t first = buffer->size();
            const uint32_t size = DecodePolyInto(kind, bytes + at, s.end - at, sub, object, *buffer);
            if (size == 0) {
                out.pop_back();
                break;
            }
            placed.push_back(Placed{&out, out.size() - 1, first, buffer->size() - first});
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
    if (placed.empty())
        return;
    // Cached objects stay for as long as their subdivision is in view: give back what the
    // first guess took too much.
    if (buffer->capacity() > buffer->size() + buffer->size() / 4)
        buffer->shrink_to_fit();
    std::shared_ptr<const std::vector<GeoPoint>> shared = std::move(buffer);
    for (const Placed& p : placed) {
        CMapObject& o = (*p.out)[p.index];
        o.points = std::span<const GeoPoint>(shared->data() + p.first, p.count);
        o.storage = shared;
    }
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
