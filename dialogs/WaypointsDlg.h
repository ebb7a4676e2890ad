// CWaypointsDlg: the user's waypoints within the chosen radius of the map point under the
// cursor, sorted by name, and what can be done with the selected one: edit it, centre the map
// on it, delete it, navigate to it or append it to a .wpt file. The radius is the
// "WaypointsRadius" setting, chosen in the dialog's menu.
#pragma once

#include "foundation/GeoPoint.h"
#include "foundation/RegBase.h"
#include "ui/ListView.h"
#include "ui/MADialog.h"

#include <functional>
#include <string>

class CGDIPainter;
class CWaypoints;

class CWaypointsDlg : public CMADialog {
public:
    static constexpr int kCmdDone = 1;
    static constexpr int kCmdProperties = 1000;
    static constexpr int kCmdToMap = 1001;
    static constexpr int kCmdDelete = 1002;
    static constexpr int kCmdNavigate = 1003;
    static constexpr int kCmdRadius10 = 1004;
    static constexpr int kCmdRadius50 = 1005;
    static constexpr int kCmdRadius100 = 1006;
    static constexpr int kCmdRadius500 = 1007;
    static constexpr int kCmdRadiusInfinite = 1008;
    static constexpr int kCmdExport = 1009;
    // The radii of the commands 1004 to 1008, in metres; the last one is round the earth.
    static constexpr int kRadii[] = {10000, 50000, 100000, 500000, 40000000};

    // What the dialog works on, set by its opener (all borrowed).
    struct Context {
        CWaypoints* waypoints = nullptr;
        CGDIPainter* painter = nullptr;
        CRegScalar<int, 3>* radius = nullptr; // "WaypointsRadius", metres
        // Straight navigation to the point, which also becomes a recent point.
        std::function<void(const GeoPoint& point, const std::wstring& name)> navigate;
        // The waypoint appended to a .wpt file; the chooser is owned by the window.
        std::function<void(int id, HWND owner)> exportWaypoint;
    };
    void SetContext(Context context) { m_Context = std::move(context); }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;
    // '1' to '4' the first four actions, '5' "Infinite", '6' the export; others as every dialog.
    int TranslateKey(int virtualKey) override;

    // Empties the list and lists the waypoints within the radius of the cursor.
    void FillList();
    void SetupMenu();
    // Checks the radius item of the setting (none for a radius that no item has).
    void CheckRadiusItems();

    CListView& GetList() { return m_List; }

private:
    int GetRadius() const;

    CListView m_List;
    Context m_Context;
};
