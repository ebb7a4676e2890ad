// CIMGFile: a Garmin IMG file opened read-only: its directory, the maps it holds and the
// per-file queries of the atlas and the maps dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/GeoPoint.h"
#include "vectormap/IMGFatEntry.h"
#include "vectormap/IMGMap.h"
#include "vectormap/IMGReader.h"

class IStatusPainter;
class IPainter;

class CIMGFile {
public:
    CIMGFile() = default;
    // Entries and maps point back at their file: a file stays where it was created.
    CIMGFile(const CIMGFile&) = delete;
    CIMGFile& operator=(const CIMGFile&) = delete;

    // Stores the path, takes the next map id and opens and parses the file. False when the file
    // cannot be opened or is not a sound IMG file.
    bool Open(const std::wstring& path);
    bool Parse();

    std::wstring GetFileName() const { return m_path; }
    int GetMapId() const { return m_mapId; }

    // True when some map of the file has a TRE subfile: a file of only TYP, MDR or other
    // subfiles is a sound IMG file but no map to show.
    bool HoldsMap() const;

    GeoRect GetBounds() const;
    GeoPoint GetCentre() const;
    bool NeedsParsing() const;
    bool IsParsed() const { return !NeedsParsing(); }

    // Reads the subdivisions of every map, reporting progress at level (maps) and level + 1
    // (bytes of each map). Does nothing without a status painter.
    void ReadSubdivisions(IStatusPainter* painter, int level);
    void ReleaseObjectsOutside(const GeoRect& rect);

    // Drawing (IMGDraw.cpp). Draw paints one pass (kind 128 polygons, 64 polylines, 16 points)
    // of every map that has the level, walking its tree from the top level down to it; direct
    // paints records as they are decoded without keeping them.
    void Draw(IPainter& painter, unsigned levelBits, uint8_t kind, bool direct);
    // The level (in bits) to draw at the scale over the maps visible in the painter; 100 for none.
    unsigned GetLevelForScale(unsigned scale, IPainter& painter);
    // The levels of the first map that is visible, or of the first map when none is.
    std::vector<uint8_t> GetLevels(IPainter& painter);

    // Writes each subfile of the first map to "<path>.<type>". False when one could not be written.
    bool ExtractSubfiles();

    CIMGReader& GetReader() { return m_reader; }
    uint32_t GetBlockSize() const { return m_blockSize; }
    uint32_t GetDataOffset() const { return m_dataOffset; }
    const std::vector<std::unique_ptr<CIMGFatEntry>>& GetEntries() const { return m_entries; }
    const std::vector<std::unique_ptr<CIMGMap>>& GetMaps() const { return m_maps; }

private:
    bool CheckSubfilesInFile() const;

    uint32_t m_dataOffset = 0;
    std::vector<std::unique_ptr<CIMGFatEntry>> m_entries;
    uint32_t m_blockSize = 0;
    CIMGReader m_reader;
    std::wstring m_path;
    int m_mapId = -1;
    std::vector<std::unique_ptr<CIMGMap>> m_maps;
};
