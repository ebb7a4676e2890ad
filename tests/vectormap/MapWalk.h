// Reads everything a map offers, as the drawing code will: levels, subdivisions, their bytes,
// every object with its label, cached and painted straight away. Used on damaged files, where
// only the absence of faults counts.
#pragma once

#include <vector>

#include "tests/vectormap/RecordingPainter.h"
#include "vectormap/IMGFile.h"
#include "vectormap/RGNSubfile.h"

namespace imgtest {

inline size_t WalkEveryObject(CIMGFile& file)
{
    size_t objects = 0;
    for (const auto& map : file.GetMaps()) {
        CTRESubfile& tre = map->GetTRE();
        (void)tre.GetLevelBits();
        for (const CTRESubdivision& s : tre.GetSubdivisions()) {
            std::vector<uint8_t> bytes;
            map->GetRGN().ReadSubdivision(s, bytes);
            std::vector<CMapObject> lines, areas;
            std::vector<CMapPoint> points;
            CRGNSubfile::DecodeSubdivision(s, bytes.data(), s.rgnLength, lines, areas, points);
            RecordingPainter painter;
            for (const auto& o : lines)
                o.Paint(painter);
            for (const auto& o : areas)
                o.Paint(painter);
            for (const auto& p : points)
                painter.PaintPoint(p.type, p.point, p.GetLabel(s));
            for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}})
                CRGNSubfile::PaintSubdivision(s, bytes.data(), s.rgnLength, kind, painter);
            objects += painter.objects.size();
        }
    }
    return objects;
}

} // namespace imgtest
