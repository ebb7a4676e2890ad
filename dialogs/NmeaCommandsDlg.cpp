/*
 * Shows the sentences a borrowed parser holds as rows of a list and saves them to a chosen text
 * file. The rows are filled once, as the dialog opens, while saving asks the parser again instead
 * of reading the rows, so the file need not match the screen.
 */
#include "dialogs/NmeaCommandsDlg.h"

#include "dialogs/DialogText.h"
#include "gps/NMEAParser.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "ui/FileDlg.h"

using dialogs::Tr;

void CNmeaCommandsDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"NMEA commands"));
    m_List.Create(dialog, true);
    m_List.AddColumn(L"Command", 400);
    platform::ListViewDeleteAllItems(m_List.GetWindow());
    // Without a parser the dialog still opens, with an empty list.
    if (m_pParser)
        m_pParser->ListSentences(m_List);
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Done");
    MapControl(kSoftKeyLeft, kCmdDone);
    SetSoftKey(kSoftKeyRight, L"Save");
    MapControl(kSoftKeyRight, kCmdSave);
    // Needs the list's window, so it comes after Create.
    SubclassList(m_List.GetWindow());
}

void CNmeaCommandsDlg::Layout(HWND dialog)
{
    // Placement starts again from the top at each layout.
    m_nY = 0;
    ResetScroll(dialog);
    dialogs::PlaceListInClient(m_List, m_ClientRect);
}

void CNmeaCommandsDlg::OnCommand(HWND dialog, int command)
{
    switch (command) {
    case kCmdDone:
        platform::EndDialog(dialog, 0);
        break;
    case kCmdSave: {
        // Zeroed so that the test of file[0] below also turns away an accepted chooser that left
        // no name.
        wchar_t file[kFileDlgBufferLength] = {};
        FileDlgRequest request;
        InitFileDlgRequest(request, dialog, Tr(L"Text"), L"*.txt", file, false, false, false);
        // A cancelled chooser leaves the dialog as it was.
        if (ShowSaveFileDlg(request) && file[0] && m_pParser) {
            // Written without the global lock (a slow card never holds the GPS thread up); a
            // failure is said once, with the file and the reason.
            std::wstring error;
            if (!m_pParser->SaveSentences(file, error))
                platform::MessageBox(dialog, std::wstring(Tr(L"Cannot save the NMEA commands: ")) + error,
                                     Tr(L"NMEA commands"), platform::MB_ICONWARNING | platform::MB_OK);
        }
        break;
    }
    // Paging is passed on to the list and leaves the dialog open.
    case kCmdPageDown:
    case kCmdPageUp:
        SendPageKey(m_List.GetWindow(), command);
        break;
    default:
        break;
    }
}
