// The bit reader and the decoding of object records, on hand-made bit streams.
#include "vectormap/BitReader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/vectormap/BitWriter.h"
#include "tests/vectormap/RecordingPainter.h"
#include "vectormap/RGNSections.h"
#include "vectormap/RGNSubfile.h"
#include "vectormap/TRESubfile.h"

using namespace imgtest;

// These tests feed hand-packed bytes to the bit reader and the object record decoder and compare
// the results with values worked out by hand. The first group reads single bits, deltas and
// most-significant-first codes straight from CBitReader. The second builds whole records with
// PolyRecord and BitWriter, decodes them against a subdivision made by Sub, and checks points
// through At, which turns record steps into map coordinates. The last test replaces hand-worked
// values with PointsByBitReader, a slow second decoder built on CBitReader, so it relies on the
// reader behaving as the first group demands.
TEST(BitReader, BitsLeastSignificantFirstThenZero)
{
    const uint8_t data[] = {0b10110001};
    CBitReader r(data, 1);
    const unsigned expected[] = {1, 0, 0, 0, 1, 1, 0, 1};
    for (unsigned b : expected)
        EXPECT_EQ(r.ReadBit(), b);
    // Using up exactly the last bit is not an overrun. The flag rises only with the ninth read,
    // which gives 0 and leaves the byte position at 1, the size of the data.
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(r.ReadBit(), 0u);
    EXPECT_TRUE(r.Overrun());
    EXPECT_EQ(r.GetBytePos(), 1u);
}

