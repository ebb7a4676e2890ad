// The command ids of the main menu and the key map that are not boolean options (those are
// enumOption in foundation/Options.h). Every menu item, soft key and key binding ends as one
// of these; CMapApp::OnCommand runs them. The raster map types are 8192 + type.
#pragma once

enum enumCommand : int {
    // Maps
    cmdMapList = 4096,
    cmdOpenMap = 4097,
    cmdOpenMapFolder = 4158,
    cmdUnloadAllMaps = 4166,
    cmdAboutMaps = 4174,
    cmdUnknownPointTypes = 4156,
    cmdSetLowestDetail = 4128,
    cmdSetLowDetail = 4129,
    cmdSetNormalDetail = 4130,
    cmdSetHighDetail = 4131,
    cmdSetHighestDetail = 4132,
    cmdIncreaseDetail = 4133,
    cmdDecreaseDetail = 4134,
    cmdSearchOSM = 4205,
    cmdSearchResults = 4206,

    // View
    cmdZoomIn = 4103,
    cmdZoomOut = 4104,
    cmdLeft = 4105,
    cmdRight = 4106,
    cmdUp = 4107,
    cmdDown = 4108,
    cmdClick = 4109,
    cmdContextMenu = 4225,
    cmdCursorHere = 4153,
    cmdNoFix = 4154,
    cmdGoToDemoPoint = 4223,
    cmdToggleDayNight = 4148,

    // Monitors
    cmdNextMonitorsRow = 4111,
    cmdPreviousMonitorsRow = 4112,

    // Waypoints and navigation
    cmdAddWaypoint = 4113,
    cmdWaypointsList = 4114,
    cmdSelectWaypointsFile = 4100,
    cmdImportWaypoints = 4157,
    cmdNewWptFile = 4213,
    cmdNewGpxFile = 4214,
    cmdExportWpt = 4215,
    cmdExportGpx = 4216,
    cmdExportOsm = 4217,
    cmdNavigateRecent = 4115,
    cmdNavigateOff = 4116,
    cmdNavigatePoint = 4232,
    cmdNavigateRoute = 4233,

    // Tracks and route
    cmdOpenTrack = 4098,
    cmdTrackList = 4099,
    cmdStartNewTrack = 4117,
    cmdTrackFormatPlt = 4218,
    cmdTrackFormatGpx = 4219,
    cmdSetTrackFolder = 4125,
    cmdReplayTrack = 4169,
    cmdReplayNmea = 4200,
    cmdDumpToFile = 4202,
    cmdInfoCurrentTrack = 4224,
    cmdInfoRoute = 4230,
    cmdEditRoute = 4226,
    cmdImportRouteFromTrack = 4227,
    cmdExportRouteAsTrack = 4228,
    cmdCloseRoute = 4229,
    cmdCenterRouteTarget = 4231,
    cmdTestReadTrackFile = 4195,

    // GPS
    cmdConnectAlways = 4135,
    cmdConnect1Minute = 4136,
    cmdConnect2Minutes = 4137,
    cmdConnect4Minutes = 4138,
    cmdConnect9Minutes = 4139,
    cmdSynchronizeTime = 4150,
    cmdShowTimes = 4155,
    cmdNmeaCommands = 4152,

    // Raster maps
    cmdSetRasterCacheFolder = 4179,
    cmdPreviousMapType = 4182,
    cmdNextMapType = 4183,
    cmdAreaUseView = 4193,
    cmdAreaClear = 4250,
    cmdAreaFirstCorner = 4251,
    cmdAreaSecondCorner = 4252,
    cmdAreaZoom8 = 4243,
    cmdAreaZoom14 = 4249,
    cmdDownloadCurrentZoom = 4194,
    cmdDownloadAllZooms = 4240,
    cmdShowAvailableTiles = 4242,
    cmdRefreshAll = 4236,
    cmdRefreshInsideRegion = 4237,
    cmdDeleteFromCache = 4198,
    cmdMenuPlaceholder = 4239,

    // Online
    cmdRefreshTraffic = 4171,
    cmdAboutTraffic = 4172,
    cmdCheckNewerVersion = 4175,
    cmdTeamSettings = 4209,
    cmdTeamUpdateNow = 4210,
    cmdTeamUpdatePeriodically = 4211,
    cmdInternetNever = 4234,
    cmdInternetAlways = 4207,
    cmdInternetHomeOnly = 4235,

    // Setup and help
    cmdOpenColorScheme = 4101,
    cmdCloseColorScheme = 4186,
    cmdOpenTranslation = 4168,
    cmdCloseTranslation = 4185,
    cmdKeymap = 4126,
    cmdSettings = 4127,
    cmdRegisterFileTypes = 4143,
    cmdAbout = 4145,
    cmdExit = 4102,

    // Raster map types: 8192 + type, up to 0x2FFF; 8200 + i the user-defined sources.
    cmdMapTypeFirst = 8192,
    cmdMapTypeUserFirst = 8200,
    cmdMapTypeLast = 0x2FFF,
};
