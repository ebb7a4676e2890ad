// The built-in tile sources at map types 0 to 7: no map, OpenStreetMap, the three Google maps
// (map, satellite, terrain) and the three Live maps (map, aerial, hybrid).
#pragma once

#include "raster/RasterMapSource.h"

// Map type 0: no raster map; nothing to download, no file names.
class CNullSource : public CRasterMapSource {
public:
    const std::wstring& GetName() const override;
    std::string GetRequestUrl(const TileKey& key) override;
    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     std::wstring root) override;
    bool ParseFileName(TileKey& key, const std::wstring& fileName) const override;
};

// Map type 1: the OpenStreetMap tile server; "osm-x=..&y=..&zoom=...png".
class COSMSource : public CRasterMapSource {
public:
    COSMSource();
    const std::wstring& GetName() const override;
    std::string GetRequestUrl(const TileKey& key) override;
    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     std::wstring root) override;
    bool ParseFileName(TileKey& key, const std::wstring& fileName) const override;
};

// Map type 2: Google map; "x=..&y=..&zoom=...png".
class CGMapSource : public CRasterMapSource {
public:
    CGMapSource();
    const std::wstring& GetName() const override;
    std::string GetRequestUrl(const TileKey& key) override;
    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     std::wstring root) override;
    bool ParseFileName(TileKey& key, const std::wstring& fileName) const override;
};

// Map type 3: Google satellite; files named by their quadtree letters, ".jpg".
class CGSatSource : public CRasterMapSource {
public:
    CGSatSource();
    const std::wstring& GetName() const override;
    std::string GetRequestUrl(const TileKey& key) override;
    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     std::wstring root) override;
    bool ParseFileName(TileKey& key, const std::wstring& fileName) const override;
    bool IsSatellite() const override;
};

// Map type 4: Google terrain; "x=..&y=..&zoom=...jpg".
class CGTopoSource : public CRasterMapSource {
public:
    CGTopoSource();
    const std::wstring& GetName() const override;
    std::string GetRequestUrl(const TileKey& key) override;
    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     std::wstring root) override;
    bool ParseFileName(TileKey& key, const std::wstring& fileName) const override;
};

// The Live maps: files and hosts start with the source's letter, files are named by the
// quadkey digits and the source's extension.
class CMSSource : public CRasterMapSource {
public:
    std::string GetRequestUrl(const TileKey& key) override;
    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     std::wstring root) override;
    bool ParseFileName(TileKey& key, const std::wstring& fileName) const override;

    virtual const std::wstring& GetExtension() const = 0;    // with its dot
    virtual const std::wstring& GetPrefixLetter() const = 0;

protected:
    // The four servers r0 .. r3 (for the letter r) of the service.
    void InstallServers();
};

// Map type 5: Live map, "r", ".png".
class CMSMapSource : public CMSSource {
public:
    CMSMapSource();
    const std::wstring& GetName() const override;
    const std::wstring& GetExtension() const override;
    const std::wstring& GetPrefixLetter() const override;
};

// Map type 6: Live aerial, "a", ".jpeg".
class CMSSatSource : public CMSSource {
public:
    CMSSatSource();
    const std::wstring& GetName() const override;
    const std::wstring& GetExtension() const override;
    const std::wstring& GetPrefixLetter() const override;
    bool IsSatellite() const override;
};

// Map type 7: Live hybrid, "h", ".jpeg".
class CMSHybSource : public CMSSource {
public:
    CMSHybSource();
    const std::wstring& GetName() const override;
    const std::wstring& GetExtension() const override;
    const std::wstring& GetPrefixLetter() const override;
    bool IsSatellite() const override;
};
