// The pop-up menus of a tap and hold on the map. The map context menu offers what lies under
// the finger: the vector map's point, line and area there, the nearest waypoint, navigation to
// the point, the nearest track with its cursors, the track competition and a few display
// toggles. While the route is edited, the route-edit menu takes its place. Both are built
// afresh for every tap, with small ids of their own, and destroyed when the choice is made.
#include "app/MapApp.h"

#include "foundation/Formatting.h"
#include "foundation/Geodesy.h"
#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "foundation/TranslationDictionary.h"
#include "platform/controls/MessageBox.h"
#include "ui/Menu.h"

#include <string>

namespace {

// Finds what lies near a tapped point, offers it in a pop-up menu and carries out the choice. The
// search helpers run the vector map atlas with a CObjectFinder in place of the screen painter and
// then hand the atlas back. Both menu functions work in the same order: turn the tap into a
// position, copy the shared state under the global lock, build the menu, wait for the choice
// without the lock, check that the window still exists, and act. The copies and indexes taken
// before the menu opens are what the chosen action uses afterwards.
const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// A greyed label: shown, never chosen, registered nowhere.
void AppendLabel(CMenu& menu, const wchar_t* text)
{
    // All labels share the id -1, which no case in the two switches below uses.
    menu.AppendItem(Tr(text), -1);
}

void AppendItem(CMenu& menu, const wchar_t* text, int id)
{
    menu.AppendItem(Tr(text), id);
}

// Keeps a menu line or a destination readable when the map object has no name.
std::wstring LabelOrNone(const std::wstring& label)
{
    return label.empty() ? std::wstring(Tr(L"(No label)")) : label;
}

// Ids of the map context menu's items.
enum : int {
    // These numbers live only between building the menu and the switch on its result; they are no
    // ids of the main menu. Each must be unique within this list, or the switch does not compile.
    idAddPoint = 1,
    idNavigateToPoint = 2,
    idDebugCursorHere = 3,
    idFullScreen = 4,
    idRestoreFollow = 6,
    idStartCompetition = 7,
    idStopCompetition = 8,
    idWaypointProperties = 10,
    idWaypointCenter = 11,
    idWaypointDelete = 12,
    idWaypointNavigate = 13,
    idWaypointInfo = 14,
    idWaypointMoveHere = 15,
    idWaypointExport = 16,
    idPoiCenter = 21,
    idPoiNavigate = 23,
    idPoiInfo = 24,
    idLineInfo = 30,
    idAreaInfo = 40,
    idTrackInfo = 51,
    idTrackStartCursor = 52,
    idTrackEndCursor = 53,
    idTrackResetCursors = 54,
    idTrackFollow = 55,
    idNewRouteHere = 61,
    idCenterRouteTarget = 62,
    idEditRoute = 63,
    idStopNavigating = 64,
};

// Ids of the route-edit menu's items.
enum : int {
    // Starts at 1 again and so overlaps with the list above: 1 is idInsertPoint here and
    // idAddPoint there. That works because each menu has its own switch; an item must never be put
    // in the other menu.
    idInsertPoint = 1,
    idUndo = 2,
    idErasePoint = 3,
    idReverseRoute = 4,
    idStopEditing = 5,
    idExportAsTrack = 6,
    idMainContextMenu = 7,
    idRouteLength = 8,
    idModeNearest = 21,
    idModeBackwards = 22,
    idModeForwards = 23,
};

} // namespace

// ---------------------------------------------------------------------------------------
// Searching the vector maps

CObjectFinder::Result CMapApp::FindMapObject(const GeoPoint& target, double maxDistance, uint8_t kind)
{
    // Built from the screen painter, so the search works with the view that is shown now.
    // FindNearPosition is the variant for a position that may lie off the screen.
    CObjectFinder finder(&m_Painter, target, maxDistance);
    return RunFinder(finder, kind);
}

CObjectFinder::Result CMapApp::FindNearPosition(const GeoPoint& position, double maxDistance, uint8_t kind)
{
    // The finder gets an area of its own around the position, sized by the distance, and so does
    // not depend on where the map is scrolled to.
    CObjectFinder finder(CObjectFinder::SearchAreaAround(position, maxDistance), position, maxDistance);
    return RunFinder(finder, kind);
}

