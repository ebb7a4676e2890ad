// A tile source: for one raster map, the download URL of a tile, its cache folder and file
// name, and the way back from a cache file name to the tile. The tile store keeps one source
// per map type, the map type being the source's index in its list.
#pragma once

#include "foundation/GeoPoint.h"
#include "raster/TileKey.h"

#include <cstddef>
#include <string>
#include <vector>

class CRasterMapSource {
public:
    CRasterMapSource();
    virtual ~CRasterMapSource();
    CRasterMapSource(const CRasterMapSource&) = delete;
    CRasterMapSource& operator=(const CRasterMapSource&) = delete;

    // The source's name, which is also the name of its folder under the tile root.
    virtual const std::wstring& GetName() const = 0;
    // The download URL of the tile; empty when there is nothing to download.
    virtual std::string GetRequestUrl(const TileKey& key) = 0;
    // The cache folder and file name of the tile under the root (relative when the root is
    // empty); folders below a non-empty root are created on the way.
    virtual bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                             std::wstring root) = 0;
    // True when the name is one of this source's tile file names, with the key filled in.
    virtual bool ParseFileName(TileKey& key, const std::wstring& fileName) const = 0;
    // Takes over the entries of the list (which comes back empty); the rotation starts at the
    // first of them.
    virtual void SetServerList(std::vector<std::string>& servers);
    // Photographic tiles, which the painter can draw inverted.
    virtual bool IsSatellite() const;
    // The place and view scale worth showing; (0, 0) when there is none, the scale then left
    // as it is.
    virtual void GetDemoPoint(GeoPoint& point, double& scale) const;
    // The server at the rotation position, advancing it round the list; empty without servers.
    virtual std::string GetNextServer();

    // The standard cache layout of the built-in sources: root/name/level=ZoomOne/x=column,
    // created folder by folder when the root is not empty (the root itself is not created);
    // name/level=ZoomOne/x=column, with nothing created, when it is empty.
    static bool GetDefaultTilePath(const TileKey& key, const std::wstring& root,
                                   std::wstring& folder, const std::wstring& sourceName);

    // The two lower-case letters of a language abbreviation ("DEU" gives "de").
    static std::string MakeLanguageCode(const std::wstring& abbreviation);

    const char* GetLanguageCode() const { return m_language; }
    int GetMapType() const { return m_mapType; }

protected:
    char m_language[16] = {};
    int m_mapType = 0;

private:
    std::vector<std::string> m_servers;
    size_t m_next = 0;
};

// Creates one folder, ignoring an existing folder or a failure (a tile whose folder is
// missing fails later, when it is written).
void CreateTileFolder(const std::wstring& path);
