// CTRESubfile: the TRE part of a map: its area, its levels and the tree of subdivisions in which
// the map objects are grouped, one layer per level. Levels and subdivisions are read on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/GeoPoint.h"
#include "vectormap/MapObject.h"

class CIMGSubfile;
class CRGNSubfile;
class CLBLSubfile;
class CNETSubfile;
class CTRESubfile;
class IStatusPainter;
class IPainter;

struct CTRELevel {
    uint8_t zoom = 0;
    uint8_t bits = 0;
    uint16_t subdivisions = 0;
    bool lastLevel = false;
    bool empty = true; // until a subdivision of this level holds an object
};

class CTRESubdivision {
public:
    static constexpr uint32_t kRecordSize = 16;
    static constexpr uint32_t kLastLevelRecordSize = 14;

    // Decodes one record; the level's bits must be set first.
    void Read(const uint8_t* record, bool lastLevel);

    uint32_t rgnOffset = 0;
    uint32_t rgnLength = 0;
    uint8_t kinds = 0; // 0x10 points, 0x20 indexed points, 0x40 polylines, 0x80 polygons
    GeoPoint centre;
    GeoRect bounds;
    bool terminating = false;
    uint16_t nextLevel = 0; // 1-based first subdivision of the next level; 0 for none
    // 0-based end of the run of children: where the next parent's children begin, or the end
    // of the next level. Ends the run when a damaged file lacks the terminating flags.
    uint32_t childEnd = 0;
    uint8_t bits = 0;
    const CTRELevel* level = nullptr;
    CTRESubfile* tre = nullptr;
    int levelNumber = 0;

    // Shift that turns this level's deltas into GeoPoint units.
    unsigned Shift() const { return bits < 30 ? 30u - bits : 0u; }

    // Drawing (IMGDraw.cpp). Draw skips the subdivision when it is not visible, paints its
    // objects at the wanted level and descends to its children above it.
    void Draw(IPainter& painter, unsigned levelBits, uint8_t kind, bool direct);
    void DrawObjects(IPainter& painter, uint8_t kind, bool direct);
    // Drops the bytes and decoded objects when the subdivision lies wholly outside the rectangle.
    void ReleaseObjectsOutside(const GeoRect& rect);

    // Bounds that hold everything a walk to the level of levelBits paints from here: the
    // stored bounds, which some map compilers make too short, grown by the objects as decoded
    // (at that level) or by the held bounds of the children (above it). Computed once for the
    // last level asked for, and kept with the subdivision.
    const GeoRect& HeldBounds(unsigned levelBits);
    // The stored bounds grown by the extent of the subdivision's own objects as decoded;
    // decoded for it alone when drawing has not done so, and computed once.
    const GeoRect& ObjectExtent();
    // Whether a walk to that level may paint something from here that the painter sees.
    // Searches prune by the held bounds, so that bounds short of the objects never change an
    // answer; the screen keeps to the stored bounds, which costs no decoding off the view.
    bool MayShow(IPainter& painter, unsigned levelBits);

    // The drawing pass that last walked over this subdivision (CTRESubfile::DrawLevel).
    uint32_t visitedPass = 0;
    // Drawing state: the subdivision's RGN bytes, read on first draw, and the objects decoded
    // from them on first cached draw (points: indexed points first).
    std::vector<uint8_t> rgnBytes;
    bool bytesRead = false;
    bool decoded = false;
    std::vector<CMapObject> polylines;
    std::vector<CMapObject> polygons;
    std::vector<CMapPoint> points;

    GeoRect objectExtent;
    bool extentKnown = false;
    GeoRect heldBounds;
    unsigned heldBits = 0;
    bool heldKnown = false;
};

class CTRESubfile {
public:
    static constexpr uint32_t kHeaderSize = 120;

    void ReadHeader(const CIMGSubfile& subfile);
    void SetParts(CRGNSubfile* rgn, CLBLSubfile* lbl, CNETSubfile* net)
    {
        m_rgn = rgn;
        m_lbl = lbl;
        m_net = net;
    }

    void ReadLevels();
    void ReadSubdivisions(IStatusPainter* painter, int progressLevel);
    std::vector<uint8_t> GetLevelBits();

    // Draws the run of subdivisions from the 0-based start index up to the first terminating
    // one, reading the subdivisions first when needed (IMGDraw.cpp). Each call is one pass, in
    // which no subdivision is walked twice, whatever the links of a damaged file say.
    void DrawLevel(IPainter& painter, unsigned levelBits, size_t start, uint8_t kind, bool direct);
    // The children of a subdivision, within the pass that walks its parent.
    void DrawChildren(const CTRESubdivision& parent, IPainter& painter, unsigned levelBits, uint8_t kind, bool direct);
    // Grows the rectangle by the held bounds (for that level) of the parent's children.
    void AddChildrenHeldBounds(const CTRESubdivision& parent, unsigned levelBits, GeoRect& into);
    // Drops the decoded objects of subdivisions outside the rectangle (drawing keeps them).
    void ReleaseObjectsOutside(const GeoRect& rect);

    // What drawing has done so far: RGN reads of subdivisions and subdivisions decoded.
    struct CDrawCounts {
        uint64_t reads = 0;
        uint64_t decodes = 0;
    };
    const CDrawCounts& GetDrawCounts() const { return m_drawCounts; }
    CDrawCounts& DrawCounts() { return m_drawCounts; }

    const GeoRect& GetBounds() const { return m_bounds; }
    bool LevelsRead() const { return m_levelsRead; }
    bool SubdivisionsRead() const { return m_subdivisionsRead; }
    const std::vector<CTRELevel>& GetLevels() const { return m_levels; }
    const std::vector<CTRESubdivision>& GetSubdivisions() const { return m_subdivisions; }
    std::vector<CTRESubdivision>& GetSubdivisions() { return m_subdivisions; }
    // The subdivision with a 1-based number from the file; null when there is none.
    CTRESubdivision* GetSubdivision(uint32_t number);

    CRGNSubfile* GetRGN() const { return m_rgn; }
    CLBLSubfile* GetLBL() const { return m_lbl; }
    CNETSubfile* GetNET() const { return m_net; }

private:
    // Section length cut to what the subfile holds after the offset.
    uint32_t Available(uint32_t offset, uint32_t length) const;
    void DrawRun(IPainter& painter, unsigned levelBits, size_t start, size_t end, uint8_t kind, bool direct);

    const CIMGSubfile* m_subfile = nullptr;
    GeoRect m_bounds;
    uint32_t m_levelsOffset = 0;
    uint32_t m_levelsLength = 0;
    uint32_t m_subdivisionsOffset = 0;
    uint32_t m_subdivisionsLength = 0;
    std::vector<CTRELevel> m_levels;
    std::vector<CTRESubdivision> m_subdivisions;
    CRGNSubfile* m_rgn = nullptr;
    CLBLSubfile* m_lbl = nullptr;
    CNETSubfile* m_net = nullptr;
    bool m_levelsRead = false;
    bool m_subdivisionsRead = false;
    uint32_t m_pass = 0; // the drawing pass under way or last made
    CDrawCounts m_drawCounts;
};
