/*
 * Fills a one-column list at opening from the painter, which calls back for each type's name;
 * after that, commands page through the list or close the dialog.
 */
#include "dialogs/UnknownPointTypesDlg.h"

#include "dialogs/DialogText.h"
#include "display/GDIPainter.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "vectormap/ElementTypes.h"

using dialogs::Tr;

void CUnknownPointTypesDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Unknown point types"));
    m_List.Create(dialog, true);
    m_List.AddColumn(L"Type", 200);
    // Emptied before the sources are looked at, so without a painter the list stays empty. Without
    // the element types, the callback answers with an empty name.
    platform::ListViewDeleteAllItems(m_List.GetWindow());
    if (m_pPainter) {
        const CElementTypes* types = m_pTypes;
        m_pPainter->ListUnknownPointTypes(m_List, [types](unsigned type) {
            return types ? types->GetPointTypeName(type) : std::wstring();
        });
    }
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Done");
    MapControl(kSoftKeyLeft, kCmdDone);
    SubclassList(m_List.GetWindow());
}

void CUnknownPointTypesDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    dialogs::PlaceListInClient(m_List, m_ClientRect);
}

void CUnknownPointTypesDlg::OnCommand(HWND dialog, int command)
{
    switch (command) {
    case kCmdDone:
        platform::EndDialog(dialog, 0);
        break;
    case kCmdPageDown:
    case kCmdPageUp:
        SendPageKey(m_List.GetWindow(), command);
        break;
    default:
        break;
    }
}
