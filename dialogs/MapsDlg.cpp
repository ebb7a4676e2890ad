/*
 * Lists the maps of an atlas and runs actions on them from the menu or the digit keys. The atlas
 * writes its rows through an adapter that reshapes the paths, and each row carries the map's id,
 * which OnCommand reads back to address the atlas. Actions that change what is loaded or enabled
 * redraw the map through the painter and then bring the list into line with the atlas.
 */
#include "dialogs/MapsDlg.h"

#include "dialogs/DialogText.h"
#include "display/GDIPainter.h"
#include "foundation/Options.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "vectormap/Atlas.h"

using dialogs::Tr;

namespace {

// The atlas's rows, with each path shown by its file name first.
class CMapRows : public IListAcceptor {
public:
    // Keeps a reference to the list without owning it, so an adapter is built on the stack for one
    // pass over the atlas and must not outlive the list.
    explicit CMapRows(CListView& list) : m_List(list) {}
    void AddItem(const wchar_t* text, int id) override
    {
        // A null text becomes an empty row. The temporary string lives until AddItem returns,
        // which is as long as its pointer may be used.
        m_List.AddItem(dialogs::RowTextOfPath(text ? text : L"").c_str(), id);
    }
    void UpdateSelectedItem(const wchar_t* text) override
    {
        m_List.UpdateSelectedItem(dialogs::RowTextOfPath(text ? text : L"").c_str());
    }

private:
    CListView& m_List;
};

} // namespace

void CMapsDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Maps"));
    m_List.Create(dialog, true);
    m_List.AddColumn(L"Filename", 500);
    Refill();
    CreateMenuBar(dialog, kMenuBarWithMenu);
    SubclassList(m_List.GetWindow());
    SetSoftKey(kSoftKeyLeft, L"Done");
    MapControl(kSoftKeyLeft, kCmdDone);
    SetSoftKey(kSoftKeyRight, L"Menu");
    m_Menu.AppendItem(Tr(L"Unload"), kCmdUnload);
    m_Menu.AppendItem(Tr(L"Activate/deactivate"), kCmdToggle);
    m_Menu.AppendItem(Tr(L"Center on map"), kCmdCenter);
    m_Menu.AppendItem(Tr(L"Information"), kCmdInformation);
    m_Menu.AppendItem(Tr(L"Unload all"), kCmdUnloadAll);
    if (GetOptions().Get(optDebugMode))
        m_Menu.AppendItem(Tr(L"Dump"), kCmdDump);
}

void CMapsDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    dialogs::PlaceListInClient(m_List, m_ClientRect);
}

void CMapsDlg::Refill()
{
    // The old rows go first, since ListMaps adds to whatever is there; without an atlas the list
    // stays empty.
    platform::ListViewDeleteAllItems(m_List.GetWindow());
    CMapRows rows(m_List);
    if (m_pAtlas)
        m_pAtlas->ListMaps(rows);
}

void CMapsDlg::Redraw()
{
    if (m_pPainter)
        m_pPainter->Redraw();
}

int CMapsDlg::TranslateKey(int virtualKey)
{
    // The digits map onto consecutive command numbers: '1' gives kCmdUnload and '3' gives
    // kCmdUnload + 2. Other keys keep their meaning from the base dialog.
    if (virtualKey >= '1' && virtualKey <= '5')
        return kCmdUnload + (virtualKey - '1');
    return CMADialog::TranslateKey(virtualKey);
}

void CMapsDlg::OnCommand(HWND dialog, int command)
{
    if (command == kCmdDone) {
        platform::EndDialog(dialog, 0);
        return;
    }
    if (command == kCmdPageDown || command == kCmdPageUp) {
        SendPageKey(m_List.GetWindow(), command);
        return;
    }
    // Done and the page keys are handled above, so the dialog can still be scrolled and closed
    // without an atlas.
    if (!m_pAtlas)
        return;
    // Handled ahead of the row check because it needs no marked row. Any answer but Yes leaves the
    // atlas and the list as they were.
    if (command == kCmdUnloadAll) {
        if (platform::MessageBox(dialog, Tr(L"Are you sure"), Tr(L"Unload all"),
                                 platform::MB_ICONWARNING | platform::MB_YESNO) == platform::IDYES) {
            m_pAtlas->RemoveAll();
            Redraw();
            Refill();
        }
        return;
    }
    // The other actions work on the marked row; without one they do nothing.
    if (command < kCmdUnload || command > kCmdDump)
        return;
    const int mapId = m_List.GetSelectedParam();
    if (platform::ListViewGetSelectionMark(m_List.GetWindow()) < 0)
        return;
    switch (command) {
    case kCmdUnload:
        m_pAtlas->RemoveMap(mapId);
        Redraw();
        m_List.DeleteSelected();
        break;
    case kCmdToggle: {
        m_pAtlas->ToggleEnabled(mapId);
        Redraw();
        // The changed row goes through the same adapter as the first fill, or its path would
        // switch back to the long form.
        CMapRows rows(m_List);
        m_pAtlas->UpdateListItem(mapId, rows);
        break;
    }
    // The dialog closes afterwards, with or without a painter, to uncover the map.
    case kCmdCenter:
        if (m_pPainter)
            m_pPainter->SetCenter(m_pAtlas->GetMapById(mapId).GetCentre(), true);
        platform::EndDialog(dialog, 0);
        break;
    case kCmdInformation: {
        CIMGFile& file = m_pAtlas->GetMapById(mapId);
        const std::wstring text = std::wstring(Tr(L"Filename: ")) + file.GetFileName() + L"\n" + Tr(L"Loaded: ") +
                                  (file.IsParsed() ? Tr(L"Yes") : Tr(L"No")) + L"\n";
        platform::MessageBox(nullptr, text, Tr(L"Map information"), platform::MB_ICONINFORMATION | platform::MB_OK);
        break;
    }
    case kCmdDump:
        // Only offered in debug mode; a key never reaches it.
        m_pAtlas->GetMapById(mapId).ExtractSubfiles();
        break;
    default:
        break;
    }
}
