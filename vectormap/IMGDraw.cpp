// Drawing an IMG file through a painter: the walk down the subdivision tree, the decoded-object
// caches of the subdivisions and their release, and the level offered for a scale.
#include "display/IPainter.h"
#include "vectormap/IMGFile.h"
#include "vectormap/LevelChoice.h"
#include "vectormap/RGNSubfile.h"
#include "vectormap/TRESubfile.h"

#include <algorithm>

namespace {

constexpr uint8_t kPoints = 0x10;

// A level's zoom is 4 bits, so a sound map has at most 16 levels. The walk goes no deeper: a
// damaged tree of thousands of chained levels would otherwise exhaust the stack.
constexpr int kMaxLevels = 16;

bool Meets(const GeoRect& a, const GeoRect& b)
{
    return !(a.maxLat < b.minLat || a.minLat > b.maxLat || a.maxLon < b.minLon || a.minLon > b.maxLon);
}

void Grow(GeoRect& r, const GeoRect& by)
{
    r.minLon = std::min(r.minLon, by.minLon);
    r.minLat = std::min(r.minLat, by.minLat);
    r.maxLon = std::max(r.maxLon, by.maxLon);
    r.maxLat = std::max(r.maxLat, by.maxLat);
}

void Grow(GeoRect& r, const GeoPoint& p) { Grow(r, GeoRect(p.lon, p.lat, p.lon, p.lat)); }

void Grow(GeoRect& r, const std::vector<CMapObject>& objects)
{
    for (const CMapObject& o : objects)
        if (!o.points.empty())
            Grow(r, o.bbox);
}

} // namespace

const GeoRect& CTRESubdivision::ObjectExtent()
{
    if (extentKnown)
        return objectExtent;
    extentKnown = true;
    objectExtent = bounds;
    if (rgnLength == 0 || !tre || !tre->GetRGN())
        return objectExtent;
    if (decoded) {
        Grow(objectExtent, polylines);
        Grow(objectExtent, polygons);
        for (const CMapPoint& p : points)
            Grow(objectExtent, p.point);
        return objectExtent;
    }
    // Decoded for the extent alone: what drawing keeps stays as it was.
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t>* source = &rgnBytes;
    if (!bytesRead) {
        tre->GetRGN()->ReadSubdivision(*this, bytes);
        source = &bytes;
    }
    std::vector<CMapObject> lines, areas;
    std::vector<CMapPoint> pts;
    CRGNSubfile::DecodeSubdivision(*this, source->data(), static_cast<uint32_t>(source->size()), lines, areas, pts);
    Grow(objectExtent, lines);
    Grow(objectExtent, areas);
    for (const CMapPoint& p : pts)
        Grow(objectExtent, p.point);
    return objectExtent;
}

const GeoRect& CTRESubdivision::HeldBounds(unsigned levelBits)
{
    if (heldKnown && heldBits == levelBits)
        return heldBounds;
    // Marked as known first: a damaged file whose links lead back here ends the descent.
    heldKnown = true;
    heldBits = levelBits;
    heldBounds = bounds;
    if (bits == levelBits) {
        heldBounds = ObjectExtent();
    } else if (bits < levelBits && nextLevel != 0 && tre && levelNumber + 1 < kMaxLevels) {
        GeoRect held = bounds;
        tre->AddChildrenHeldBounds(*this, levelBits, held);
        heldBounds = held;
    }
    return heldBounds;
}

bool CTRESubdivision::MayShow(IPainter& painter, unsigned levelBits)
{
    if (painter.IsRectVisible(bounds))
        return true;
    if (!painter.PrunesByHeldBounds())
        return false;
    const GeoRect held = HeldBounds(levelBits);
    return held != bounds && painter.IsRectVisible(held);
}

void CTRESubdivision::Draw(IPainter& painter, unsigned levelBits, uint8_t kind, bool direct)
{
    if (!MayShow(painter, levelBits))
        return;
    if (bits == levelBits)
        DrawObjects(painter, kind, direct);
    else if (bits < levelBits && nextLevel != 0 && tre && levelNumber + 1 < kMaxLevels)
        tre->DrawChildren(*this, painter, levelBits, kind, direct);
}

