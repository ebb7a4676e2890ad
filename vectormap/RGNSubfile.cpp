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

    // What a record's deltas look like, worked out once per record for Fast.
    struct Shape {
        Shape(unsigned xBits_, bool xSame_, bool xNegative_, unsigned yBits_, bool ySame_, bool yNegative_,
              bool extra_)
            : xBits(xBits_), yBits(yBits_), xSame(xSame_), ySame(ySame_), xNegative(xNegative_),
              yNegative(yNegative_), extra(extra_), skip(extra_ ? 1 : 0), yAt(skip + xBits_), bits(yAt + yBits_),
              xMask((uint64_t{1} << xBits_) - 1), yMask((uint64_t{1} << yBits_) - 1), xSign(xNegative_ ? -1 : 0),
              ySign(yNegative_ ? -1 : 0), xUp(64 - yAt), xDown(64 - xBits_), yUp(64 - bits), yDown(64 - yBits_),
              xEscape(-(int64_t{1} << (xBits_ - 1))), yEscape(-(int64_t{1} << (yBits_ - 1)))
        {
        }
        unsigned xBits, yBits;
        bool xSame, ySame, xNegative, yNegative, extra;
        unsigned skip, yAt, bits; // where the pair's deltas start and how many bits it takes
        // A magnitude: its bits, and -1 to negate it.
        uint64_t xMask, yMask;
        int64_t xSign, ySign;
        // Two's complement: the shifts that sign-extend it where it sits, and its lone top bit
        // (which escapes) sign-extended.
        unsigned xUp, xDown, yUp, yDown;
        int64_t xEscape, yEscape;
    };

    enum class Read { kPair, kEscape, kShort };
    // The common case of one pair: the optional bit and both deltas from a single 64-bit load
    // (at most 1 + 24 + 24 bits, within the 57 that a load at any bit offset holds), for the
    // record's kinds of delta. kShort when the stream cannot hold the pair whole (escapes would
    // only take more bits), kEscape when one of them escapes; both leave the position as it
    // was, for Slow.
    template <bool XSame, bool YSame>
    Read Fast(const Shape& p, int64_t& dx, int64_t& dy)
    {
        if (m_pos + p.bits > m_total)
            return Read::kShort;
        const uint64_t window = Load(m_pos);
        if constexpr (XSame) {
            const int64_t v = static_cast<int64_t>((window >> p.skip) & p.xMask);
            dx = (v ^ p.xSign) - p.xSign;
        } else {
            dx = static_cast<int64_t>(window << p.xUp) >> p.xDown;
            if (dx == p.xEscape)
                return Read::kEscape;
        }
        if constexpr (YSame) {
            const int64_t v = static_cast<int64_t>((window >> p.yAt) & p.yMask);
            dy = (v ^ p.ySign) - p.ySign;
        } else {
            dy = static_cast<int64_t>(window << p.yUp) >> p.yDown;
            if (dy == p.yEscape)
                return Read::kEscape;
        }
        m_pos += p.bits;
        return Read::kPair;
    }

    // A pair read bit group by bit group, escapes and all; false when the stream cannot hold it.
    // Out of line and without the shape, so that each loop around Fast works out and keeps in
    // registers only the part of the shape that it uses.
    [[gnu::noinline]] bool Slow(bool extra, unsigned xBits, bool xSame, bool xNegative, unsigned yBits, bool ySame,
                                bool yNegative, int64_t& dx, int64_t& dy)
    {
        if (extra)
            Bit();
        return Delta(xBits, xSame, xNegative, dx) && Delta(yBits, ySame, yNegative, dy);
    }

private:
    // The 64 bits from the byte holding bit pos, shifted so that bit pos comes first.
    uint64_t Load(uint64_t pos) const
    {
        const uint8_t* q = m_data + (pos >> 3);
        const uint64_t window = uint64_t{q[0]} | uint64_t{q[1]} << 8 | uint64_t{q[2]} << 16 | uint64_t{q[3]} << 24 |
                                uint64_t{q[4]} << 32 | uint64_t{q[5]} << 40 | uint64_t{q[6]} << 48 |
                                uint64_t{q[7]} << 56;
        return window >> (pos & 7);
    }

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

    // Each pair takes at least 4 bits, after at least 2 bits of signs.
    begin(type, labelOffset, 1 + size_t{2} * length);

    // centre + (x << s) wrapped to 32 bits, kept as it goes: the low 32 bits of a sum of
    // shifted deltas are the sum of their low 32 bits, so this is Offset() of the running sums.
    const unsigned s = sub.Shift();
    uint32_t lon = static_cast<uint32_t>(sub.centre.lon) + (static_cast<uint32_t>(img::S16(r + 4)) << s);
    uint32_t lat = static_cast<uint32_t>(sub.centre.lat) + (static_cast<uint32_t>(img::S16(r + 6)) << s);
    emit(GeoPoint(static_cast<int32_t>(lon), static_cast<int32_t>(lat)));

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
    auto points = [&]<bool XSame, bool YSame>() {
        const CDeltaStream::Shape shape(xBits, XSame, xNegative, yBits, YSame, yNegative, extraBit);
        while (bits.More()) {
            int64_t dx = 0, dy = 0;
            // A pair that the stream cannot hold whole is padding, not a point.
            const CDeltaStream::Read read = bits.Fast<XSame, YSame>(shape, dx, dy);
            if (read == CDeltaStream::Read::kShort)
                break;
            if (read == CDeltaStream::Read::kEscape && 
                !bits.Slow(extraBit, xBits, XSame, xNegative, yBits, YSame, yNegative, dx, dy))
                break;
            lon += static_cast<uint32_t>(static_cast<uint64_t>(dx)) << s;
            lat += static_cast<uint32_t>(static_cast<uint64_t>(dy)) << s;
            emit(GeoPoint(static_cast<int32_t>(lon), static_cast<int32_t>(lat)));
        }
    };
    // A loop for each kind of the two deltas, so that each keeps only what it needs at hand.
    if (xSame)
        ySame ? points.template operator()<true, true>() : points.template operator()<true, false>();
    else
        ySame ? points.template operator()<false, true>() : points.template operator()<false, false>();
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