// Uses drawing as a search: the atlas draws the objects of one kind into the finder, which keeps
// the best match instead of painting. The callers pass 16 for points, 64 for lines and 128 for
// areas. There must be no early return between the two PrepareView calls, as the finder is a local
// of the caller and the atlas would keep pointing at it.
CObjectFinder::Result CMapApp::RunFinder(CObjectFinder& finder, uint8_t kind)
{
    // The detail scale of the screen is used for the search too, so that it sees the map level the
    // person is looking at. The same value goes into the second PrepareView.
    const unsigned scale = GetDetailScale(static_cast<unsigned>(m_Painter.GetScaleD()));
    m_Atlas.PrepareView(scale, finder, nullptr);
    // The maps and their level are chosen; what lies far from the target need not be walked.
    finder.NarrowToTarget();
    m_Atlas.Draw(kind, GetOptions().Get(optDirectPaint));
    // The atlas keeps the painter it was prepared for: give it back the screen painter, so that
    // nothing can draw through the finder once it is gone.
    m_Atlas.PrepareView(scale, m_Painter, nullptr);
    return finder.GetResult();
}

CObjectFinder::Result CMapApp::FindNearestPoint(platform::gdi::Point screen, double maxDistance)
{
    // Takes a screen point and converts it itself, while the line and area searches expect a
    // position already converted.
    return FindMapObject(m_Painter.ScreenToGeo(screen), maxDistance, 16);
}

CObjectFinder::Result CMapApp::FindNearestPolyline(const GeoPoint& point, double maxDistance)
{
    return FindMapObject(point, maxDistance, 64);
}

CObjectFinder::Result CMapApp::FindPolygonAt(const GeoPoint& point)
{
    // Areas are found by containment; the distance only bounds the others.
    return FindMapObject(point, 0.0, 128);
}

double CMapApp::GetContextSearchDistance()
{
    // At the default scale of 500 this is 9 m; integer arithmetic as the scale is stored.
    const int scaleD = m_Painter.GetScaleD(); // read under the global lock
    // The limit grows with the map scale, so it stays about the same size on the screen. 500 * 50
    // / 2560 is 9.76 and is cut to 9; a scale of 51 or less gives 0. The product is made in long
    // long, since it would overflow an int for scales above about 42.9 million.
    return static_cast<double>(static_cast<long long>(scaleD) * 50 / 2560);
}

// ---------------------------------------------------------------------------------------
// The map context menu