TEST(BitReader, DeltasWithEscapesAndFixedSign)
{
    // The fields same and negative are the fixed-sign arguments of ReadDelta. When same is false,
    // the top bit of each n-bit group is its sign, and the group with only that bit set is an
    // escape. An escape adds 2^(n-1) - 1 to the magnitude, and the last group decides the sign of
    // the sum: two escapes of 3 bits and then 1 give 3 + 3 + 1 = 7.
    struct Case {
        std::vector<std::pair<uint32_t, unsigned>> bits;
        unsigned n;
        bool same, negative;
        int64_t expected;
    };
    const Case cases[] = {
        {{{0b011, 3}}, 3, false, false, 3},
        {{{0b111, 3}}, 3, false, false, -1},
        {{{0b101, 3}}, 3, false, false, -3},
        {{{0b100, 3}, {0b011, 3}}, 3, false, false, 6},   // escape, then 3: 3 + 4 - 1
        {{{0b100, 3}, {0b111, 3}}, 3, false, false, -4},  // escape, then -1: -1 - 4 + 1
        {{{0b100, 3}, {0b100, 3}, {0b001, 3}}, 3, false, false, 7},
        {{{0b100, 3}, {0b000, 3}}, 3, false, false, 3},   // escape, then 0
        {{{0b101, 3}}, 3, true, false, 5},                 // fixed sign: plain magnitude
        {{{0b101, 3}}, 3, true, true, -5},
        {{{0x7FFFFF, 24}}, 24, false, false, 0x7FFFFF},
        {{{0x800001, 24}}, 24, false, false, 1 - 0x800000},
    };
    for (const Case& c : cases) {
        BitWriter w;
        for (auto [v, n] : c.bits)
            w.Put(v, n);
        const auto bytes = w.Bytes();
        CBitReader r(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(r.ReadDelta(c.n, c.same, c.negative), c.expected) << c.expected;
        // The groups fit the packed bytes, so even a chain of escapes must stop at its last group
        // without reaching for bits after it.
        EXPECT_FALSE(r.Overrun());
    }
}

TEST(BitReader, LongRunOfEscapesIsReadInALoop)
{
    // A crafted stream of a million escapes must not exhaust the stack.
    BitWriter w;
    const int escapes = 1000000;
    for (int i = 0; i < escapes; ++i)
        w.Put(0b10, 2);
    w.Put(0b01, 2);
    const auto bytes = w.Bytes();
    CBitReader r(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // With 2-bit groups an escape is worth 2^1 - 1 = 1, so the million of them adds one million to
    // the final group's 1.
    EXPECT_EQ(r.ReadDelta(2, false, false), 1 + escapes);
}

TEST(BitReader, DeltaCutByTheEndIsZeroAndMarked)
{
    const uint8_t data[] = {0xFF};
    CBitReader r(data, 1);
    // The first five of the eight set bits are 11111, which is -1. That leaves three bits, too few
    // for a second group, so the next read gives 0 instead of a value made from part of a group,
    // and callers must ask Overrun to tell it from a real zero.
    EXPECT_EQ(r.ReadDelta(5, false, false), -1);
    EXPECT_EQ(r.ReadDelta(5, false, false), 0);
    EXPECT_TRUE(r.Overrun());
    CBitReader bad(data, 1);
    // Widths of 0 and 40 are refused with 0 even though the data is still unread.
    EXPECT_EQ(bad.ReadDelta(0, false, false), 0);
    EXPECT_EQ(bad.ReadDelta(40, false, false), 0);
}

TEST(BitReader, BitsMostSignificantFirstAndTheEnd)
{
    const uint8_t data[] = {0b10110001, 0b01000000};
    CBitReader r(data, 2);
    EXPECT_EQ(r.ReadBits(0), 0u);
    EXPECT_EQ(r.ReadBits(3), 0b101u);
    // This read crosses the byte border: the five bits 10001 left in the first byte come first,
    // then the top bit 0 of the second, giving 100010.
    EXPECT_EQ(r.ReadBits(6), 0b100010u);
    EXPECT_EQ(r.ReadBits(6), 0b100000u);
    // Fifteen of the sixteen bits are used by now. ReadBits returns 0xFFFF as its end mark as soon
    // as a read would use up the last bit, so the final bit of the data can't be fetched this way.
    // ReadBit differs, as it hands out the last bit normally.
    EXPECT_EQ(r.ReadBits(1), 0xFFFFu); // ends exactly on the last byte
    EXPECT_EQ(r.ReadBits(1), 0xFFFFu); // nothing left
    CBitReader whole(data, 1);
    EXPECT_EQ(whole.ReadBits(8), 0xFFFFu);
}

namespace {

// Makes a subdivision with a fixed centre at a chosen level. The level sets the scale: one step in
// a record is 2^(30 - bits) coordinate units, so 64 at 24 bits, 1024 at 20 and 4096 at 18.
CTRESubdivision Sub(uint8_t bits = 24)
{
    CTRESubdivision s;
    s.bits = bits;
    s.centre = GeoPoint(1000000, 2000000);
    return s;
}

// A polyline or polygon record: the fixed part, then the bit stream.
std::vector<uint8_t> PolyRecord(uint8_t type0, uint32_t label, int16_t dx, int16_t dy, uint8_t info,
                                const std::vector<uint8_t>& stream, bool longLength = false)
{
    // The top bit of the type byte announces a two-byte length. The label follows in three bytes,
    // then the signed start offsets in two bytes each, low byte first throughout.
    std::vector<uint8_t> r = {static_cast<uint8_t>(type0 | (longLength ? 0x80 : 0)),
                              static_cast<uint8_t>(label), static_cast<uint8_t>(label >> 8),
                              static_cast<uint8_t>(label >> 16),
                              static_cast<uint8_t>(dx), static_cast<uint8_t>(dx >> 8),
                              static_cast<uint8_t>(dy), static_cast<uint8_t>(dy >> 8)};
    if (longLength) {
        r.push_back(static_cast<uint8_t>(stream.size()));
        r.push_back(static_cast<uint8_t>(stream.size() >> 8));
    } else {
        // The length counts the stream alone, without the info byte after it. One byte holds at
        // most 255, so a longer stream must be built with longLength set.
        r.push_back(static_cast<uint8_t>(stream.size()));
    }
    r.push_back(info);
    r.insert(r.end(), stream.begin(), stream.end());
    return r;
}

// Gives the coordinate that lies x and y record steps from the centre. The product is taken in 64
// bits and then cut to its low 32, so a far point wraps around just as the decoder's does.
GeoPoint At(const CTRESubdivision& s, int64_t x, int64_t y)
{
    return GeoPoint(static_cast<int32_t>(s.centre.lon + x * (1 << (30 - s.bits))),
                    static_cast<int32_t>(s.centre.lat + y * (1 << (30 - s.bits))));
}

} // namespace

TEST(RecordDecoding, PointRecordSizesAndTypes)
{
    const CTRESubdivision s = Sub();
    struct Case {
        std::vector<uint8_t> record;
        uint32_t size;
        uint16_t type;
        uint32_t label;
    };
    // A set top bit in the type byte and a set bit 23 in the label each add one byte after the
    // eight fixed ones. The first added byte becomes the low half of the type, so the last case
    // gives 0x2A06 and not 0x2A07. Bit 23 is dropped from the label, while bit 22 stays in it, as
    // 0x400005 shows.
    const Case cases[] = {
        {{0x2A, 0x05, 0x00, 0x00, 0x10, 0x00, 0xF0, 0xFF}, 8, 0x2A00, 5},
        {{0xAA, 0x05, 0x00, 0x00, 0x10, 0x00, 0xF0, 0xFF, 0x03}, 9, 0x2A03, 5},
        {{0x2A, 0x05, 0x00, 0xC0, 0x10, 0x00, 0xF0, 0xFF, 0x04}, 9, 0x2A04, 0x400005},
        {{0xAA, 0x05, 0x00, 0x80, 0x10, 0x00, 0xF0, 0xFF, 0x06, 0x07}, 10, 0x2A06, 5},
    };
    for (const Case& c : cases) {
        CMapPoint p;
        EXPECT_EQ(CRGNSubfile::DecodePoint(c.record.data(), static_cast<uint32_t>(c.record.size()), s, p), c.size);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.label, c.label);
        // The offsets are signed: F0 FF is -16, which at 24 bits moves the latitude by -16 * 64 =
        // -1024.
        EXPECT_EQ(p.point, At(s, 16, -16));
        // One byte short: the record does not fit.
        CMapPoint q;
        EXPECT_EQ(CRGNSubfile::DecodePoint(c.record.data(), c.size - 1, s, q), 0u);
    }
}

TEST(RecordDecoding, PolylineDeltasNibblesAndSigns)
{
    const CTRESubdivision s = Sub(20);
    {
        // Two's complement deltas of 0 + 2 + 1 = 3 bits each: (+1, -2), (+3, +1).
        BitWriter w;
        // These two bits say that neither x nor y has a fixed sign, so the deltas carry their own.
        w.Put(0, 1); w.Put(0, 1);
        w.Put(1, 3); w.Put(0b110, 3);
        w.Put(3, 3); w.Put(1, 3);
        const auto rec = PolyRecord(0x46, 0, 10, 20, 0x00, w.Bytes());
        CMapObject o;
        EXPECT_EQ(CRGNSubfile::DecodePoly(CMapObject::kPolyline, rec.data(), static_cast<uint32_t>(rec.size()), s, o),
                  rec.size());
        EXPECT_EQ(o.type, 0x06); // the direction bit is not part of the type
        // The stream is 14 bits long and padded to 16. The two spare bits can't hold another 6-bit
        // pair, so they add no fourth point.
        ASSERT_EQ(o.points.size(), 3u);
        EXPECT_EQ(o.points[0], At(s, 10, 20));
        EXPECT_EQ(o.points[1], At(s, 11, 18));
        EXPECT_EQ(o.points[2], At(s, 14, 19));
        // The highest latitude, 20, belongs to the start point, so the box has to include that
        // point and not just those reached by deltas.
        EXPECT_EQ(o.bbox, GeoRect(At(s, 10, 18).lon, At(s, 10, 18).lat, At(s, 14, 20).lon, At(s, 14, 20).lat));
    }
    {
        // Fixed signs, x negative and y positive: one bit less per delta; nibble 10 gives base 11
        // (11 + 2 bits for x), nibble 15 base 21 (23 bits for y).
        BitWriter w;
        w.Put(1, 1); w.Put(1, 1);
        w.Put(1, 1); w.Put(0, 1);
        w.Put(1000, 13); w.Put(3000000, 23);
        const auto rec = PolyRecord(0x7F, 0, 0, 0, 0xFA, w.Bytes());
        CMapObject o;
        CRGNSubfile::DecodePoly(CMapObject::kPolygon, rec.data(), static_cast<uint32_t>(rec.size()), s, o);
        // In a polygon the bit 0x40 belongs to the type, so 0x7F is kept whole, while the polyline
        // above lost it.
        EXPECT_EQ(o.type, 0x7F);
        ASSERT_EQ(o.points.size(), 2u);
        // At 20 bits the y step is 3000000 * 1024 = 3072000000, which no longer fits a signed
        // 32-bit value. Added to the centre's 2000000 it comes out as -1220967296.
        EXPECT_EQ(o.points[1], At(s, -1000, 3000000 - 0)); // wraps, defined
    }
    {
        // The extra bit before each pair is skipped; a pair the stream cannot hold adds no point.
        BitWriter w;
        w.Put(0, 1); w.Put(0, 1);
        // The extra bit is set here so that a decoder that took it for part of the x delta would
        // get a wrong point.
        w.Put(1, 1); w.Put(2, 4); w.Put(3, 4);
        w.Put(0, 1); w.Put(1, 4);
        const auto stream = w.Bytes(); // 2 bytes: 5 bits are left for a pair of 1 + 4 + 4
        ASSERT_EQ(stream.size(), 2u);
        const auto rec = PolyRecord(0x01, 0x400000, 0, 0, 0x11, stream);
        CMapObject o;
        CRGNSubfile::DecodePoly(CMapObject::kPolyline, rec.data(), static_cast<uint32_t>(rec.size()), s, o);
        ASSERT_EQ(o.points.size(), 2u);
        EXPECT_EQ(o.points[1], At(s, 2, 3));
        // Bit 22 of the label field only announces the extra bits and must not show up in the
        // offset.
        EXPECT_EQ(o.labelOffset, 0u);
    }
    {
        // Two-byte length field and a record that does not fit.
        BitWriter w;
        w.Put(0, 2);
        // The padding matters because pairs are 6 bits wide: six or seven spare zero bits would
        // read as one more pair of zero deltas and add a point.
        for (int i = 0; i < 101; ++i) { w.Put(1, 3); w.Put(1, 3); } // 608 bits: no padding
        // The stream is only 76 bytes, so the long form is chosen by the flag and not by need. The
        // decoder has to follow the flag too, or it would take the second length byte for the info
        // byte.
        const auto rec = PolyRecord(0x02, 7, 0, 0, 0x00, w.Bytes(), true);
        CMapObject o;
        EXPECT_EQ(CRGNSubfile::DecodePoly(CMapObject::kPolyline, rec.data(), static_cast<uint32_t>(rec.size()), s, o),
                  rec.size());
        EXPECT_EQ(o.points.size(), 102u);
        EXPECT_EQ(o.points.back(), At(s, 101, 101));
        EXPECT_EQ(o.labelOffset, 7u);
        EXPECT_EQ(CRGNSubfile::DecodePoly(CMapObject::kPolyline, rec.data(), static_cast<uint32_t>(rec.size() - 1), s, o),
                  0u);
        // Nine bytes end inside the two-byte length, so the record must be turned down before its
        // length can be used.
        EXPECT_EQ(CRGNSubfile::DecodePoly(CMapObject::kPolyline, rec.data(), 9, s, o), 0u);
    }
}

TEST(RecordDecoding, NetLabelWithoutNetIsNoLabel)
{
    const CTRESubdivision s = Sub();
    BitWriter w;
    w.Put(0, 2);
    const auto rec = PolyRecord(0x01, 0x800010, 0, 0, 0, w.Bytes());
    CMapObject o;
    CRGNSubfile::DecodePoly(CMapObject::kPolyline, rec.data(), static_cast<uint32_t>(rec.size()), s, o);
    // Bit 23 marks the label field as a reference into the NET data. DecodePoly is given no such
    // data here, so it must report no label rather than take the remaining 0x10 for an offset.
    EXPECT_EQ(o.labelOffset, 0u);
}

TEST(RecordDecoding, ExtremeShiftsAndDeltasDoNotOverflow)
{
    // A level of 0 bits shifts by 30; deltas of 24 bits add up over many points.
    CTRESubdivision s = Sub(0);
    // The centre sits at the edges of the 32-bit range, so even a small step outwards has to wrap.
    s.centre = GeoPoint(0x7FFFFFFF, -0x7FFFFFFF);
    BitWriter w;
    // Both signs are fixed, x positive and y negative, which makes each delta 21 + 2 = 23 bits at
    // nibble 15. The sums therefore move one way without cancelling out.
    w.Put(1, 1); w.Put(0, 1); w.Put(1, 1); w.Put(1, 1);
    for (int i = 0; i < 50; ++i) { w.Put(0x7FFFFF, 23); w.Put(0x7FFFFF, 23); }
    // Four sign bits and 50 pairs of 46 bits make 288 bytes, more than a one-byte length can
    // express.
    const auto rec = PolyRecord(0x01, 0, 0x7FFF, -0x8000, 0xFF, w.Bytes(), true);
    CMapObject o;
    EXPECT_GT(CRGNSubfile::DecodePoly(CMapObject::kPolyline, rec.data(), static_cast<uint32_t>(rec.size()), s, o), 0u);
    EXPECT_EQ(o.points.size(), 51u);
    // One delta made of thousands of escapes: far beyond 64 bits once shifted, wrapped.
    BitWriter e;
    e.Put(0, 2);
    for (int i = 0; i < 3000; ++i)
        e.Put(0x800000, 24);
    e.Put(1, 24);
    e.Put(0, 24);
    const auto far = PolyRecord(0x01, 0, 0, 0, 0xFF, e.Bytes(), true);
    EXPECT_GT(CRGNSubfile::DecodePoly(CMapObject::kPolyline, far.data(), static_cast<uint32_t>(far.size()), s, o), 0u);
    // The object still held 51 points from the record before, so a count of 2 also shows that
    // decoding replaces the old points instead of adding to them.
    ASSERT_EQ(o.points.size(), 2u);
    // Only the low 32 bits of the shifted delta count. 3000 * 0x7FFFFF is a multiple of 8, so
    // after adding 1 and shifting by 30 they are 0x40000000, and the longitude wraps to
    // -0x40000001.
    const uint64_t dx = (3000ull * 0x7FFFFF + 1) << 30;
    EXPECT_EQ(o.points[1].lon, static_cast<int32_t>(static_cast<uint32_t>(0x7FFFFFFFull + dx)));
    // The largest and smallest 16-bit offsets, shifted by 30, go far beyond 32 bits, yet the point
    // must still be accepted at its full size.
    const uint8_t point[] = {0x01, 0, 0, 0, 0xFF, 0x7F, 0x00, 0x80};
    CMapPoint p;
    EXPECT_EQ(CRGNSubfile::DecodePoint(point, 8, s, p), 8u);
}

TEST(RecordDecoding, DirectPaintingSkipsTheCoverageArea)
{
    CTRESubdivision s = Sub();
    BitWriter w;
    w.Put(0, 2); w.Put(1, 3); w.Put(1, 3);
    const auto hidden = PolyRecord(0x4A, 0, 0, 0, 0, w.Bytes());
    const auto lake = PolyRecord(0x3C, 0, 0, 0, 0, w.Bytes());
    RecordingPainter painter;
    // A skipped record still returns its size, because a caller going through a section needs it
    // to find the next record.
    EXPECT_EQ(CRGNSubfile::PaintPoly(CMapObject::kPolygon, hidden.data(), static_cast<uint32_t>(hidden.size()), s, painter),
              hidden.size());
    EXPECT_TRUE(painter.objects.empty());
    CRGNSubfile::PaintPoly(CMapObject::kPolygon, lake.data(), static_cast<uint32_t>(lake.size()), s, painter);
    ASSERT_EQ(painter.objects.size(), 1u);
    EXPECT_EQ(painter.objects[0].what, 'A');
    EXPECT_EQ(painter.objects[0].points.size(), 2u);
    EXPECT_FALSE(painter.objects[0].hasLabel);
    EXPECT_EQ(painter.unbalanced, 0);
    // The cached form is not painted either, nor an object outside the view.
    CMapObject o;
    CRGNSubfile::DecodePoly(CMapObject::kPolygon, hidden.data(), static_cast<uint32_t>(hidden.size()), s, o);
    o.Paint(painter);
    CRGNSubfile::DecodePoly(CMapObject::kPolygon, lake.data(), static_cast<uint32_t>(lake.size()), s, o);
    painter.visible = false;
    o.Paint(painter);
    // One count covers both cached objects: the hidden type and the lake that the painter called
    // invisible would each have raised it to 2.
    EXPECT_EQ(painter.objects.size(), 1u);
}

TEST(RecordDecoding, SectionsOfASubdivision)
{
    // Points and polygons (0x90): one offset; points from 2 to it, polygons to the end.
    const uint8_t two[] = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A table holds one offset fewer than there are kinds, two bytes each, since the first kind
    // starts right after the table. Here that is a single offset of 10 in 14 bytes, giving points
    // 2 to 10 and polygons 10 to 14.
    auto s = SplitSections(0x90, two, sizeof two);
    EXPECT_TRUE(s[kSectionPoints].present);
    EXPECT_EQ(s[kSectionPoints].start, 2u);
    EXPECT_EQ(s[kSectionPoints].end, 10u);
    EXPECT_FALSE(s[kSectionIndexedPoints].present);
    EXPECT_FALSE(s[kSectionPolylines].present);
    EXPECT_EQ(s[kSectionPolygons].start, 10u);
    EXPECT_EQ(s[kSectionPolygons].end, 14u);
    // All four kinds: three offsets, one of them pointing past the bytes.
    const uint8_t four[] = {8, 0, 200, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    // The table takes 6 bytes and holds 8, 200 and 10. Each section ends where the next one
    // starts, so the bad 200 spoils the two that share it, while points 6 to 8 and polygons 10 to
    // 12 survive.
    s = SplitSections(0xF0, four, sizeof four);
    EXPECT_TRUE(s[kSectionPoints].present);
    EXPECT_FALSE(s[kSectionIndexedPoints].present); // ends past the bytes
    EXPECT_FALSE(s[kSectionPolylines].present);     // starts past them
    EXPECT_TRUE(s[kSectionPolygons].present);
    // A table longer than the bytes.
    s = SplitSections(0xF0, four, 3);
    EXPECT_FALSE(s[kSectionPolylines].present);
    EXPECT_FALSE(s[kSectionPolygons].present);
    EXPECT_FALSE(SplitSections(0x00, four, 0)[kSectionPoints].present);
}

TEST(RecordDecoding, IndexedPointsComeBeforePointsAndPassesKeepToTheirKind)
{
    CTRESubdivision s = Sub();
    s.kinds = 0x10 | 0x20 | 0x40;
    BitWriter w;
    w.Put(0, 2); w.Put(1, 3); w.Put(1, 3);
    const auto line = PolyRecord(0x01, 0, 0, 0, 0, w.Bytes());
    const std::vector<uint8_t> point = {0x2A, 0, 0, 0, 1, 0, 1, 0};
    const std::vector<uint8_t> indexed = {0x0B, 0, 0, 0, 2, 0, 2, 0};
    // Three kinds need two offsets, so the data starts at byte 4. The points then begin at 4, the
    // indexed points at 12 and the line at 20, and the high bytes of both offsets stay zero.
    std::vector<uint8_t> bytes = {0, 0, 0, 0};
    bytes[0] = static_cast<uint8_t>(4 + point.size());
    bytes[2] = static_cast<uint8_t>(4 + point.size() + indexed.size());
    bytes.insert(bytes.end(), point.begin(), point.end());
    bytes.insert(bytes.end(), indexed.begin(), indexed.end());
    bytes.insert(bytes.end(), line.begin(), line.end());
    std::vector<CMapObject> lines, areas;
    std::vector<CMapPoint> points;
    CRGNSubfile::DecodeSubdivision(s, bytes.data(), static_cast<uint32_t>(bytes.size()), lines, areas, points);
    ASSERT_EQ(points.size(), 2u);
    // The indexed point is stored second but must come out first.
    EXPECT_EQ(points[0].type, 0x0B00);
    EXPECT_EQ(points[1].type, 0x2A00);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(areas.empty());
    for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}}) {
        RecordingPainter p;
        CRGNSubfile::PaintSubdivision(s, bytes.data(), static_cast<uint32_t>(bytes.size()), kind, p);
        // The pass for kind 16 paints indexed points as well, although they have their own flag
        // 0x20, hence two objects. The polygon pass finds nothing, as the subdivision has no
        // polygons.
        EXPECT_EQ(p.objects.size(), kind == 128 ? 0u : kind == 64 ? 1u : 2u);
        for (const auto& o : p.objects)
            EXPECT_EQ(o.what, kind == 64 ? 'L' : 'P');
    }
}

