// A tile source that the user adds by writing an ini file: templates for the download URL,
// the cache file name and, optionally, the cache sub-folder of a tile, with other templates
// for chosen zooms. The source reads its file once, when it is made, and records whether it
// is usable, made for a newer program, or wrongly configured.
#pragma once

#include "foundation/GeoPoint.h"
#include "raster/RasterMapSource.h"
#include "raster/StringSchema.h"

// Values are taken as bytes and decoded here, so SimpleIni needs no converter of its own.
#include "foundation/IniFile.h"

#include <array>
#include <map>
#include <memory>
#include <string>


// "1.2.3" gives 1, 2, 3; missing pieces are 0 and anything after the third piece is ignored.
struct VersionNumbers {
    int major = 0;
    int minor = 0;
    int patch = 0;
};
VersionNumbers ParseVersionString(const std::wstring& text);

// Creates root/piece1, root/piece1/piece2, ... for the pieces of the relative path ("\" taken
// as "/"); nothing when the root is empty. The root itself is not created.
void CreateFolderPath(const std::wstring& root, const std::wstring& relativePath);

class CUserWMSMapSource : public CRasterMapSource {
public:
    enum State { StateUsable = 0, StateNewerVersion = 1, StateWrongConfig = 2 };

    // The three templates used at one zoom.
    struct Templates {
        CStringSchema url;
        CStringSchema fileName;
        CStringSchema subPath;
    };

    // Reads the ini file at once; a bad or missing file only sets the state.
    CUserWMSMapSource(int mapType, const std::wstring& name, const std::wstring& iniPath,
                      const std::wstring& cacheRoot, int versionMajor, int versionMinor,
                      int versionPatch);
    ~CUserWMSMapSource() override;

    int GetState() const { return m_state; }

    const std::wstring& GetName() const override { return m_name; }
    // The source's folder below the cache root: its name unless the loader gives it another,
    // so that it cannot meet the folder of a built-in map or of another source.
    const std::wstring& GetCacheFolder() const { return m_folder; }
    void SetCacheFolder(const std::wstring& folder) { m_folder = folder; }
    // The URL template of the tile's zoom, each character taken as its low 8 bits; empty when
    // the result would hold a control character.
    std::string GetRequestUrl(const TileKey& key) override;
    // False, with nothing created, when the evaluated file name or sub-path would leave the
    // map's cache folder.
    bool GetTilePath(const TileKey& key, std::wstring& folder, std::wstring& fileName,
                     std::wstring root) override;
    // Templates have no inverse: every name is accepted and the key left as it is.
    bool ParseFileName(TileKey& key, const std::wstring& fileName) const override;
    void GetDemoPoint(GeoPoint& point, double& scale) const override;

    // The value (or the default text) read as the C function atof reads a number, "." being
    // the decimal separator; 0 when there is none or it is not finite.
    static double ReadDouble(const CSimpleIniA& ini, const char* section, const char* key,
                             const char* defaultText);

    // Ini files larger than this are refused as wrong configurations.
    static constexpr size_t kMaxFileSize = 1 << 20;

private:
    void Load(const std::wstring& iniPath, int versionMajor, int versionMinor, int versionPatch);
    // The value of a key decoded to wide text: UTF-8 when the file had the byte-order mark,
    // the system code page otherwise.
    std::wstring ReadText(const CSimpleIniA& ini, const char* section, const char* key) const;
    void ReadTemplates(const CSimpleIniA& ini, const char* section, Templates& templates) const;
    const Templates& TemplatesAt(const TileKey& key) const;

    std::wstring m_name;
    std::wstring m_folder;
    std::wstring m_cacheRoot;
    GeoPoint m_demoPoint{0, 0};
    int m_demoZoom = 14;
    Templates m_defaults;
    std::map<std::wstring, std::unique_ptr<Templates>> m_overrides;
    std::array<const Templates*, 18> m_zooms{}; // index ZoomOne - 1
    int m_state = StateUsable;
    bool m_utf8 = false;
};