void CTRESubdivision::DrawObjects(IPainter& painter, uint8_t kind, bool direct)
{
    if (rgnLength == 0 || !tre || !tre->GetRGN() || !MayShow(painter, bits))
        return;
    CRGNSubfile& rgn = *tre->GetRGN();
    if (!bytesRead) {
        // A failed read leaves zero bytes, which decode like any others.
        rgn.ReadSubdivision(*this, rgnBytes);
        bytesRead = true;
        ++tre->DrawCounts().reads;
    }
    const auto length = static_cast<uint32_t>(rgnBytes.size());
    if (direct) {
        CRGNSubfile::PaintSubdivision(*this, rgnBytes.data(), length, kind, painter);
        return;
    }
    if (!decoded) {
        polylines.clear();
        polygons.clear();
        points.clear();
        CRGNSubfile::DecodeSubdivision(*this, rgnBytes.data(), length, polylines, polygons, points);
        decoded = true;
        ++tre->DrawCounts().decodes;
    }
    if (kind & CMapObject::kPolyline)
        for (const CMapObject& o : polylines)
            o.Paint(painter);
    if (kind & CMapObject::kPolygon)
        for (const CMapObject& o : polygons)
            o.Paint(painter);
    if (kind & kPoints)
        for (const CMapPoint& p : points)
            painter.PaintPoint(p.type, p.point, p.GetLabel(*this));
}

void CTRESubdivision::ReleaseObjectsOutside(const GeoRect& rect)
{
    if (Meets(bounds, rect))
        return;
    // Swapping with empty vectors gives the memory back, which clear() would keep.
    std::vector<uint8_t>().swap(rgnBytes);
    std::vector<CMapObject>().swap(polylines);
    std::vector<CMapObject>().swap(polygons);
    std::vector<CMapPoint>().swap(points);
    bytesRead = false;
    decoded = false;
}

void CTRESubfile::DrawLevel(IPainter& painter, unsigned levelBits, size_t start, uint8_t kind, bool direct)
{
    ReadSubdivisions(nullptr, 0);
    if (++m_pass == 0) {
        // After four billion passes the marks start over.
        for (CTRESubdivision& sub : m_subdivisions)
            sub.visitedPass = 0;
        m_pass = 1;
    }
    DrawRun(painter, levelBits, start, m_subdivisions.size(), kind, direct);
}

void CTRESubfile::DrawChildren(const CTRESubdivision& parent, IPainter& painter, unsigned levelBits, uint8_t kind,
                               bool direct)
{
    if (parent.nextLevel == 0)
        return;
    if (m_pass == 0)
        m_pass = 1; // a subdivision drawn on its own, outside DrawLevel
    DrawRun(painter, levelBits, parent.nextLevel - 1u, std::min<size_t>(parent.childEnd, m_subdivisions.size()), kind,
            direct);
}

// A run ends at a terminating subdivision, at its end index, or at a subdivision that this pass
// has walked already: the rest of that run up to its terminating one was walked with it. So a
// file whose links share children, or whose terminating flags are gone, paints every object
// once instead of once for every path down to it.
void CTRESubfile::DrawRun(IPainter& painter, unsigned levelBits, size_t start, size_t end, uint8_t kind, bool direct)
{
    for (size_t i = start; i < end; ++i) {
        CTRESubdivision& sub = m_subdivisions[i];
        if (sub.visitedPass == m_pass)
            break;
        sub.visitedPass = m_pass;
        sub.Draw(painter, levelBits, kind, direct);
        if (sub.terminating)
            break;
    }
}

void CTRESubfile::AddChildrenHeldBounds(const CTRESubdivision& parent, unsigned levelBits, GeoRect& into)
{
    const size_t end = std::min<size_t>(parent.childEnd, m_subdivisions.size());
    for (size_t i = parent.nextLevel - 1u; i < end; ++i) {
        CTRESubdivision& child = m_subdivisions[i];
        Grow(into, child.HeldBounds(levelBits));
        if (child.terminating)
            break;
    }
}

void CTRESubfile::ReleaseObjectsOutside(const GeoRect& rect)
{
    for (CTRESubdivision& sub : m_subdivisions)
        sub.ReleaseObjectsOutside(rect);
}

void CIMGFile::Draw(IPainter& painter, unsigned levelBits, uint8_t kind, bool direct)
{
    for (auto& map : m_maps) {
        CTRESubfile& tre = map->GetTRE();
        const std::vector<uint8_t> bits = tre.GetLevelBits();
        if (std::find(bits.begin(), bits.end(), levelBits) != bits.end())
            tre.DrawLevel(painter, levelBits, 0, kind, direct);
    }
}

unsigned CIMGFile::GetLevelForScale(unsigned scale, IPainter& painter)
{
    unsigned chosen = levels::kNone;
    for (auto& map : m_maps) {
        CTRESubfile& tre = map->GetTRE();
        if (!painter.IsRectVisible(tre.GetBounds()))
            continue;
        const unsigned candidate = levels::Candidate(tre.GetLevelBits(), scale);
        if (candidate != levels::kNone)
            chosen = levels::Merge(chosen, candidate, scale);
    }
    return chosen;
}

std::vector<uint8_t> CIMGFile::GetLevels(IPainter& painter)
{
    if (m_maps.empty())
        return {};
    for (auto& map : m_maps)
        if (painter.IsRectVisible(map->GetTRE().GetBounds()))
            return map->GetTRE().GetLevelBits();
    return m_maps.front()->GetTRE().GetLevelBits();
}
