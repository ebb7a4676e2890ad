// CAtlas: the user's list of vector maps (IMG files), each enabled or disabled, kept in the
// setting "Atlas". For every paint it chooses one common map level for the scale and the maps
// to draw, so that a small detailed map is not hidden under a larger one, draws them pass by
// pass, outlines maps too detailed for the scale, and lists the maps for menus and dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "foundation/GeoPoint.h"
#include "platform/Registry.h"
#include "vectormap/IMGFile.h"

class IPainter;
class IStatusPainter;
class IListAcceptor;

struct CAtlasEntry {
    CIMGFile file;
    bool enabled = true;
};

class CAtlas {
public:
    // The level value meaning "none chosen".
    static constexpr unsigned kNoLevel = 100;

    CAtlas() = default;
    CAtlas(const CAtlas&) = delete;
    CAtlas& operator=(const CAtlas&) = delete;

    // Called after every change of the list that the main menu shows (the application
    // refreshes its menu); the atlas itself knows nothing of the application.
    void SetMenuUpdate(std::function<void()> update) { m_menuUpdate = std::move(update); }

    // Stores the settings key (borrowed) and loads the list.
    void Init(platform::HKEY key);
    // Reads "Atlas", or "AtlasDef" when "Atlas" holds no bytes, and opens every listed file;
    // files that cannot be opened are left out. Never writes the setting.
    void Load();
    // Writes the whole list to "Atlas".
    void Save();

    // Adds and opens the file unless exactly that path is listed. On success saves, moves the
    // view to the new map when none of it is visible, and refreshes the menu. False when the
    // file could not be opened or holds no map (the list stays as it was) or is listed already;
    // GetAddFailure says which.
    bool AddMap(const std::wstring& path, IPainter& painter);
    enum class AddFailure { None, Listed, NotOpened, NoMap };
    AddFailure GetAddFailure() const { return m_addFailure; }
    void ToggleEnabled(int mapId);
    void RemoveMap(int mapId);
    void RemoveAll();
    // The file with that id, or an empty file shared by the process when none has it.
    CIMGFile& GetMapById(int mapId);

    // One item per map, "+ " (enabled) or "- " (disabled) and the path, with the map id.
    void ListMaps(IListAcceptor& acceptor);
    void UpdateListItem(int mapId, IListAcceptor& acceptor);

    // Chooses the level and the maps to draw for the scale and the painter's view, reading the
    // subdivisions of maps that come into view first (with progress when a status painter is
    // given). Draw, ReleaseObjectsOutside and the outlines use this choice.
    void PrepareView(unsigned scale, IPainter& painter, IStatusPainter* status);
    // One pass (128 polygons, 64 polylines, 16 points) of the chosen maps into the painter of
    // the last PrepareView; direct paints without keeping decoded objects.
    void Draw(uint8_t kind, bool direct);
    // The frame and name of every visible enabled map that is too detailed for the chosen level.
    void DrawMapOutlines(IPainter& painter);
    void ReleaseObjectsOutside(const GeoRect& rect);

    unsigned GetChosenLevel() const { return m_chosen; }
    const std::vector<CIMGFile*>& GetDrawList() const { return m_drawList; }
    // The entries in the user's order. A std::list: maps and the draw list point into its
    // files, which therefore never move.
    const std::list<CAtlasEntry>& GetEntries() const { return m_entries; }

private:
    CAtlasEntry* Find(int mapId);
    std::wstring ListText(const CAtlasEntry& entry) const;
    void MenuChanged();

    std::list<CAtlasEntry> m_entries;
    platform::HKEY m_key = nullptr;
    unsigned m_scale = 0;
    IPainter* m_painter = nullptr;
    unsigned m_chosen = kNoLevel;
    std::vector<CIMGFile*> m_drawList;
    std::function<void()> m_menuUpdate;
    AddFailure m_addFailure = AddFailure::None;
};
