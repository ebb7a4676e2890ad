// The boolean options: every on/off setting of the program, known by the command id of its
// menu item. Any folder asks GetOptions().Get(id); the command dispatcher flips an option
// with Toggle, which also sets the menu's check mark. Each option is a one-byte REG_BINARY
// value under the settings key, with its "Def" value and built-in default.
//
// How the parts meet. The options live here, below every folder that reads them; what shows
// them lies above: each option has a monitor cell (display's COptionMonitor, which shows
// "Yes" or "No" and offers "Toggle option") that the monitor bar registers, and the main
// menu (ui) carries their check marks. So COptions knows neither: it keeps the option
// records and tells observers (IOptionsObserver) of each option added and of each change.
// display's COptionMonitors is such an observer: it makes one cell per option and hands it
// to a callback through which the monitor bar offers it in the cells' menus. The menu side
// passes a check-mark setter to Toggle and UpdateMenuChecks, and may also observe changes.
#pragma once

#include "platform/Registry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::HKEY;

// Command ids of the options.
enum enumOption : int {
    optMonitorsMode = 4110,
    optFollowCursor = 4118,
    optShowMonitors = 4119,
    optShowRoadName = 4120,
    optFullScreen = 4121,
    optBuffer = 4122,
    optSound = 4123,
    optKeepBacklight = 4124,
    optConnect = 4140,
    optShowCenter = 4141,
    optDebugMode = 4142,
    optWriteConnectionLog = 4144,
    optKeepDeviceOn = 4146,
    optLowMemory = 4147,
    optLowLight = 4149,
    optWriteTrack = 4151,
    optBluetoothOn = 4159,
    optShowDetailMaps = 4161,
    optShowPOIs = 4162,
    optDirectPaint = 4163,
    optWarnNoGPS = 4164,
    optRotateMap = 4165,
    optShowUnknownTypes = 4167,
    optTrafficOnStartup = 4173,
    optShowPolygonLabels = 4176,
    optShowAreaAsOutline = 4177,
    optDownloadGoogleMaps = 4180,
    optShowWaypoints = 4181,
    optShowCurrentTrack = 4184,
    optShowAreaName = 4187,
    optShowGarminMaps = 4188,
    optGoogleZoomLevels = 4189,
    optShowFastestWay = 4190,
    optShowTrafficInformation = 4191,
    optTestServer = 4192,
    optCacheAutoDelete = 4197,
    optTrafficFlags = 4199,
    optLargeMonitors = 4201,
    optAutomaticLight = 4203,
    optLargeFonts = 4204,
    optEnableProxy = 4208,
    optInvertSatelliteImages = 4212,
    optQuickReadGPX = 4220,
    optShowSunAz = 4221,
    optMultitrackAsSingle = 4222,
    optHideCacheTiles = 4238,
};

class COptions;

// Told of options as they are added and of every change of a value. Called with
// g_GlobalLock held.
class IOptionsObserver {
public:
    virtual void OnOptionAdded(COptions& options, int id, const std::wstring& displayName) = 0;
    virtual void OnOptionChanged(COptions& options, int id, bool value) = 0;

protected:
    ~IOptionsObserver() = default;
};

// Sets or clears the check mark of a command in the main menu.
using CheckMarkSetter = std::function<void(int id, bool checked)>;

class COptions {
public:
    COptions();
    ~COptions();
    COptions(const COptions&) = delete;
    COptions& operator=(const COptions&) = delete;

    // The settings key that every option is read from and written to; options registered
    // before are read again from it. Init(nullptr) before the key is closed.
    void Init(HKEY key);
    // Registers an option: reads its value (the stored byte, else the "Def" value, else the
    // default). displayName, already translated, names its monitor cell. An id registered
    // before keeps its first record.
    void Add(const std::wstring& displayName, const std::wstring& valueName, bool def, int id);
    // Registers every option of the program in the order of the menu's table.
    // largeFontsDefault is the window-size default of "LargeFonts".
    void AddStandardOptions(bool largeFontsDefault);

    // False for an id that is not an option.
    bool Get(int id) const;
    bool IsOption(int id) const;
    // Flips the option, writes its byte and sets the check mark of its command; false (and
    // nothing changes) when the id is not an option.
    bool Toggle(int id, const CheckMarkSetter& setCheck = {});
    // Sets and writes the value without touching the menu (the option's own cell); false
    // when the id is not an option.
    bool Set(int id, bool value);
    // Sets the check mark of every option's command from its value, in registration order.
    void UpdateMenuChecks(const CheckMarkSetter& setCheck) const;

    // The registered ids in registration order, and an option's display name (empty when
    // the id is not an option).
    std::vector<int> GetIds() const;
    std::wstring GetDisplayName(int id) const;

    // Observers are told of the options already added at once, then of every later one.
    void AddObserver(IOptionsObserver* observer);
    void RemoveObserver(IOptionsObserver* observer);

private:
    struct COption;
    struct Record;
    COption* Find(int id) const;
    std::unique_ptr<Record> m_pRecord;
};

// The options of the running program (the application object registers them at start).
COptions& GetOptions();
