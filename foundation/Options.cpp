/*
 * Keeps one record per on/off setting, found by command id and listed in registration order. With
 * Init called first, Add reads each value from the settings key as it registers the option; a
 * later change of key reads them all again. Set stores and writes a value, then tells the
 * observers, and Toggle goes through it before setting the check mark. Callbacks run with the
 * global lock held and may call back in, since the lock nests.
 */
#include "foundation/Options.h"

#include "foundation/GlobalLock.h"
#include "foundation/RegBase.h"
#include "foundation/TranslationDictionary.h"

#include <algorithm>
#include <map>

// def is kept beside the value because Init needs the default again when the key changes. value
// holds the current state in memory, so Get needs no registry read.
struct COptions::COption {
    int id = 0;
    std::wstring displayName;
    std::wstring valueName;
    bool def = false;
    CRegScalar<bool, 3> value;
};

// list owns the options and byId points at them. Each option is a heap object of its own, so the
// pointers stay good when the vector grows. The map sorts by id and would put 4110 first, though
// it is registered eleventh.
struct COptions::Record {
    std::vector<std::unique_ptr<COption>> list; // registration order
    std::map<int, COption*> byId;
    HKEY key = nullptr;
    std::vector<IOptionsObserver*> observers;
};

namespace {

struct OptionRow {
    int id;
    const wchar_t* valueName;
    int def; // -1: the window-size default of "LargeFonts"
    const wchar_t* displayName;
};

// In registration order. The value of 4238 is named with its blanks.
constexpr OptionRow kOptionTable[] = {
    {optFollowCursor, L"FollowCursor", 1, L"Follow cursor"},
    {optShowMonitors, L"ShowMonitors", 1, L"Show monitor bar"},
    {optShowPOIs, L"ShowPOIs", 1, L"Show POIs"},
    {optShowWaypoints, L"ShowWaypoints", 1, L"Show waypoints"},
    {optShowPolygonLabels, L"ShowPolygonLabels", 1, L"Show area labels"},
    {optShowAreaAsOutline, L"ShowAreaAsOutline", 0, L"Show outline only"},
    {optShowUnknownTypes, L"ShowUnknownTypes", 1, L"Show unknown types"},
    {optRotateMap, L"RotateMap", 0, L"Rotate map by course"},
    {optShowRoadName, L"ShowRoadName", 1, L"Show road name"},
    {optShowAreaName, L"ShowAreaName", 1, L"Show area name"},
    {optMonitorsMode, L"MonitorsMode", 0, L"Monitors mode"},
    {optBuffer, L"Buffer", 1, L"Buffer output"},
    {optSound, L"Sound", 1, L"Sound"},
    {optWarnNoGPS, L"WarnNoGPS", 0, L"Warn on GPS loss"},
    {optKeepBacklight, L"KeepBacklight", 0, L"Keep backlight"},
    {optKeepDeviceOn, L"KeepDeviceOn", 1, L"Keep device on"},
    {optEnableProxy, L"EnableProxy", 0, L"Use proxy server"},
    {optConnect, L"Connect", 1, L"Connect"},
    {optShowCenter, L"ShowCenter", 1, L"Show center"},
    {optTrafficOnStartup, L"TrafficOnStartup", 0, L"Refresh traffic on startup"},
    {optDownloadGoogleMaps, L"DownloadGoogleMaps", 0, L"Download Google maps"},
    {optCacheAutoDelete, L"CacheAutoDelete", 0, L"Cache auto delete"},
    {optShowGarminMaps, L"ShowGarminMaps", 1, L"Show Garmin maps"},
    {optGoogleZoomLevels, L"GoogleZoomLevels", 0, L"Prefer Google zoom levels"},
    {optInvertSatelliteImages, L"InvertSatelliteImages", 0, L"Invert satellite images"},
    {optShowFastestWay, L"ShowFastestWay", 1, L"Show fastest way"},
    {optShowTrafficInformation, L"ShowTrafficInformation", 1, L"Show traffic information"},
    {optTestServer, L"TestServer", 0, L"Use test server"},
    {optTrafficFlags, L"TrafficFlags", 0, L"Show traffic flags"},
    {optLargeMonitors, L"LargeMonitors", 0, L"Large monitors"},
    {optAutomaticLight, L"AutomaticLight", 0, L"Automatic light"},
    {optLargeFonts, L"LargeFonts", -1, L"Large fonts"},
    {optShowSunAz, L"ShowSunAz", 0, L"Show Sun azimuth"},
    {optHideCacheTiles, L"Hide cache tiles", 0, L"Hide cache tiles"},
    {optLowLight, L"LowLight", 0, L"Low light"},
    {optBluetoothOn, L"BluetoothOn", 0, L"Turn bluetooth on"},
    {optFullScreen, L"FullScreen", 0, L"Full screen"},
    {optDebugMode, L"DebugMode", 0, L"Debug mode"},
    {optWriteConnectionLog, L"WriteConnectionLog", 0, L"Write connection log"},
    {optLowMemory, L"LowMemory", 1, L"Keep memory low"},
    {optWriteTrack, L"WriteTrack", 1, L"Write track"},
    {optShowCurrentTrack, L"ShowCurrentTrack", 1, L"Show current track"},
    {optQuickReadGPX, L"QuickReadGPX", 0, L"Quick read gpx (no time, no elevation)"},
    {optMultitrackAsSingle, L"MultitrackAsSingle", 1, L"Read multitrack file as single track"},
    {optShowDetailMaps, L"ShowDetailMaps", 1, L"Highlight maps"},
    {optDirectPaint, L"DirectPaint", 0, L"Direct paint"},
};

} // namespace

