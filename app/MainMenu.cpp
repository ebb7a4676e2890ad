// The main menu: the pop-up of the "Menu" soft key, built in code once at start. Building it
// also registers every command in the main key map and the main command list, so that any
// command can be bound to a key or put on a screen button.
#include "app/CommandIds.h"
#include "app/MapApp.h"

#include "foundation/Options.h"
#include "foundation/TranslationDictionary.h"
#include "ui/Menu.h"

namespace {

// Looks the text up while the menu is being built, so the dictionary must be filled by then: Init
// loads the translation file near its start and calls BuildMainMenu near its end.
const wchar_t* Tr(const wchar_t* text)
{
    // The English text itself is the lookup key. Rewording a literal in this file therefore also
    // means changing the matching entry in the translation files.
    return Translate(GetTranslationDictionary(), text);
}

// Takes the id before the text so that the command ids line up in the builders below; AppendItem
// wants them the other way round.
void Item(CMenu& menu, int id, const wchar_t* text)
{
    menu.AppendItem(Tr(text), id);
}

// Hands back the submenu already attached to its parent, so a builder can go on filling it with
// Item and nested Sub calls. The calls in a builder run in the order in which the entries are
// meant to appear.
CMenu& Sub(CMenu& menu, const wchar_t* text)
{
    return *menu.AddSubMenu(Tr(text));
}

// Appended like any other item, then shown disabled: the key map and the command list still
// know them.
void GrayedItem(CMenu& menu, int id, const wchar_t* text)
{
    Item(menu, id, text);
    // EnableItem finds the item by its id, so the item has to be appended first. The state matters
    // beyond the pop-up: PaintScreenButtons asks the main menu through IsItemEnabled when it
    // paints the screen buttons.
    menu.EnableItem(id, false);
}

// Needs the application object, unlike the other builders, because the names of the user-defined
// raster sources come from its raster painter. The bare braces keep each submenu reference local
// to the lines that fill it.
void BuildMapsMenu(CMenu& root, CMapApp& app)
{
    CMenu& maps = Sub(root, L"Maps");
    {
        CMenu& garmin = Sub(maps, L"Garmin maps");
        {
            CMenu& detail = Sub(garmin, L"Detail");
            Item(detail, cmdDecreaseDetail, L"Decrease detail");
            Item(detail, cmdIncreaseDetail, L"Increase detail");
            detail.AppendSeparator();
            Item(detail, cmdSetLowestDetail, L"Set lowest detail");
            Item(detail, cmdSetLowDetail, L"Set low detail");
            Item(detail, cmdSetNormalDetail, L"Set normal detail");
            Item(detail, cmdSetHighDetail, L"Set high detail");
            Item(detail, cmdSetHighestDetail, L"Set highest detail");
        }
        Item(garmin, cmdMapList, L"Map list");
        Item(garmin, cmdOpenMap, L"Open map");
        Item(garmin, cmdOpenMapFolder, L"Open map folder");
        Item(garmin, cmdUnloadAllMaps, L"Unload all maps");
        garmin.AppendSeparator();
        // Option ids are passed where command ids go, here and in the other submenus. Options and
        // commands thus share one number space, and a new id of either kind must not collide with
        // the other.
        Item(garmin, optShowGarminMaps, L"Show Garmin maps");
        Item(garmin, optShowPOIs, L"Show POIs");
        Item(garmin, optShowDetailMaps, L"Highlight detailed maps");
        Item(garmin, optShowUnknownTypes, L"Show unknown types");
        Item(garmin, optShowPolygonLabels, L"Show area labels");
        Item(garmin, optShowRoadName, L"Show road name");
        Item(garmin, optShowAreaName, L"Show area name");
        Item(garmin, optShowAreaAsOutline, L"Show only outline");
    }
    {
        CMenu& raster = Sub(maps, L"Raster maps");
        {
            CMenu& type = Sub(raster, L"Raster map type");
            Item(type, cmdPreviousMapType, L"Previous map type");
            Item(type, cmdNextMapType, L"Next map type");
            type.AppendSeparator();
            // These ids are computed, so the eight values from cmdMapTypeFirst to cmdMapTypeFirst
            // + 7 must stay consecutive and free for this list. Offset 0 stands for no raster map,
            // as type 0 does in UpdateMonitors and PaintMap.
            Item(type, cmdMapTypeFirst + 0, L"None");
            Item(type, cmdMapTypeFirst + 1, L"openstreetmap.org map");
            Item(type, cmdMapTypeFirst + 2, L"google.com map");
            Item(type, cmdMapTypeFirst + 3, L"google.com satellite");
            Item(type, cmdMapTypeFirst + 4, L"google.com topo");
            Item(type, cmdMapTypeFirst + 5, L"live.com map");
            Item(type, cmdMapTypeFirst + 6, L"live.com satellite");
            Item(type, cmdMapTypeFirst + 7, L"live.com hybrid");
            // Must follow the built-in types so that the user-defined ones end up below them. The
            // sources are counted during this call, which is why Init gives the painter its
            // folders before it builds the menu.
            app.AppendRasterTypeItems(type);
        }
        {
            CMenu& download = Sub(raster, L"Download maps");
            Item(download, cmdAreaUseView, L"Aera: Use current View");
            Item(download, cmdAreaFirstCorner, L"Aera: Set first corner");
            Item(download, cmdAreaSecondCorner, L"Aera: Set second corner");
            {
                CMenu& extent = Sub(download, L"Aera: Extend of center tile");
                // The position in this table is also the offset of the command id, so entries
                // cannot be reordered or inserted without changing the ids to match.
                static const wchar_t* const kZooms[] = {L"by Z0=8",  L"by Z0=9",  L"by Z0=10", L"by Z0=11",
                                                        L"by Z0=12", L"by Z0=13", L"by Z0=14"};
                // Runs over the seven table entries and relies on consecutive ids: i = 0 gives
                // cmdAreaZoom8 with "by Z0=8", and i = 6 gives cmdAreaZoom8 + 6 with "by Z0=14".
                for (int i = 0; i < 7; ++i)
                    Item(extent, cmdAreaZoom8 + i, kZooms[i]);
            }
            Item(download, cmdAreaClear, L"Aera: Clear");
            download.AppendSeparator();
            Item(download, cmdDownloadCurrentZoom, L"Download current zoom");
            Item(download, cmdDownloadAllZooms, L"Download current and all previous zooms");
            Item(download, cmdShowAvailableTiles, L"Show available tiles at current zoom");
        }
        {
            CMenu& cache = Sub(raster, L"Cache maintenance");
            Item(cache, cmdRefreshAll, L"Refresh all");
            Item(cache, cmdRefreshInsideRegion, L"Refresh inside region");
            GrayedItem(cache, cmdDeleteFromCache, L"Delete from cache");
            cache.AppendSeparator();
            GrayedItem(cache, optCacheAutoDelete, L"Cache auto delete");
            Item(cache, cmdSetRasterCacheFolder, L"Set raster cache folder");
            Item(cache, optHideCacheTiles, L"Hide cache tiles");
        }
        GrayedItem(raster, cmdMenuPlaceholder, L"menu placeholder");
        raster.AppendSeparator();
        Item(raster, optGoogleZoomLevels, L"Prefer Google zoom levels");
        Item(raster, optDownloadGoogleMaps, L"Enable raster downloading");
        Item(raster, optInvertSatelliteImages, L"Invert satellite images");
        Item(raster, cmdGoToDemoPoint, L"Go to demo point");
    }
    {
        CMenu& search = Sub(maps, L"Search");
        Item(search, cmdSearchOSM, L"Search openstreetmap.org");
        Item(search, cmdSearchResults, L"Search results");
    }
    Item(maps, cmdAboutMaps, L"About maps");
}

void BuildTracksMenu(CMenu& root)
{
    CMenu& tracks = Sub(root, L"Tracks");
    Item(tracks, cmdOpenTrack, L"Open track");
    Item(tracks, cmdTrackList, L"Track list");
    Item(tracks, cmdStartNewTrack, L"Start new track");
    Item(tracks, cmdSetTrackFolder, L"Set track folder");
    Item(tracks, cmdInfoCurrentTrack, L"Info current track");
    tracks.AppendSeparator();
    // ApplyOptions carries this option over to the current track, switching its file writing when
    // the two differ.
    Item(tracks, optWriteTrack, L"Write track");
    Item(tracks, optShowCurrentTrack, L"Show current track");
    {
        CMenu& format = Sub(tracks, L"Track format");
        Item(format, cmdTrackFormatPlt, L"plt");
        Item(format, cmdTrackFormatGpx, L"gpx");
    }
    {
        CMenu& options = Sub(tracks, L"Track options");
        Item(options, optQuickReadGPX, L"Quick read gpx (no time, no elevation)");
        Item(options, optMultitrackAsSingle, L"Read multitrack file as single track");
    }
}

void BuildWaypointsMenu(CMenu& root)
{
    CMenu& waypoints = Sub(root, L"Waypoints");
    {
        CMenu& file = Sub(waypoints, L"Select waypoints file");
        Item(file, cmdSelectWaypointsFile, L"Existing file");
        Item(file, cmdNewWptFile, L"New WPT file");
        Item(file, cmdNewGpxFile, L"New GPX file");
    }
    Item(waypoints, cmdAddWaypoint, L"Add waypoint");
    Item(waypoints, cmdWaypointsList, L"Waypoints list");
    {
        CMenu& io = Sub(waypoints, L"Import/Export");
        Item(io, cmdImportWaypoints, L"Import");
        Item(io, cmdExportWpt, L"Export as WPT");
        Item(io, cmdExportGpx, L"Export as GPX");
        Item(io, cmdExportOsm, L"Export as OSM");
    }
    waypoints.AppendSeparator();
    Item(waypoints, optShowWaypoints, L"Show waypoints");
}

void BuildNavigationMenu(CMenu& root)
{
    CMenu& navigation = Sub(root, L"Navigation");
    Item(navigation, cmdNavigateOff, L"Off");
    Item(navigation, cmdNavigatePoint, L"Direct to point");
    Item(navigation, cmdNavigateRoute, L"Along route");
    navigation.AppendSeparator();
    {
        CMenu& route = Sub(navigation, L"Route");
        Item(route, cmdEditRoute, L"Edit route");
        Item(route, cmdCenterRouteTarget, L"Center route target");
        Item(route, cmdImportRouteFromTrack, L"Import from track");
        Item(route, cmdExportRouteAsTrack, L"Export as track");
        Item(route, cmdCloseRoute, L"Close route");
        Item(route, cmdInfoRoute, L"Info route");
    }
    {
        CMenu& traffic = Sub(navigation, L"Traffic online (beta)");
        Item(traffic, cmdRefreshTraffic, L"Refresh traffic information");
        Item(traffic, cmdAboutTraffic, L"About traffic");
        traffic.AppendSeparator();
        Item(traffic, optTrafficOnStartup, L"Refresh traffic on startup");
        Item(traffic, optShowFastestWay, L"Show fastest way");
        Item(traffic, optShowTrafficInformation, L"Show traffic information");
        // Read once per build: with the option off these two commands are not registered at all,
        // and a later change of the option shows here after the next BuildMainMenu.
        if (GetOptions().Get(optDebugMode)) {
            Item(traffic, optTestServer, L"Use test server");
            Item(traffic, optTrafficFlags, L"Show traffic flags");
        }
    }
    Item(navigation, cmdNavigateRecent, L"Navigate recent");
    Item(navigation, optShowSunAz, L"Show Sun azimuth");
}

void BuildDisplayMenu(CMenu& root)
{
    CMenu& display = Sub(root, L"Display");
    {
        CMenu& view = Sub(display, L"View");
        Item(view, cmdZoomIn, L"Zoom in");
        Item(view, cmdZoomOut, L"Zoom out");
        Item(view, cmdLeft, L"Left");
        Item(view, cmdRight, L"Right");
        Item(view, cmdUp, L"Up");
        Item(view, cmdDown, L"Down");
        view.AppendSeparator();
        Item(view, optFollowCursor, L"Follow cursor");
    }
    {
        CMenu& bar = Sub(display, L"Monitor bar");
        Item(bar, cmdPreviousMonitorsRow, L"Previous monitors row");
        Item(bar, cmdNextMonitorsRow, L"Next monitors row");
        bar.AppendSeparator();
        // Not enough by itself to show the bar: ApplyOptions also requires monitors mode to be
        // off, since that mode fills the whole window with monitors.
        Item(bar, optShowMonitors, L"Show monitor bar");
        Item(bar, optLargeMonitors, L"Large monitors");
    }
    Item(display, cmdOpenColorScheme, L"Open color scheme");
    Item(display, cmdCloseColorScheme, L"Close color scheme");
    display.AppendSeparator();
    Item(display, optMonitorsMode, L"Monitors mode");
    // Takes effect while the window is active; ApplyOptions leaves full screen when the window
    // loses activation and restores it afterwards.
    Item(display, optFullScreen, L"Full screen");
    Item(display, optShowCenter, L"Show center");
    // PaintMap turns the map only if the raster type is None, a fix is shown and a course is
    // known.
    Item(display, optRotateMap, L"Rotate map by course");
    // The dimming happens while the back buffer is copied to the window, so it shows on the map
    // only with "Buffer output" on. The picture is blended over black at 128 of 255, about half
    // brightness.
    Item(display, optLowLight, L"Low light");
    // The default depends on the screen: IsDenseScreen answers yes from 96 * 1.75 = 168 dots per
    // inch upwards.
    Item(display, optLargeFonts, L"Large fonts");
}

void BuildGpsMenu(CMenu& root)
{
    CMenu& gps = Sub(root, L"GPS");
    {
        CMenu& team = Sub(gps, L"Zidi DER");
        Item(team, cmdTeamSettings, L"Settings");
        Item(team, cmdTeamUpdateNow, L"Update now");
        team.AppendSeparator();
        Item(team, cmdTeamUpdatePeriodically, L"Update periodically");
    }
    {
        CMenu& period = Sub(gps, L"Connect period");
        Item(period, cmdConnectAlways, L"Always");
        Item(period, cmdConnect1Minute, L"1 minute");
        Item(period, cmdConnect2Minutes, L"2 minutes");
        Item(period, cmdConnect4Minutes, L"4 minutes");
        Item(period, cmdConnect9Minutes, L"9 minutes");
    }
    Item(gps, cmdSynchronizeTime, L"Synchronize time");
    Item(gps, cmdDumpToFile, L"Dump to file");
    gps.AppendSeparator();
    Item(gps, optConnect, L"Connect GPS");
    // The warning is a sound, so Status plays it only if the "Sound" option is on too.
    Item(gps, optWarnNoGPS, L"Warn on GPS loss");
    Item(gps, optBluetoothOn, L"Turn bluetooth on");
    Item(gps, optAutomaticLight, L"Automatic light");
}

void BuildSetupMenu(CMenu& root)
{
    CMenu& setup = Sub(root, L"Setup");
    Item(setup, cmdSettings, L"Settings");
    Item(setup, cmdKeymap, L"Keymap");
    Item(setup, cmdRegisterFileTypes, L"Register file types");
    Item(setup, cmdOpenTranslation, L"Open translation");
    Item(setup, cmdCloseTranslation, L"Close translation");
    setup.AppendSeparator();
    Item(setup, optSound, L"Sound");
    // Holds the screen on only while the window is active; ApplyOptions releases the request
    // otherwise.
    Item(setup, optKeepBacklight, L"Keep backlight");
    Item(setup, optLowMemory, L"Keep memory low");
    {
        CMenu& internet = Sub(setup, L"Allow internet connection");
        Item(internet, cmdInternetNever, L"Never");
        Item(internet, cmdInternetAlways, L"Always");
        Item(internet, cmdInternetHomeOnly, L"Home network only");
    }
    Item(setup, optEnableProxy, L"Use proxy server");
}

void BuildDebugMenu(CMenu& root)
{
    CMenu& debug = Sub(root, L"Debug");
    Item(debug, cmdNmeaCommands, L"NMEA commands");
    Item(debug, cmdCursorHere, L"Cursor here");
    Item(debug, cmdNoFix, L"No fix");
    Item(debug, cmdShowTimes, L"Show times");
    Item(debug, cmdUnknownPointTypes, L"Unknown point types");
    Item(debug, cmdReplayTrack, L"Replay track");
    Item(debug, cmdReplayNmea, L"Replay NMEA sequence");
    debug.AppendSeparator();
    Item(debug, optBuffer, L"Buffer output");
    // Sits in the submenu that this same option brings in, so it is missing from a menu built with
    // the option off.
    Item(debug, optDebugMode, L"Debug mode");
    Item(debug, optWriteConnectionLog, L"Write connection log");
    Item(debug, optDirectPaint, L"Direct paint");
}

} // namespace

