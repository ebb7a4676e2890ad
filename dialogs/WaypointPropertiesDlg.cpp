#include "dialogs/WaypointPropertiesDlg.h"

#include "dialogs/DialogText.h"
#include "foundation/GlobalLock.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "tracks/WaypointEditor.h"

#include <algorithm>

using dialogs::Tr;

namespace {

// Cuts a text to at most limit characters: with kMaxText, 1200 typed characters keep their first
// 999, and a shorter text comes back whole.
std::wstring Limited(const std::wstring& text, size_t limit)
{
    return text.size() > limit ? text.substr(0, limit) : text;
}

// The edit lock of the user's list: the file is written once, at the end, also when
// something fails in between.
class CUpdateScope {
public:
    explicit CUpdateScope(CWaypoints& waypoints) : m_Waypoints(waypoints) { m_Waypoints.BeginUpdate(); }
    ~CUpdateScope() { m_Waypoints.EndUpdate(); }
    // Not copyable, since the copy's destructor would call EndUpdate a second time for one
    // BeginUpdate.
    CUpdateScope(const CUpdateScope&) = delete;
    CUpdateScope& operator=(const CUpdateScope&) = delete;

private:
    CWaypoints& m_Waypoints;
};

} // namespace

// ---------------------------------------------------------------------------------------
// One property's key and value

void CWaypointPropertyDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Property"));
    m_NameEdit.Create(dialog);
    m_ValueEdit.Create(dialog);
    // Stays null for a kind outside 0 to 2, which then gives an empty text instead of a null
    // passed to Tr.
    const wchar_t* kind = nullptr;
    switch (m_nKind) {
    case 0: kind = L"Type: Standard GPX"; break;
    case 1: kind = L"Type: Specific Tolmo"; break;
    case 2: kind = L"Type: OpenStreetMap Tag"; break;
    default: break;
    }
    m_KindText.Create(dialog, kind ? Tr(kind) : L"");
    m_NameLabel.Create(dialog, Tr(L"Name:"));
    m_ValueLabel.Create(dialog, Tr(L"Value:"));
    Layout(dialog);
    m_NameEdit.SetText(m_Name);
    m_ValueEdit.SetText(m_Value);
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Ok");
    MapControl(kSoftKeyLeft, kCmdOk);
    SetSoftKey(kSoftKeyRight, L"Cancel");
    MapControl(kSoftKeyRight, kCmdCancel);
}

void CWaypointPropertyDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    PlaceControl(m_KindText);
    PlaceControl(m_NameLabel);
    PlaceControl(m_NameEdit);
    PlaceControl(m_ValueLabel);
    PlaceControl(m_ValueEdit);
}