void CMapApp::ShowMapContextMenu(platform::gdi::Point point)
{
    // Checked here as well as in OnTapAndHold, because the route-edit menu calls this function
    // directly.
    if (!m_pWindow || !m_Painter.IsOnScreen(point))
        return;
    // Fixed before the menu opens: actions that use p apply to the place that was tapped, even if
    // the map moves on meanwhile.
    const GeoPoint p = m_Painter.ScreenToGeo(point);

    CMenu menu;
    menu.CreatePopup();

    // The vector maps' objects under the finger.
    CObjectFinder::Result poi, line, area;
    // The three results are declared outside the block because the switch reads them after the
    // menu has closed. If the maps are off they stay unset, and the items that would use them are
    // not in the menu.
    if (GetOptions().Get(optShowGarminMaps)) {
        CMenu* garmin = menu.AddSubMenu(Tr(L"Garmin map"));
        poi = FindNearestPoint(point, GetContextSearchDistance());
        if (poi.found) {
            CMenu* sub = garmin->AddSubMenu((Tr(L"POI: ") + LabelOrNone(poi.label)).c_str());
            AppendItem(*sub, L"Center", idPoiCenter);
            AppendItem(*sub, L"Navigate", idPoiNavigate);
            AppendItem(*sub, L"Info", idPoiInfo);
        } else {
            AppendLabel(*garmin, L"No POI near");
        }
        line = FindNearestPolyline(p, GetContextSearchDistance());
        if (line.found)
            garmin->AppendItem((Tr(L"Line: ") + LabelOrNone(line.label)).c_str(), idLineInfo);
        else
            AppendLabel(*garmin, L"No polyline near");
        area = FindPolygonAt(p);
        if (area.found)
            garmin->AppendItem((Tr(L"Area: ") + LabelOrNone(area.label)).c_str(), idAreaInfo);
        else
            AppendLabel(*garmin, L"No area here");
    } else {
        AppendLabel(menu, L"Garmin maps disabled");
    }

    // The nearest waypoint.
    int waypoint;
    // A copy, filled under the lock. Center, Navigate and Info read it after the lock is gone;
    // Properties, Delete, Move here and Export go through the index.
    CWaypoints::CPoint waypointRecord;
    {
        const double distance = GetContextSearchDistance();
        CGlobalLock lock;
        waypoint = m_Waypoints.FindNearestPoint(p, distance);
        // A negative index means that nothing lies within the distance; the record then stays
        // empty and no waypoint item is offered.
        if (waypoint >= 0)
            waypointRecord = m_Waypoints.GetPoint(waypoint);
    }
    if (waypoint >= 0) {
        CMenu* sub = menu.AddSubMenu(waypointRecord.GetName().c_str());
        AppendItem(*sub, L"Properties", idWaypointProperties);
        AppendItem(*sub, L"Center", idWaypointCenter);
        AppendItem(*sub, L"Delete", idWaypointDelete);
        AppendItem(*sub, L"Navigate", idWaypointNavigate);
        AppendItem(*sub, L"Info", idWaypointInfo);
        AppendItem(*sub, L"Move here", idWaypointMoveHere);
        AppendItem(*sub, L"Export", idWaypointExport);
    } else {
        AppendLabel(menu, L"No waypoints near");
    }

    AppendItem(menu, L"Add point here", idAddPoint);

    {
        CMenu* sub = menu.AddSubMenu(Tr(L"Navigate here"));
        AppendItem(*sub, L"Navigate to point", idNavigateToPoint);
        AppendItem(*sub, L"New route to here", idNewRouteHere);
        AppendItem(*sub, L"Center route target", idCenterRouteTarget);
        AppendItem(*sub, L"Edit current route", idEditRoute);
        AppendItem(*sub, L"Stop navigating", idStopNavigating);
    }

    AppendItem(menu, GetOptions().Get(optFullScreen) ? L"Full screen off" : L"Full screen", idFullScreen);

    // Taken together under one lock, so that the flag and the position belong to the same moment.
    // They are used again after the menu closes, when a new route is begun.
    bool fixShown;
    GeoPoint lastFix;
    bool competing;
    {
        CGlobalLock lock;
        fixShown = m_bFixShown;
        lastFix = m_LastFix;
        competing = m_Competition.IsActive();
    }
    // Only a view held by a manual move, while it follows a known position, can follow again.
    if (GetOptions().Get(optFollowCursor) && m_Painter.GetFollowHold() > 0 && fixShown)
        AppendItem(menu, L"Restore follow cursor", idRestoreFollow);
    else
        AppendLabel(menu, L"Restore follow cursor");

    // Only one of the two items is shown, so a running competition has to be stopped before
    // another can be started here.
    if (competing)
        AppendItem(menu, L"Stop track competition", idStopCompetition);
    else
        AppendItem(menu, L"Start track competition here", idStartCompetition);

    if (GetOptions().Get(optDebugMode))
        AppendItem(menu, L"Debug: cursor here", idDebugCursorHere);

    // The nearest track and its point nearest to the tap.
    CTrack* track;
    // Compared by address, not by name: the track is the current one only if it is the very same
    // object.
    bool current;
    // Stays -1 unless the search puts in a place in the list; the follow command below depends on
    // this difference.
    int trackIndex = -1;
    int pointIndex;
    std::wstring trackName;
    {
        CGlobalLock lock;
        track = &m_TrackList.FindNearestTrack(p, trackIndex);
        current = track == &m_TrackList.GetCurrentTrack();
        int distance;
        // The point index is what the cursor items use later. The distance is an output the call
        // demands and is not used.
        pointIndex = track->FindNearestPoint(p, distance);
        trackName = track->GetName();
    }
    {
        // The recording is shown under a fixed label, other tracks under the name copied above
        // while the lock was held.
        CMenu* sub = menu.AddSubMenu(current ? Tr(L"Nearest track: current") : trackName.c_str());
        AppendItem(*sub, L"Information", idTrackInfo);
        AppendItem(*sub, L"Set start cursor", idTrackStartCursor);
        AppendItem(*sub, L"Set end cursor", idTrackEndCursor);
        AppendItem(*sub, L"Reset cursors", idTrackResetCursors);
        // The track being recorded cannot be followed.
        if (current)
            AppendLabel(*sub, L"Follow as route");
        else
            AppendItem(*sub, L"Follow as route", idTrackFollow);
    }

    // Waits until the person chooses or dismisses the menu. No lock is held here, so recording and
    // drawing can go on meanwhile.
    const int id = menu.Popup(m_pWindow->GetHwnd(), point);
    // The program may have ended while the menu was open (a termination signal, a logout).
    if (!m_pWindow)
        return;
    // Fetched only after the check above, since the window may have gone while the menu was open.
    const platform::HWND owner = m_pWindow->GetHwnd();

    switch (id) {
    case idAddPoint: {
        // The point is stored first and drawn at once, so it can be seen on the map behind the
        // dialog. Cancelling takes it out and draws again.
        const int added = AddWaypointAtScreenPoint(point, MakeWaypointName());
        m_Painter.Redraw();
        // A point the person did not confirm goes again.
        if (!EditWaypoint(added)) {
            // The store takes the lock itself; writing its file back may report an error.
            m_Waypoints.DeletePoint(added);
            m_Painter.Redraw();
        }
        break;
    }
    case idNavigateToPoint: NavigateToPoint(p, Tr(L"Screen")); break;
    case idDebugCursorHere: Fix(p, 0.0, 100.0); break;
    case idFullScreen:
        // The same steps as for an option in CMapApp::OnCommand: toggle with the main menu's check
        // mark, apply, redraw. Leaving one out would let the main menu or the window differ from
        // the option.
        GetOptions().Toggle(optFullScreen, [](int option, bool checked) { g_MainMenu.CheckItem(option, checked); });
        ApplyOptions();
        m_Painter.Redraw();
        break;
    case idRestoreFollow: m_Painter.ClearFollowHold(); break;
    case idStartCompetition:
        {
            // The inner block frees the lock before the redraw; the other cases that change shared
            // state follow the same pattern.
            CGlobalLock lock;
            m_Competition.Start(p);
        }
        m_Painter.Redraw();
        break;
    case idStopCompetition:
        {
            CGlobalLock lock;
            m_Competition.Stop();
        }
        m_Painter.Redraw();
        break;

    case idWaypointProperties:
        EditWaypoint(waypoint);
        m_Painter.Redraw();
        break;
    case idWaypointCenter:
        m_Painter.SetCenter(waypointRecord.m_Position, true);
        m_Painter.Redraw();
        break;
    case idWaypointDelete:
        // Deleting an existing waypoint asks first, unlike the removal of a point that was just
        // added and not confirmed.
        if (platform::MessageBox(owner, Tr(L"Are you sure"), Tr(L"Delete waypoint"),
                                 platform::MB_ICONWARNING | platform::MB_YESNO) == platform::IDYES) {
            m_Waypoints.DeletePoint(waypoint);
            m_Painter.Redraw();
        }
        break;
    case idWaypointNavigate:
        NavigateToPoint(waypointRecord.m_Position, waypointRecord.GetName());
        m_Painter.Redraw();
        break;
    case idWaypointInfo: {
        std::wstring lonText, latText;
        FormatCoordinates(waypointRecord.m_dLon, waypointRecord.m_dLat, lonText, latText);
        const std::wstring text = Tr(L"Name: ") + waypointRecord.GetName() + L"\n" + Tr(L"Latitude: ") + latText +
                                  L"\n" + Tr(L"Longitude: ") + lonText + L"\n" + Tr(L"Altitude: ") +
                                  FormatDouble(waypointRecord.m_iAltitude, 1);
        platform::MessageBox(nullptr, text, Tr(L"Waypoint info"), platform::MB_ICONINFORMATION | platform::MB_OK);
        break;
    }
    case idWaypointMoveHere:
        m_Waypoints.MovePoint(waypoint, p.lon, p.lat);
        m_Painter.Redraw();
        break;
    case idWaypointExport: ExportWaypoint(waypoint, owner); break;

    case idPoiCenter:
        m_Painter.SetCenter(poi.point, true);
        m_Painter.Redraw();
        break;
    case idPoiNavigate:
        // The label becomes the name of the destination, so an object without one is navigated to
        // as "(No label)".
        NavigateToPoint(poi.point, LabelOrNone(poi.label));
        m_Painter.Redraw();
        break;
    case idPoiInfo: {
        std::wstring lonText, latText;
        // Map objects hold their position in map units, so it is converted to degrees first. The
        // waypoint record above already has degrees in m_dLon and m_dLat.
        FormatCoordinates(UnitsToDegrees(poi.point.lon), UnitsToDegrees(poi.point.lat), lonText, latText);
        const std::wstring text = Tr(L"Name: ") + poi.label + L"\n" + Tr(L"Type: ") +
                                  m_ElementTypes.GetPointTypeName(static_cast<unsigned>(poi.type)) + L"\n" +
                                  Tr(L"Code: ") + FormatHex(poi.type) + L"\n" + Tr(L"Latitude: ") + latText + L"\n" +
                                  Tr(L"Longitude: ") + lonText;
        platform::MessageBox(nullptr, text, Tr(L"Point info"), platform::MB_ICONINFORMATION | platform::MB_OK);
        break;
    }
    case idLineInfo:
        platform::MessageBox(nullptr,
                             Tr(L"Name: ") + line.label + L"\n" + Tr(L"Type: ") +
                                 m_ElementTypes.GetPolylineTypeName(static_cast<unsigned>(line.type)),
                             Tr(L"Line info"), platform::MB_ICONINFORMATION | platform::MB_OK);
        break;
    case idAreaInfo:
        platform::MessageBox(nullptr,
                             Tr(L"Name: ") + area.label + L"\n" + Tr(L"Type: ") +
                                 m_ElementTypes.GetPolygonTypeName(static_cast<unsigned>(area.type)),
                             Tr(L"Area info"), platform::MB_ICONINFORMATION | platform::MB_OK);
        break;

    case idTrackInfo: ShowTrackInfo(owner, *track); break;
    case idTrackStartCursor:
        {
            CGlobalLock lock;
            // Sets the cursor to the track point nearest to the tap, as found when the menu was
            // built, not to the tapped place itself.
            track->SetStartCursor(pointIndex);
        }
        m_Painter.Redraw();
        break;
    case idTrackEndCursor:
        {
            CGlobalLock lock;
            track->SetEndCursor(pointIndex);
        }
        m_Painter.Redraw();
        break;
    case idTrackResetCursors:
        {
            CGlobalLock lock;
            // -1 takes a cursor off, and both go under one lock so that nobody sees a track with
            // only one of them reset.
            track->SetStartCursor(-1);
            track->SetEndCursor(-1);
        }
        m_Painter.Redraw();
        break;
    case idTrackFollow:
        // A track with a place in the list is followed by its index. Otherwise it is copied to the
        // route directly, and the route is saved and navigation started only if SetRoute accepts
        // it.
        if (trackIndex >= 0) {
            FollowTrack(trackIndex);
        } else if (m_TrackList.SetRoute(*track, true)) {
            SaveCurrentRoute();
            NavigateAlongRoute();
        }
        break;

    case idNewRouteHere:
        // Nothing is added or started if the old route was not cleared, so its points cannot mix
        // with the new ones.
        if (m_TrackList.ClearRoute()) {
            {
                CGlobalLock lock;
                CRouteEditor& editor = m_TrackList.GetRouteEditor();
                // With a known position the route gets two points, from there to the tapped place;
                // without one it begins with the tapped place alone. The order of the two calls
                // sets the direction of travel.
                if (fixShown)
                    editor.AppendPoint(lastFix);
                editor.AppendPoint(p);
            }
            StartEditingRoute();
            NavigateAlongRoute();
        }
        break;
    case idCenterRouteTarget: CenterRouteTarget(); break;
    case idEditRoute: StartEditingRoute(); break;
    case idStopNavigating: StopNavigation(); break;
    default: break; // dismissed
    }
}