COptions::COptions() : m_pRecord(std::make_unique<Record>()) {}

// Defined here, where Record is a complete type, because unique_ptr needs that to delete it.
COptions::~COptions() = default;

void COptions::Init(HKEY key)
{
    CGlobalLock lock;
    // The same key causes no second reading. After a re-read no observer is called from here;
    // UpdateMenuChecks brings the check marks in line.
    if (key == m_pRecord->key)
        return;
    m_pRecord->key = key;
    // Options registered under an earlier key (a closed one, after the application object
    // that opened it went) are bound to the new key and read from it again.
    for (const auto& option : m_pRecord->list)
        option->value.Init(key, option->valueName, option->def);
}

void COptions::Add(const std::wstring& displayName, const std::wstring& valueName, bool def, int id)
{
    CGlobalLock lock;
    if (m_pRecord->byId.count(id))
        return;
    auto option = std::make_unique<COption>();
    option->id = id;
    option->displayName = displayName;
    option->valueName = valueName;
    option->def = def;
    // Read before the option is listed and announced, so an observer that calls Get from
    // OnOptionAdded already sees the value.
    option->value.Init(m_pRecord->key, valueName, def);
    COption* added = option.get();
    m_pRecord->list.push_back(std::move(option));
    m_pRecord->byId[id] = added;
    // A copy is walked, so a callback may add or remove observers without upsetting the loop. One
    // that joins now hears of this option from AddObserver, as it is already in list, and is not
    // called again here.
    const std::vector<IOptionsObserver*> observers = m_pRecord->observers;
    for (IOptionsObserver* observer : observers)
        observer->OnOptionAdded(*this, id, displayName);
}

void COptions::AddStandardOptions(bool largeFontsDefault)
{
    CGlobalLock lock;
    for (const OptionRow& row : kOptionTable) {
        // 1 gives true, 0 gives false, and -1 gives whatever the caller passed.
        const bool def = row.def < 0 ? largeFontsDefault : row.def != 0;
        Add(Translate(GetTranslationDictionary(), row.displayName), row.valueName, def, row.id);
    }
}

// Takes no lock itself, so the caller must hold it while the map is searched. Null means an
// unknown id.
COptions::COption* COptions::Find(int id) const
{
    auto it = m_pRecord->byId.find(id);
    return it == m_pRecord->byId.end() ? nullptr : it->second;
}

bool COptions::Get(int id) const
{
    CGlobalLock lock;
    const COption* option = Find(id);
    return option && option->value.Get();
}

bool COptions::IsOption(int id) const
{
    CGlobalLock lock;
    return Find(id) != nullptr;
}

bool COptions::Set(int id, bool value)
{
    CGlobalLock lock;
    COption* option = Find(id);
    if (!option)
        return false;
    // Stored before the observers run, so they can read the new value through Get. A value equal
    // to the old one is written and announced too.
    option->value.Set(value);
    const std::vector<IOptionsObserver*> observers = m_pRecord->observers;
    for (IOptionsObserver* observer : observers)
        observer->OnOptionChanged(*this, id, value);
    return true;
}

bool COptions::Toggle(int id, const CheckMarkSetter& setCheck)
{
    CGlobalLock lock;
    COption* option = Find(id);
    if (!option)
        return false;
    // The lock spans the read and the write, so two threads toggling at once flip the option twice
    // instead of both writing the same value.
    const bool value = !option->value.Get();
    Set(id, value);
    if (setCheck)
        setCheck(id, value);
    return true;
}

void COptions::UpdateMenuChecks(const CheckMarkSetter& setCheck) const
{
    CGlobalLock lock;
    if (!setCheck)
        return;
    // setCheck runs while list itself is walked, so it must not add options: growing the vector
    // would invalidate the loop.
    for (const auto& option : m_pRecord->list)
        setCheck(option->id, option->value.Get());
}

std::vector<int> COptions::GetIds() const
{
    CGlobalLock lock;
    std::vector<int> ids;
    for (const auto& option : m_pRecord->list)
        ids.push_back(option->id);
    return ids;
}

std::wstring COptions::GetDisplayName(int id) const
{
    CGlobalLock lock;
    const COption* option = Find(id);
    return option ? option->displayName : std::wstring();
}

void COptions::AddObserver(IOptionsObserver* observer)
{
    CGlobalLock lock;
    // A second entry for the same observer would make it receive each change twice.
    if (!observer || std::find(m_pRecord->observers.begin(), m_pRecord->observers.end(), observer) !=
                         m_pRecord->observers.end())
        return;
    m_pRecord->observers.push_back(observer);
    for (const auto& option : m_pRecord->list)
        observer->OnOptionAdded(*this, option->id, option->displayName);
}

void COptions::RemoveObserver(IOptionsObserver* observer)
{
    CGlobalLock lock;
    auto& list = m_pRecord->observers;
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

COptions& GetOptions()
{
    // Built on the first call; the language makes this happen once even when threads race.
    static COptions options;
    return options;
}