// Relies on work done earlier in Init: the options and the translation are loaded, and the key map
// and command list have their registry key.
void CMapApp::BuildMainMenu()
{
    // Built once per window; a menu built before (a window made again) is emptied first so
    // that no command is registered twice.
    CMenu& root = g_MainMenu;
    root.Clear();

    BuildMapsMenu(root, *this);
    BuildTracksMenu(root);
    BuildWaypointsMenu(root);
    BuildNavigationMenu(root);
    BuildDisplayMenu(root);
    BuildGpsMenu(root);
    BuildSetupMenu(root);
    {
        CMenu& help = Sub(root, L"Help");
        Item(help, cmdAbout, L"About");
        Item(help, cmdCheckNewerVersion, L"Check newer versions online");
    }
    Item(root, cmdExit, L"Exit");
    // Has to come before the loads below, so that the debug commands are registered by the time
    // saved keys and buttons are read.
    if (GetOptions().Get(optDebugMode))
        BuildDebugMenu(root);

    // Commands that only a key (or the left soft key) runs.
    CKeymap& keymap = root.GetRootKeymap();
    // Goes straight to the key map, bypassing Item, so these two get no entry in the pop-up.
    keymap.AddCommand(cmdContextMenu, Tr(L"Context menu"));
    keymap.AddCommand(cmdClick, Tr(L"Click or else context menu"));
    // Saved keys and buttons refer to commands, so both loads wait until the last one is
    // registered, user-defined map types included.
    keymap.Load();
    root.GetRootCommandList().LoadButtons();

    // Comes last because it works on the finished menu. The atlas triggers the same update through
    // the callback set in Init.
    UpdateMenu();
}

void CMapApp::AppendRasterTypeItems(CMenu& menu)
{
    // The user-defined sources follow the eight built-in ones; their names are their own.
    const int count = m_pGMPainter->GetSourceCount();
    // The index i counts user-defined sources from zero, while the painter's count includes the
    // built-in ones. With a count of 10 the loop adds i = 0 and 1, for sources 8 and 9, under
    // cmdMapTypeUserFirst and the id after it; with 8 or fewer it adds nothing.
    for (int i = 0; i + 8 < count; ++i)
        menu.AppendItem(m_pGMPainter->GetUserMapName(i).c_str(), cmdMapTypeUserFirst + i);
}
