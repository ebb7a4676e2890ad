// CSettingsDlg: the settings that are not boolean options: the receiver's port and speed, the
// track step, the proxy server, the coordinate format, the UTM zone, the unit system, the
// altitude correction and the age after which tiles count as old. Every field is a spinner
// list but the proxy, an edit field. Ok writes them back and applies them at once; a new port
// or speed restarts the GPS thread.
#pragma once

#include "foundation/RegBase.h"
#include "ui/Control.h"
#include "ui/MADialog.h"

#include <functional>
#include <string>
#include <vector>

class CMonitorBase;

class CSettingsDlg : public CMADialog {
public:
    static constexpr int kCmdOk = 1;
    static constexpr int kCmdCancel = 1000;
    static constexpr size_t kMaxProxy = 100;
    // Shown in place of the proxy password, which never appears on the screen.
    static constexpr const wchar_t* kPasswordMask = L"********";

    // What the dialog edits beside the program-wide track and format settings, all owned by
    // the application (borrowed). Hooks left empty are skipped.
    struct Context {
        CRegString* port = nullptr;
        CRegString* portSpeed = nullptr;
        CRegString* proxy = nullptr;
        CRegString* geoidMode = nullptr;
        CRegScalar<int, 3>* oldTileDays = nullptr;
        CMonitorBase* longitude = nullptr;
        CMonitorBase* latitude = nullptr;
        std::function<void()> restartGPS;             // after the port or its speed changed
        std::function<void(int days)> setOldTileDays; // the tile store's copy of the age
        // The serial devices offered; empty: those present under /dev.
        std::function<std::vector<std::wstring>()> listPorts;
    };
    void SetContext(Context context) { m_Context = std::move(context); }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;
    // Writes every field back and applies what changed. A proxy text that the person typed
    // longer than kMaxProxy is not stored (Ok refuses it before).
    void Apply();
    // False when the proxy field holds a typed text longer than kMaxProxy; a stored text shown
    // untouched always fits, whatever its length.
    bool ProxyFits() const;
    static std::wstring ProxyTooLongText();

    CCombo& GetPort() { return m_Port; }
    CCombo& GetSpeed() { return m_Speed; }
    CCombo& GetTrackStep() { return m_TrackStep; }
    CEditText& GetProxy() { return m_Proxy; }
    CCombo& GetCoordinateFormat() { return m_CoordinateFormat; }
    CCombo& GetUTMZone() { return m_UTMZone; }
    CCombo& GetMetricSystem() { return m_MetricSystem; }
    CEditCombo& GetAltCorrection() { return m_AltCorrection; }
    CCombo& GetTileAge() { return m_TileAge; }
    // The rows from the top: a label and its field.
    static constexpr size_t kRows = 9;
    CText& GetLabel(size_t row) { return m_Labels[row < kRows ? row : 0]; }
    CControl* RowControl(size_t row);

    // The proxy setting as the field shows it: the password (after the first ':' up to the
    // last '@', so that a user name holding '@' cannot uncover it) replaced by the mask.
    static std::wstring MaskProxyPassword(const std::wstring& setting);
    // The field's text back as a setting: a password left as the mask is the stored one.
    static std::wstring UnmaskProxyPassword(const std::wstring& text, const std::wstring& stored);

private:
    CCombo m_Port;
    CCombo m_Speed;
    CCombo m_TrackStep;
    CEditText m_Proxy;
    CCombo m_CoordinateFormat;
    CCombo m_UTMZone;
    CCombo m_MetricSystem;
    CEditCombo m_AltCorrection;
    CCombo m_TileAge;
    CText m_Labels[kRows];
    Context m_Context;
    std::wstring m_ShownProxy; // the proxy field's text as the dialog opened
};