// ---------------------------------------------------------------------------------------
// The route-edit menu

void CMapApp::ShowRouteEditMenu(platform::gdi::Point point)
{
    // ScreenToGeo and the pop-up need a point on the map and a live window; without either nothing
    // is shown.
    if (!m_pWindow || !m_Painter.IsOnScreen(point))
        return;
    const GeoPoint p = m_Painter.ScreenToGeo(point);

    // Read once under the lock, to grey Undo, mark the insert mode and show the length. The editor
    // itself is fetched again for each action, under a new lock.
    bool canUndo;
    int mode;
    double length;
    {
        CGlobalLock lock;
        CRouteEditor& editor = m_TrackList.GetRouteEditor();
        canUndo = editor.CanUndo();
        mode = editor.GetMode();
        length = editor.GetRoute().GetLength();
    }

    CMenu menu;
    menu.CreatePopup();
    AppendItem(menu, L"Insert point here", idInsertPoint);
    // Undo keeps its place in the menu when there is nothing to take back, so the other items do
    // not shift.
    if (canUndo)
        AppendItem(menu, L"Undo", idUndo);
    else
        AppendLabel(menu, L"Undo");
    {
        CMenu* sub = menu.AddSubMenu(Tr(L"Insert mode"));
        AppendItem(*sub, L"Nearest segment (always)", idModeNearest);
        AppendItem(*sub, L"Backwards (nearest segment once)", idModeBackwards);
        AppendItem(*sub, L"Forwards (nearest segment once)", idModeForwards);
        // The three marks compare with the same mode, so at most one of them is set.
        sub->CheckItem(idModeNearest, mode == CRouteEditor::modeNearestSegment);
        sub->CheckItem(idModeBackwards, mode == CRouteEditor::modeBackwards);
        sub->CheckItem(idModeForwards, mode == CRouteEditor::modeForwards);
    }
    AppendItem(menu, L"Erase nearest point", idErasePoint);
    AppendItem(menu, L"Reverse route", idReverseRoute);
    AppendItem(menu, L"Stop editing", idStopEditing);
    AppendItem(menu, L"Export as track", idExportAsTrack);
    AppendItem(menu, L"Main context menu", idMainContextMenu);
    // This line is both a display and a command: it shows the length as it was when the menu
    // opened, and choosing it opens the route's information.
    menu.AppendItem((Tr(L"Length") + std::wstring(L": ") + FormatDistance(length)).c_str(), idRouteLength);

    const int id = menu.Popup(m_pWindow->GetHwnd(), point);
    if (!m_pWindow)
        return; // the program ended while the menu was open

    switch (id) {
    case idInsertPoint:
        {
            CGlobalLock lock;
            m_TrackList.GetRouteEditor().InsertPoint(p);
        }
        m_Painter.Redraw();
        break;
    case idUndo:
        {
            CGlobalLock lock;
            m_TrackList.GetRouteEditor().Undo();
        }
        m_Painter.Redraw();
        break;
    case idErasePoint:
        {
            CGlobalLock lock;
            CRouteEditor& editor = m_TrackList.GetRouteEditor();
            int distance;
            int index = editor.GetRoute().FindNearestPoint(p, distance);
            // If no nearest point is found, the last one is taken: with 5 points that is index 4.
            // The search and the erasing share one lock, so the index cannot go stale between
            // them.
            if (index < 0)
                index = editor.GetPointCount() - 1;
            editor.ErasePoint(index);
        }
        m_Painter.Redraw();
        break;
    case idReverseRoute: {
        GeoPoint last;
        bool any;
        {
            CGlobalLock lock;
            CRouteEditor& editor = m_TrackList.GetRouteEditor();
            // After the reversal the last position is the former start. The view moves there, so
            // the person sees the end at which the route now finishes.
            editor.Reverse();
            any = editor.GetPointCount() > 0;
            last = editor.GetRoute().GetLastPosition();
        }
        // An empty route has no end to show; the view stays where it is.
        if (any)
            m_Painter.SetCenter(last, true);
        m_Painter.Redraw();
        break;
    }
    case idStopEditing: StopEditingRoute(); break;
    case idExportAsTrack: ExportRouteAsTrack(); break;
    // Opens the other menu at the same screen point, after this one has closed. That function does
    // its own checks and reads the state afresh.
    case idMainContextMenu: ShowMapContextMenu(point); break;
    case idRouteLength: ShowTrackInfo(m_pWindow->GetHwnd(), GetRoute()); break;
    case idModeNearest:
        {
            CGlobalLock lock;
            // This mode picks its segment again for each point, so no position matters and 0, 0
            // merely fills the parameter.
            m_TrackList.GetRouteEditor().SetMode(CRouteEditor::modeNearestSegment, GeoPoint{0, 0});
        }
        m_Painter.Redraw();
        break;
    case idModeBackwards:
    case idModeForwards:
        {
            CGlobalLock lock;
            // These two modes look up the nearest segment once, from the tapped place p, which is
            // why p is passed here. Both ids share the block and differ only in the direction
            // chosen.
            m_TrackList.GetRouteEditor().SetMode(
                id == idModeBackwards ? CRouteEditor::modeBackwards : CRouteEditor::modeForwards, p);
        }
        m_Painter.Redraw();
        break;
    default: break; // dismissed
    }
}
