// CWaypointPropertiesDlg edits every property of one waypoint of the user's list: name,
// latitude, longitude, proximity radius, altitude and, for a GPX working file, its
// OpenStreetMap tags, which can be added, deleted and copied from template points (names
// beginning with '~'). It edits a copy of the record, written back only on Ok.
// CWaypointPropertyDlg is the small dialog in which a new tag's key and value are typed.
#pragma once

#include "tracks/Waypoints.h"
#include "ui/Control.h"
#include "ui/MADialog.h"

#include <memory>
#include <string>
#include <vector>

class CWaypointPropertyDlg : public CMADialog {
public:
    static constexpr int kCmdCancel = 1000;
    static constexpr size_t kMaxText = 999;

    // Set by the opener before each opening; on Ok the name and value are read back.
    void SetKind(int kind) { m_nKind = kind; }
    void SetName(const std::wstring& name) { m_Name = name; }
    void SetValue(const std::wstring& value) { m_Value = value; }
    const std::wstring& GetName() const { return m_Name; }
    const std::wstring& GetValue() const { return m_Value; }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;

    CEditText& GetNameEdit() { return m_NameEdit; }
    CEditText& GetValueEdit() { return m_ValueEdit; }

private:
    CText m_KindText;
    CText m_NameLabel;
    CText m_ValueLabel;
    CEditText m_NameEdit;
    CEditText m_ValueEdit;
    int m_nKind = 0;
    std::wstring m_Name;
    std::wstring m_Value;
};

class CWaypointPropertiesDlg : public CMADialog {
public:
    static constexpr int kCmdCancel = 1000;
    static constexpr int kCmdOk = 1001;
    static constexpr int kCmdNewTag = 1002;
    static constexpr int kCmdDeleteTag = 1003;
    static constexpr int kCmdCopyTags = 2000; // 2000 to 2099: the template points
    static constexpr int kMaxTemplates = 100;
    static constexpr size_t kMaxText = 999;

    // The user's list (borrowed) and the waypoint to edit, set by the opener.
    void SetWaypoints(CWaypoints* waypoints) { m_pWaypoints = waypoints; }
    void SetWaypointId(int id) { m_nWaypointId = id; }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;
    // '1' cancels, '2' deletes the tag in focus, '3' adds a tag.
    int TranslateKey(int virtualKey) override;

    // One label and one edit field per property of the record.
    void BuildRows(HWND dialog, CWaypoints::CPoint& record, bool focusLast);
    void DestroyRows();
    // Hands every edit field to its property; the coordinates are read together at the end.
    // False when the typed coordinates were refused (the record keeps its position then).
    bool StoreEdits(CWaypoints::CPoint& record, std::wstring* wrongCoordinates = nullptr);
    // StoreEdits into the working record; refused coordinates are told in a message box and
    // the rows are left as they are (false then).
    bool StoreEditsOrTell(HWND dialog);
    void SetupMenuBar(HWND dialog, bool gpxFile);
    void FillCopyTagsMenu(CMenu& menu);
    // The row whose edit field has the focus, -1 when none has it.
    int GetFocusedRow() const;

    const CWaypoints::CPoint& GetWorkingRecord() const { return m_Point; }
    const std::vector<std::unique_ptr<CText>>& GetLabels() const { return m_Labels; }
    const std::vector<std::unique_ptr<CEditText>>& GetEdits() const { return m_Edits; }

private:
    CWaypoints::CPoint m_Point;
    std::vector<std::unique_ptr<CText>> m_Labels;
    std::vector<std::unique_ptr<CEditText>> m_Edits;
    int m_nWaypointId = 0;
    CWaypoints* m_pWaypoints = nullptr;
};