namespace {

// The points of a record as the general bit reader reads them, group by group: the reference
// for the decoder's own reading of whole pairs at a time.
std::vector<GeoPoint> PointsByBitReader(const std::vector<uint8_t>& rec, const CTRESubdivision& s)
{
    // The fixed positions used here hold only for the one-byte length form, so records built with
    // longLength must not be passed in.
    const bool extra = (rec[3] & 0x40) != 0;
    const uint32_t length = rec[8];
    const uint8_t info = rec[9];
    const unsigned shift = 30 - s.bits;
    // Shifting and adding are done on unsigned values so that a point beyond the range wraps in a
    // defined way.
    auto at = [&](int64_t x, int64_t y) {
        return GeoPoint(static_cast<int32_t>(static_cast<uint32_t>(s.centre.lon) + (static_cast<uint64_t>(x) << shift)),
                        static_cast<int32_t>(static_cast<uint32_t>(s.centre.lat) + (static_cast<uint64_t>(y) << shift)));
    };
    int64_t x = static_cast<int16_t>(rec[4] | rec[5] << 8);
    int64_t y = static_cast<int16_t>(rec[6] | rec[7] << 8);
    std::vector<GeoPoint> points = {at(x, y)};
    // Without a stream there are no sign bits to read either, and the start point is all the
    // record has.
    if (length == 0)
        return points;
    CBitReader b(rec.data() + 10, length);
    const bool xSame = b.ReadBit();
    // The second sign bit is present only when the first is set. The short-circuit keeps an absent
    // bit from being read, which would shift everything after it.
    const bool xNegative = xSame && b.ReadBit();
    const bool ySame = b.ReadBit();
    const bool yNegative = ySame && b.ReadBit();
    // Nibbles up to 9 stand for themselves and larger ones grow by two: 10 gives 11 and 15 gives
    // 21, so the widest delta with its own sign is 21 + 2 + 1 = 24 bits.
    auto base = [](unsigned nibble) { return nibble <= 9 ? nibble : 2 * nibble - 9; };
    const unsigned xBits = base(info & 0x0F) + 2 + (xSame ? 0 : 1);
    const unsigned yBits = base(info >> 4) + 2 + (ySame ? 0 : 1);
    while (b.GetBitsConsumed() < uint64_t{length} * 8) {
        if (extra)
            b.ReadBit();
        const int64_t dx = b.ReadDelta(xBits, xSame, xNegative);
        const int64_t dy = b.ReadDelta(yBits, ySame, yNegative);
        // The loop starts a pair whenever a single bit is left, so the last one may run out
        // midway. Its deltas must be dropped before they reach x and y.
        if (b.Overrun())
            break;
        x += dx;
        y += dy;
        points.push_back(at(x, y));
    }
    return points;
}

} // namespace

