// The last navigation targets, most recent first, kept in the registry and offered in a popup
// menu from which one can be made the target again, or the full waypoint list opened.
#pragma once

#include "foundation/GeoPoint.h"
#include "platform/Registry.h"
#include "platform/controls/Window.h"

#include <deque>
#include <string>

class CMRUPoints {
public:
    struct CEntry {
        GeoPoint point;
        std::wstring name;
    };

    // What the menu's choices do: they belong to the application.
    class IHost {
    public:
        // Makes the point the navigation target (and calls Add with it).
        virtual void NavigateToPoint(const GeoPoint& point, const std::wstring& name) = 0;
        virtual void ShowWaypointsDialog() = 0;

    protected:
        ~IHost() = default;
    };

    static constexpr size_t kMaxEntries = 9;

    CMRUPoints() = default;
    // The application key; the list lives in its value "MRUPoints". The key stays the caller's.
    explicit CMRUPoints(platform::HKEY key) : m_hKey(key) {}
    void SetKey(platform::HKEY key) { m_hKey = key; }

    // Rebuilds the list from the registry; a missing, empty or mistyped value leaves it alone.
    void Load();
    // Writes the whole list.
    void Save() const;
    // Puts the target in front; an entry at exactly this point goes, else the oldest when the
    // list is full. Saves.
    void Add(const GeoPoint& point, const std::wstring& name);

    // Shows the entries and "Full list ..." at a point of the window's client area and carries
    // out the choice through the host.
    void ShowMenu(int x, int y, platform::HWND window, IHost& host);

    const std::deque<CEntry>& GetEntries() const { return m_Entries; }

private:
    platform::HKEY m_hKey = nullptr;
    std::deque<CEntry> m_Entries;
};
