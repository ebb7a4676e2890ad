#include "dialogs/SettingsDlg.h"

#include "dialogs/DialogText.h"
#include "display/Monitor.h"
#include "foundation/FormatSettings.h"
#include "foundation/Formatting.h"
#include "gps/Geoid.h"
#include "online/HttpRequest.h"
#include "platform/Paths.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/serial/SerialPort.h"
#include "tracks/TrackSettings.h"

#include <algorithm>
#include <cwchar>

using dialogs::Tr;

namespace {

// Keep these and the two tables below in ascending order: NumberPlace puts an unlisted value
// before the first larger entry it meets.
constexpr int kTrackSteps[] = {1, 3, 5, 10, 20, 50, 100};
constexpr int kTileAges[] = {1, 3, 7, 30, 90, 365};
constexpr const wchar_t* kSpeeds[] = {L"Default", L"2400",  L"4800",  L"9600",
                                      L"14400",   L"19200", L"38400", L"57600", L"115200"};
// The position in this table is the stored value, as it is for the coordinate samples below, so
// reordering entries would change the meaning of settings already saved.
constexpr const wchar_t* kSystems[] = {L"Metric", L"Nautical", L"Imperial"};
// One latitude in each coordinate format, 0 to 5.
constexpr const wchar_t* kCoordinateSamples[] = {
    L"N37\u00B027'35\"", L"N37\u00B027.8743'", L"N37.278742\u00B0", L"+37.278742", L"N37\u00B027'35.64\"",
    L"UTM (experimental)"};
constexpr int kZones = 60;

// A setting that the context does not supply reads as empty text.
std::wstring Get(const CRegString* setting) { return setting ? setting->Get() : std::wstring(); }

// Text that does not begin with a number gives 0.
int Number(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

// Accepts plain digits only, without sign or blanks. At most nine digits pass, so the largest
// value, 999999999, still fits a 32-bit int when Number converts it.
bool IsNumber(const std::wstring& text)
{
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring Decimal(int value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%d", value);
    return text;
}

// Where a number goes among the entries of a spinner that counts upwards: before the first
// numeric entry that is larger.
int NumberPlace(const CCombo& combo, int value)
{
    const int count = platform::ListBoxGetCount(combo.GetWindow());
    for (int i = 0; i < count; ++i) {
        const std::wstring entry = platform::ListBoxGetText(combo.GetWindow(), i);
        // Entries that are not numbers, such as "Default", are passed over but still counted. A
        // speed of 12800 goes to place 4, between 9600 and 14400; a value that no entry exceeds
        // goes to the end.
        if (IsNumber(entry) && Number(entry) > value)
            return i;
    }
    return count;
}

} // namespace

namespace {

// Where the password of a proxy setting lies: after the first ':' of the user part (all before
// the last '@', since a user name may hold '@' itself) up to that '@'. False without one.
bool FindPassword(const std::wstring& setting, size_t* start, size_t* end)
{
    const size_t at = setting.rfind(L'@');
    if (at == std::wstring::npos || at == 0)
        return false;
    // In "joe:pw@host:80" the '@' is at 6 and the first ':' at 3, so the password is the range 4
    // to 6, end excluded. In "joe@host:80" the first ':' belongs to the port and lies behind the
    // '@', so there is no password; "joe:@host" has an empty one, which counts as none.
    const size_t colon = setting.find(L':');
    if (colon == std::wstring::npos || colon + 1 >= at)
        return false;
    *start = colon + 1;
    *end = at;
    return true;
}

} // namespace

// "joe:pw@host:80" becomes "joe:********@host:80". The mask has a fixed length, so it does not
// reveal how long the password is. A setting without a password comes back unchanged.
std::wstring CSettingsDlg::MaskProxyPassword(const std::wstring& setting)
{
    size_t start = 0, end = 0;
    if (!FindPassword(setting, &start, &end))
        return setting;
    return setting.substr(0, start) + kPasswordMask + setting.substr(end);
}

std::wstring CSettingsDlg::UnmaskProxyPassword(const std::wstring& text, const std::wstring& stored)
{
    size_t start = 0, end = 0;
    // Only a password equal to the whole mask is replaced; one typed anew, even if it merely
    // contains the mask, is taken as it stands.
    if (!FindPassword(text, &start, &end) || text.compare(start, end - start, kPasswordMask) != 0)
        return text;
    // The password that the mask stands for.
    size_t storedStart = 0, storedEnd = 0;
    // With no stored password to put back, the mask characters are kept literally.
    if (!FindPassword(stored, &storedStart, &storedEnd))
        return text;
    // User, host and port come from the edited text and only the password from the stored setting,
    // so the other parts can be changed without typing the password again.
    return text.substr(0, start) + stored.substr(storedStart, storedEnd - storedStart) + text.substr(end);
}

bool CSettingsDlg::ProxyFits() const
{
    const std::wstring text = m_Proxy.GetText();
    return text == m_ShownProxy || text.size() <= kMaxProxy;
}

std::wstring CSettingsDlg::ProxyTooLongText()
{
    wchar_t limit[16];
    std::swprintf(limit, 16, L"%d", static_cast<int>(kMaxProxy));
    return Tr(L"The proxy server is too long. At most this many characters: ") + std::wstring(limit);
}

void CSettingsDlg::Layout(HWND dialog)
{
    // Placed anew for every size (a rotation, the scroll bar coming or going), each label
    // above its field, from the top.
    m_nY = 0;
    ResetScroll(dialog);
    for (size_t i = 0; i < kRows; ++i) {
        PlaceControl(m_Labels[i]);
        PlaceControl(*RowControl(i));
    }
}

CControl* CSettingsDlg::RowControl(size_t row)
{
    // The order must match the label table in InitDialog, because Layout pairs label and field by
    // row number.
    CControl* const controls[kRows] = {&m_Port,    &m_Speed,        &m_TrackStep,     &m_Proxy,  &m_CoordinateFormat,
                                       &m_UTMZone, &m_MetricSystem, &m_AltCorrection, &m_TileAge};
    return row < kRows ? controls[row] : nullptr;
}

void CSettingsDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Settings"));

    // A stored value that is none of a spinner's entries is shown as an extra entry and kept
    // unless the person picks another: Ok must not turn settings that nobody touched into
    // the first entry (or into nothing).

    // The receiver's port: the serial devices present, and the one set even while it is
    // unplugged.
    const std::wstring port = Get(m_Context.port);
    std::vector<std::wstring> ports;
    if (m_Context.listPorts) {
        ports = m_Context.listPorts();
    } else {
        for (const std::string& p : platform::serial::ListSerialPorts())
            ports.push_back(platform::FromUtf8(p));
    }
    m_Port.Create(dialog);
    for (const std::wstring& p : ports)
        m_Port.AddItem(p, port);
    m_Port.KeepCurrent(port, 0);

    const std::wstring speed = Get(m_Context.portSpeed);
    m_Speed.Create(dialog);
    for (const wchar_t* s : kSpeeds)
        m_Speed.AddItem(s, speed);
    const int speedPlace = IsNumber(speed) ? NumberPlace(m_Speed, Number(speed)) : static_cast<int>(std::size(kSpeeds));
    m_Speed.KeepCurrent(speed, speedPlace);

    const int step = GetTrackSettings().TrackStep.Get();
    m_TrackStep.Create(dialog);
    for (int s : kTrackSteps)
        m_TrackStep.AddNumber(s, step);
    m_TrackStep.KeepCurrent(Decimal(step), NumberPlace(m_TrackStep, step));

    m_Proxy.Create(dialog);
    m_ShownProxy = MaskProxyPassword(Get(m_Context.proxy));
    m_Proxy.SetText(m_ShownProxy);

    // The index spinners keep an unknown stored value as a last entry, so that the index of
    // every known entry stays its value.
    CFormatSettings& format = GetFormatSettings();
    const int coordinates = format.CoordinateFormat.Get();
    m_CoordinateFormat.Create(dialog);
    for (const wchar_t* sample : kCoordinateSamples)
        m_CoordinateFormat.AddString(sample);
    if (coordinates >= 0 && coordinates < static_cast<int>(std::size(kCoordinateSamples)))
        m_CoordinateFormat.Select(coordinates);
    m_CoordinateFormat.KeepCurrent(Decimal(coordinates), static_cast<int>(std::size(kCoordinateSamples)));

    m_UTMZone.Create(dialog);
    m_UTMZone.AddString(Tr(L"Automatic"));
    for (int zone = 1; zone <= kZones; ++zone)
        m_UTMZone.AddString(FormatUTMZone(zone));
    for (int zone = -1; zone >= -kZones; --zone)
        m_UTMZone.AddString(FormatUTMZone(zone));
    const int zone = format.UTMZone.Get();
    if (zone >= -kZones && zone <= kZones)
        m_UTMZone.Select(zone >= 0 ? zone : kZones - zone);
    m_UTMZone.KeepCurrent(Decimal(zone), 2 * kZones + 1);

    const int system = format.MetricSystem.Get();
    m_MetricSystem.Create(dialog);
    for (const wchar_t* name : kSystems)
        m_MetricSystem.AddString(Tr(name));
    if (system >= 0 && system < static_cast<int>(std::size(kSystems)))
        m_MetricSystem.Select(system);
    m_MetricSystem.KeepCurrent(Decimal(system), static_cast<int>(std::size(kSystems)));

    // The current text comes last and is the one selected ("Auto" then shows twice).
    const std::wstring geoid = Get(m_Context.geoidMode);
    m_AltCorrection.Create(dialog);
    for (const wchar_t* mode : {L"Auto", L"Always", L"Never"})
        m_AltCorrection.AddString(mode);
    m_AltCorrection.AddString(geoid);
    m_AltCorrection.Select(3);

    const int days = m_Context.oldTileDays ? m_Context.oldTileDays->Get() : 0;
    m_TileAge.Create(dialog);
    for (int d : kTileAges)
        m_TileAge.AddNumber(d, days);
    m_TileAge.KeepCurrent(Decimal(days), NumberPlace(m_TileAge, days));

    const wchar_t* const labels[kRows] = {L"Port:",
                                          L"Port speed:",
                                          L"Track step:",
                                          L"Proxy server (user:pass@host:port):",
                                          L"Coordinates format:",
                                          L"UTM Zone:",
                                          L"Metric system:",
                                          L"Alt correction (meters):",
                                          L"Tile is old after ... days:"};
    for (size_t i = 0; i < kRows; ++i)
        m_Labels[i].Create(dialog, Tr(labels[i]));

    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Ok");
    MapControl(kSoftKeyLeft, kCmdOk);
    SetSoftKey(kSoftKeyRight, L"Cancel");
    MapControl(kSoftKeyRight, kCmdCancel);
    Layout(dialog);
}

void CSettingsDlg::OnCommand(HWND dialog, int command)
{
    if (command == kCmdOk) {
        // An over-long proxy is refused, not cut: a cut one fails every download, and the
        // person would not learn why. The dialog stays open with the field to mend.
        if (!ProxyFits()) {
            platform::MessageBox(dialog, ProxyTooLongText(), Tr(L"Settings"), platform::MB_ICONWARNING | platform::MB_OK);
            platform::SetFocus(m_Proxy.GetWindow());
            return;
        }
        Apply();
        platform::EndDialog(dialog, 0);
    } else if (command == kCmdCancel) {
        platform::EndDialog(dialog, 0);
    }
}

void CSettingsDlg::Apply()
{
    bool portChanged = false;
    const std::wstring port = m_Port.GetSelectedText();
    if (m_Context.port && port != m_Context.port->Get()) {
        m_Context.port->Set(port);
        portChanged = true;
    }
    const std::wstring speed = m_Speed.GetSelectedText();
    if (m_Context.portSpeed && speed != m_Context.portSpeed->Get()) {
        m_Context.portSpeed->Set(speed);
        portChanged = true;
    }
    if (portChanged && m_Context.restartGPS)
        m_Context.restartGPS();

    GetTrackSettings().TrackStep.Set(Number(m_TrackStep.GetSelectedText()));

    const int days = Number(m_TileAge.GetSelectedText());
    if (m_Context.oldTileDays)
        m_Context.oldTileDays->Set(days);
    if (m_Context.setOldTileDays)
        m_Context.setOldTileDays(days);

    // The extra entry of an index spinner is the stored value itself.
    CFormatSettings& format = GetFormatSettings();
    const int coordinates = m_CoordinateFormat.GetSelection();
    if (coordinates >= 0 && !m_CoordinateFormat.IsExtraSelected() && coordinates != format.CoordinateFormat.Get()) {
        format.CoordinateFormat.Set(coordinates);
        if (m_Context.longitude)
            m_Context.longitude->SetLabel(GetLongitudeCaption());
        if (m_Context.latitude)
            m_Context.latitude->SetLabel(GetLatitudeCaption());
    }
    const int zoneIndex = m_UTMZone.GetSelection();
    if (zoneIndex >= 0 && !m_UTMZone.IsExtraSelected())
        format.UTMZone.Set(zoneIndex <= kZones ? zoneIndex : kZones - zoneIndex);
    const int system = m_MetricSystem.GetSelection();
    if (system >= 0 && !m_MetricSystem.IsExtraSelected())
        format.MetricSystem.Set(system);

    if (m_Context.proxy) {
        // A text the person left as it was shown is the stored one, however long it is.
        const std::wstring text = m_Proxy.GetText();
        const std::wstring stored = m_Context.proxy->Get();
        if (text != m_ShownProxy && ProxyFits()) {
            const std::wstring proxy = UnmaskProxyPassword(text, stored);
            if (proxy != stored)
                m_Context.proxy->Set(proxy);
        }
        SetHttpProxy(m_Context.proxy->Get());
    }

    const std::wstring geoid = m_AltCorrection.GetSelectedText();
    if (m_Context.geoidMode && geoid != m_Context.geoidMode->Get()) {
        m_Context.geoidMode->Set(geoid);
        ParseGeoidMode(geoid);
    }
}