// Random records of every kind of delta, narrow ones full of escapes and wide ones, with and
// without the extra bit, each alone and all of them in one subdivision: the points, box and
// label agree with the general bit reader's, record by record.
TEST(RecordDecoding, RandomRecordsAgreeWithTheBitReader)
{
    // The fixed seed makes each run draw the same sequence, so the round number printed on failure
    // is enough to find the record again.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    CTRESubdivision s = Sub(18);
    s.kinds = 0x40 | 0x80;
    std::vector<std::vector<uint8_t>> lines, areas;
    for (int i = 0; i < 600; ++i) {
        // Lengths run from 0 to 39 bytes, which includes the empty stream and always fits the
        // one-byte length that PointsByBitReader expects.
        std::vector<uint8_t> stream(next() % 40);
        for (uint8_t& b : stream)
            b = static_cast<uint8_t>(next());
        // Flags in the first bits: pick every combination of signs evenly.
        if (!stream.empty())
            stream[0] = static_cast<uint8_t>((stream[0] & 0xF0) | (i % 16));
        // Narrow deltas (nibbles 0 to 2) escape often; wide ones take up to 24 bits.
        const unsigned xNibble = i % 3 == 0 ? next() % 16 : next() % 3;
        // Wide x comes every third round and wide y every fifth, so wide and narrow deltas also
        // meet in one record, and both can be wide when i is a multiple of 15.
        const unsigned yNibble = i % 5 == 0 ? next() % 16 : next() % 3;
        // Odd rounds get bit 22, and they are also the polygons; the polylines of the even rounds
        // have no extra bits.
        const uint32_t label = (next() % 1000) | (i % 2 ? 0x400000 : 0);
        // Types stay below 0x40, which keeps the direction bit and the long-length bit clear. The
        // arguments may draw from next in any order, which is harmless because the expected points
        // are read back from the finished record.
        const auto rec = PolyRecord(static_cast<uint8_t>(next() % 0x40), label, static_cast<int16_t>(next()),
                                    static_cast<int16_t>(next()), static_cast<uint8_t>(xNibble | yNibble << 4),
                                    stream);
        const auto expected = PointsByBitReader(rec, s);
        const uint8_t kind = i % 2 ? CMapObject::kPolygon : CMapObject::kPolyline;
        CMapObject o;
        ASSERT_EQ(CRGNSubfile::DecodePoly(kind, rec.data(), static_cast<uint32_t>(rec.size()), s, o), rec.size()) << i;
        ASSERT_EQ(std::vector<GeoPoint>(o.points.begin(), o.points.end()), expected) << i;
        GeoRect box(expected[0].lon, expected[0].lat, expected[0].lon, expected[0].lat);
        for (const GeoPoint& p : expected) {
            box.minLon = std::min(box.minLon, p.lon);
            box.minLat = std::min(box.minLat, p.lat);
            box.maxLon = std::max(box.maxLon, p.lon);
            box.maxLat = std::max(box.maxLat, p.lat);
        }
        EXPECT_EQ(o.bbox, box) << i;
        EXPECT_EQ(o.labelOffset, label & 0x3FFFFF) << i;
        (kind == CMapObject::kPolygon ? areas : lines).push_back(rec);
    }
    // One subdivision: the offset of the polygons, the polylines, then the polygons.
    std::vector<uint8_t> bytes(2);
    for (const auto& r : lines)
        bytes.insert(bytes.end(), r.begin(), r.end());
    // The offset can be filled in only now, when the polylines are in and the polygons are not. At
    // most 300 records of 49 bytes come before it, so it fits 16 bits.
    bytes[0] = static_cast<uint8_t>(bytes.size());
    bytes[1] = static_cast<uint8_t>(bytes.size() >> 8);
    for (const auto& r : areas)
        bytes.insert(bytes.end(), r.begin(), r.end());
    std::vector<CMapObject> polylines, polygons;
    std::vector<CMapPoint> points;
    CRGNSubfile::DecodeSubdivision(s, bytes.data(), static_cast<uint32_t>(bytes.size()), polylines, polygons, points);
    // A record whose size was misjudged would throw off all that follow it in its section, so the
    // counts are settled before the lists are compared by index.
    ASSERT_EQ(polylines.size(), lines.size());
    ASSERT_EQ(polygons.size(), areas.size());
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(std::vector<GeoPoint>(polylines[i].points.begin(), polylines[i].points.end()),
                  PointsByBitReader(lines[i], s))
            << i;
    for (size_t i = 0; i < areas.size(); ++i)
        ASSERT_EQ(std::vector<GeoPoint>(polygons[i].points.begin(), polygons[i].points.end()),
                  PointsByBitReader(areas[i], s))
            << i;
}