void CWaypointPropertyDlg::OnCommand(HWND dialog, int command)
{
    if (command == kCmdOk) {
        // The members change only on Ok, so after Cancel the getters still return what the opener
        // set. The opener tells the two apart by the result, non-zero for Ok.
        m_Name = Limited(m_NameEdit.GetText(), kMaxText);
        m_Value = Limited(m_ValueEdit.GetText(), kMaxText);
        platform::EndDialog(dialog, 1);
    } else if (command == kCmdCancel) {
        platform::EndDialog(dialog, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Every property of a waypoint

void CWaypointPropertiesDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Waypoint properties"));
    // The rows of the last opening died with its window.
    m_Labels.clear();
    // Emptied here and not left to BuildRows: its DestroyRows would pass the dead window handles
    // to DestroyWindow.
    m_Edits.clear();
    bool gpx = false;
    if (m_pWaypoints) {
        // One lock covers both reads, so the copied record and the kind of file belong to the same
        // state of the list.
        CGlobalLock lock;
        m_Point = m_pWaypoints->GetPoint(m_nWaypointId); // the working record keeps its own id
        gpx = m_pWaypoints->IsGpxFile();
    } else {
        // Without a list the dialog still opens, and the default record replaces what an earlier
        // opening left in m_Point.
        m_Point = CWaypoints::CPoint();
    }
    BuildRows(dialog, m_Point, false);
    SetupMenuBar(dialog, gpx);
}

// The windows go first because their handles are read from the controls that the two clear calls
// free. Resetting the stacking position and the scroll makes the next rows start at the top again.
void CWaypointPropertiesDlg::DestroyRows()
{
    for (const auto& label : m_Labels)
        platform::DestroyWindow(label->GetWindow());
    for (const auto& edit : m_Edits)
        platform::DestroyWindow(edit->GetWindow());
    m_Labels.clear();
    m_Edits.clear();
    m_nY = 0;
    ResetScroll(m_hDialog);
}

// Shows the record afresh: the old rows go, then the properties are stacked as label and field.
// Text still in the old fields is lost, so a caller that wants to keep it runs StoreEdits first.
void CWaypointPropertiesDlg::BuildRows(HWND dialog, CWaypoints::CPoint& record, bool focusLast)
{
    DestroyRows();
    CWaypoints::CPointEditor editor(&record);
    const int count = editor.GetPropertyCount();
    for (int i = 0; i < count; ++i) {
        // A missing property ends the loop instead of being skipped, which keeps row i on property
        // i for StoreEdits and DeleteProperty.
        const std::unique_ptr<CWaypoints::CPointProp> prop = editor.CreateProperty(i);
        if (!prop)
            break;
        // A tag named "highway" is labelled "osm:highway"; the other properties show their bare
        // name.
        const std::wstring label = prop->GetType() == CWaypoints::CStringProp::kTag ? L"osm:" + prop->GetName()
                                                                                     : prop->GetName();
        m_Labels.push_back(std::make_unique<CText>(dialog, label));
        PlaceControl(*m_Labels.back());
        auto edit = std::make_unique<CEditText>();
        edit->Create(dialog);
        PlaceControl(*edit);
        edit->SetText(prop->GetValue());
        m_Edits.push_back(std::move(edit));
    }
    // The calls of front and back below need at least one row.
    if (m_Edits.empty())
        return;
    if (focusLast) {
        // The new row is the last one, usually below the visible part.
        platform::SetFocus(m_Edits.back()->GetWindow());
        platform::EnsureControlVisible(m_hDialog, m_Edits.back()->GetWindow());
    } else {
        platform::SetFocus(m_Edits.front()->GetWindow());
        // From 0 to -1 selects the whole text, so that typing replaces it.
        platform::EditSetSel(m_Edits.front()->GetWindow(), 0, -1);
    }
}

void CWaypointPropertiesDlg::Layout(HWND dialog)
{
    // The rows as BuildRows stacked them, for the new size.
    m_nY = 0;
    ResetScroll(dialog);
    for (size_t i = 0; i < m_Labels.size() && i < m_Edits.size(); ++i) {
        PlaceControl(*m_Labels[i]);
        PlaceControl(*m_Edits[i]);
    }
}

bool CWaypointPropertiesDlg::StoreEdits(CWaypoints::CPoint& record, std::wstring* wrongCoordinates)
{
    CWaypoints::CPointEditor editor(&record);
    // The smaller count bounds the loop, so neither a property without a row nor a row without a
    // property is touched: 7 properties and 5 rows store indices 0 to 4.
    const int count = std::min(editor.GetPropertyCount(), static_cast<int>(m_Edits.size()));
    for (int i = 0; i < count; ++i)
        if (const std::unique_ptr<CWaypoints::CPointProp> prop = editor.CreateProperty(i))
            prop->SetValue(Limited(m_Edits[static_cast<size_t>(i)]->GetText(), kMaxText));
    return editor.ApplyCoordinates(wrongCoordinates);
}

bool CWaypointPropertiesDlg::StoreEditsOrTell(HWND dialog)
{
    std::wstring wrong;
    if (StoreEdits(m_Point, &wrong))
        return true;
    // The dialog stays as it is with the typed text, so that it can be put right.
    platform::MessageBox(dialog, std::wstring(Tr(L"These coordinates cannot be used: ")) + wrong,
                         Tr(L"Waypoint properties"), platform::MB_ICONWARNING | platform::MB_OK);
    return false;
}

// In a GPX file the right soft key opens the menu, so Cancel moves from that key into the menu
// beside the tag commands. InitDialog picks the variant at each opening.
void CWaypointPropertiesDlg::SetupMenuBar(HWND dialog, bool gpxFile)
{
    if (gpxFile) {
        CreateMenuBar(dialog, kMenuBarWithMenu);
        SetSoftKey(kSoftKeyLeft, L"Ok");
        MapControl(kSoftKeyLeft, kCmdOk);
        SetSoftKey(kSoftKeyRight, L"Menu");
        m_Menu.AppendItem(Tr(L"Cancel"), kCmdCancel);
        m_Menu.AppendItem(Tr(L"Delete tag"), kCmdDeleteTag);
        m_Menu.AppendItem(Tr(L"New OSM tag"), kCmdNewTag);
        FillCopyTagsMenu(m_Menu);
    } else {
        CreateMenuBar(dialog, kMenuBarPlain);
        SetSoftKey(kSoftKeyLeft, L"Ok");
        MapControl(kSoftKeyLeft, kCmdOk);
        SetSoftKey(kSoftKeyRight, L"Cancel");
        MapControl(kSoftKeyRight, kCmdCancel);
    }
}

// The names are copied under the lock and the menu is built after its release. Item i gets the
// command 2000 + i, which OnCommand turns back into search result i, so the search results must
// still be those of this call when an item is chosen.
void CWaypointPropertiesDlg::FillCopyTagsMenu(CMenu& menu)
{
    CMenu* sub = menu.AddSubMenu(Tr(L"Copy Tags"));
    int n = 0;
    std::vector<std::wstring> names;
    if (m_pWaypoints) {
        CGlobalLock lock;
        n = m_pWaypoints->SearchTemplatePoints();
        // Of 130 template points only 0 to 99 are listed, so the commands end at 2099, the last
        // one that OnCommand takes as a copy.
        for (int i = 0; i < n && i < kMaxTemplates; ++i)
            names.push_back(m_pWaypoints->GetSearchResult(static_cast<size_t>(i)).GetName());
    }
    if (n > 0) {
        for (size_t i = 0; i < names.size(); ++i)
            sub->AppendItem(names[i].c_str(), kCmdCopyTags + static_cast<int>(i));
    } else {
        const std::wstring text = std::wstring(Tr(L"No wpt beginning with ")) + CWaypoints::kTemplatePrefix;
        sub->AppendItem(text.c_str(), -1); // a greyed label
    }
}

int CWaypointPropertiesDlg::TranslateKey(int virtualKey)
{
    switch (virtualKey) {
    case '1': return kCmdCancel;
    case '2': return kCmdDeleteTag;
    case '3': return kCmdNewTag;
    default: return CMADialog::TranslateKey(virtualKey);
    }
}

int CWaypointPropertiesDlg::GetFocusedRow() const
{
    for (size_t i = 0; i < m_Edits.size(); ++i)
        if (platform::HasFocus(m_Edits[i]->GetWindow()))
            return static_cast<int>(i);
    return -1;
}

void CWaypointPropertiesDlg::OnCommand(HWND dialog, int command)
{
    if (command == kCmdCancel) {
        platform::EndDialog(dialog, 0);
        return;
    }
    if (command == kCmdOk) {
        if (!m_pWaypoints) {
            platform::EndDialog(dialog, 0);
            return;
        }
        if (!StoreEditsOrTell(dialog))
            return;
        bool found = false;
        {
            // The edit lock closes after the global lock: the write it brings about may tell
            // of a failure in a message box.
            CUpdateScope update(*m_pWaypoints);
            {
                CGlobalLock lock;
                // A waypoint deleted meanwhile is not brought back, and the opener is not told
                // that it was edited; the file is still written.
                if (CWaypoints::CPoint* point = m_pWaypoints->GetPointForEdit(m_nWaypointId)) {
                    *point = m_Point;
                    found = true;
                }
            }
            m_pWaypoints->MarkModified();
        }
        platform::EndDialog(dialog, found ? platform::IDOK : 0);
        return;
    }
    if (command == kCmdNewTag) {
        // What was typed is kept before the rows are built again for the new tag.
        if (!StoreEditsOrTell(dialog))
            return;
        CWaypoints::CPointEditor editor(&m_Point);
        CWaypoints::CPointProp* tag = editor.AddTag();
        static CWaypointPropertyDlg property;
        property.SetKind(tag->GetType());
        property.SetName(tag->GetName());
        property.SetValue(tag->GetValue());
        // The new tag stays in the record also when its dialog is cancelled.
        if (property.DoModal(dialog) != 0) {
            tag->SetValue(property.GetValue());
            tag->SetName(property.GetName());
        }
        BuildRows(dialog, m_Point, true);
        return;
    }
    if (command == kCmdDeleteTag) {
        const int row = GetFocusedRow();
        if (row < 0)
            return;
        if (!StoreEditsOrTell(dialog))
            return;
        if (!CWaypoints::CPointEditor(&m_Point).DeleteProperty(row))
            platform::MessageBox(nullptr, Tr(L"Only OSM Tags can be deleted"), Tr(L"Delete Tag"),
                                 platform::MB_ICONINFORMATION | platform::MB_OK);
        BuildRows(dialog, m_Point, false);
        return;
    }
    if (command >= kCmdCopyTags && command < kCmdCopyTags + kMaxTemplates && m_pWaypoints) {
        // What was typed is kept; the template's radius and tags replace the record's.
        if (!StoreEditsOrTell(dialog))
            return;
        {
            CGlobalLock lock;
            m_Point.CopyTags(m_pWaypoints->GetSearchResult(static_cast<size_t>(command - kCmdCopyTags)));
        }
        BuildRows(dialog, m_Point, false);
    }
}