// The points of the records decoded so far, written in place: room for the most points a
// record can hold is made before it is read, so that each point is a plain store.
struct CPointScratch {
    std::vector<GeoPoint> room; // its size is the room, of which used is taken
    size_t used = 0;

    GeoPoint* MakeRoom(size_t n)
    {
        if (room.size() - used < n)
            room.resize(std::max(room.size() * 2, used + n));
        return room.data() + used;
    }
};

// A record decoded into the object, its points appended to the scratch; the object's span is
// left for the caller to set once every point is in its final place.
uint32_t DecodePolyInto(uint8_t kind, const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                        CMapObject& object, CPointScratch& scratch)
{
    object.kind = kind;
    object.subdivision = &sub;
    object.base = sub.centre;
    object.bits = sub.bits;
    const size_t first = scratch.used;
    GeoPoint* out = nullptr;
    const uint32_t size = DecodePolyRecord(
        kind, r, available, sub,
        [&](uint8_t type, uint32_t labelOffset, size_t most) {
            object.type = type;
            object.labelOffset = labelOffset;
            out = scratch.MakeRoom(most);
        },
        [&](const GeoPoint& p) { *out++ = p; });
    if (!out)
        return size;
    scratch.used = static_cast<size_t>(out - scratch.room.data());
    // The box in a pass of its own over the points, which stay in registers there.
    if (scratch.used > first) {
        const GeoPoint* p = scratch.room.data() + first;
        const GeoPoint* end = scratch.room.data() + scratch.used;
        GeoRect box(p->lon, p->lat, p->lon, p->lat);
        for (++p; p != end; ++p) {
            box.minLon = std::min(box.minLon, p->lon);
            box.minLat = std::min(box.minLat, p->lat);
            box.maxLon = std::max(box.maxLon, p->lon);
            box.maxLat = std::max(box.maxLat, p->lat);
        }
        object.bbox = box;
    }
    return size;
}

} // namespace

uint32_t CRGNSubfile::DecodePoly(uint8_t kind, const uint8_t* r, uint32_t available, const CTRESubdivision& sub,
                                 CMapObject& object)
{
    CPointScratch scratch;
    const uint32_t size = DecodePolyInto(kind, r, available, sub, object, scratch);
    auto buffer = std::make_shared<const std::vector<GeoPoint>>(scratch.room.data(), scratch.room.data() + scratch.used);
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
        [&](uint8_t type, uint32_t labelOffset, size_t) {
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
    // Every point of the subdivision's lines and areas is decoded into a scratch buffer kept by
    // the thread, then copied once into a buffer of the exact size that the objects share. Each
    // object notes where its points start, and gets its span at the end.
    thread_local CPointScratch scratch;
    thread_local std::vector<size_t> firsts;
    scratch.used = 0;
    firsts.clear();
    auto polys = [&](const CRGNSection& s, uint8_t kind, std::vector<CMapObject>& out) {
        if (!s.present)
            return;
        for (uint32_t at = s.start; at < s.end;) {
            CMapObject& object = out.emplace_back();
            const size_t first = scratch.used;
            const uint32_t size = DecodePolyInto(kind, bytes + at, s.end - at, sub, object, scratch);
            if (size == 0) {
                out.pop_back();
                break;
            }
            firsts.push_back(first);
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
    const size_t polygonsFrom = polygons.size();
    polys(sections[kSectionPolygons], CMapObject::kPolygon, polygons);
    const size_t polygonsTo = polygons.size();
    const size_t polylinesFrom = polylines.size();
    polys(sections[kSectionPolylines], CMapObject::kPolyline, polylines);
    const size_t polylinesTo = polylines.size();
    pointSection(sections[kSectionIndexedPoints]);
    pointSection(sections[kSectionPoints]);
    if (!firsts.empty()) {
        firsts.push_back(scratch.used);
        // Copied as bytes: a loop of element copies costs more than the rest of this step.
        auto exact = std::make_shared<std::vector<GeoPoint>>(scratch.used);
        std::memcpy(exact->data(), scratch.room.data(), scratch.used * sizeof(GeoPoint));
        std::shared_ptr<const std::vector<GeoPoint>> shared = std::move(exact);
        size_t i = 0;
        auto place = [&](std::vector<CMapObject>& out, size_t from, size_t to) {
            for (size_t k = from; k < to; ++k, ++i) {
                CMapObject& o = out[k];
                o.points = std::span<const GeoPoint>(shared->data() + firsts[i], firsts[i + 1] - firsts[i]);
                o.storage = shared;
            }
        };
        place(polygons, polygonsFrom, polygonsTo);
        place(polylines, polylinesFrom, polylinesTo);
    }
    // A huge subdivision of a damaged file leaves no lasting scratch behind it.
    constexpr size_t kKeep = size_t{1} << 20;
    if (scratch.room.size() > kKeep)
        std::vector<GeoPoint>().swap(scratch.room);
    if (firsts.capacity() > kKeep / 8)
        std::vector<size_t>().swap(firsts);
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
