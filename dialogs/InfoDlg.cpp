#include "dialogs/InfoDlg.h"

#include "dialogs/DialogText.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"


void CInfoDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, m_Title);
    m_List.Create(dialog, false);
    m_List.AddColumn(L"Info", 500);
    platform::ListViewDeleteAllItems(m_List.GetWindow());
    // Consecutive line feeds count as one: blank lines of the text vanish.
    int row = 0;
    size_t start = 0;
    while (start < m_Body.size()) {
        size_t end = m_Body.find(L'\n', start);
        if (end == std::wstring::npos)
            end = m_Body.size();
        if (end > start)
            static_cast<IListAcceptor&>(m_List).AddItem(m_Body.substr(start, end - start).c_str(), row++);
        start = end + 1;
    }
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Ok");
    MapControl(kSoftKeyLeft, kCmdOk);
    // The list is not subclassed: the digit keys have no meaning here.
}

void CInfoDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    dialogs::PlaceListInClient(m_List, m_ClientRect);
}

void CInfoDlg::OnCommand(HWND dialog, int command)
{
    if (command == kCmdOk)
        platform::EndDialog(dialog, 1);
}
