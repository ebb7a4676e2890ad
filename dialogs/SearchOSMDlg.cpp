#include "dialogs/SearchOSMDlg.h"

#include "dialogs/DialogText.h"
#include "display/GDIPainter.h"
#include "foundation/GlobalLock.h"
#include "foundation/TextCodec.h"
#include "online/UrlText.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "tracks/Waypoints.h"

using dialogs::Tr;

namespace {

// The UTF-8 text cut to at most `limit` bytes at the end of a whole character, so that a
// long text never sends half a character.
std::string CutUtf8(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string CSearchOSMDlg::BuildRequestUrl(const std::wstring& text)
{
    const std::wstring typed = text.size() > kMaxText ? text.substr(0, kMaxText) : text;
    return std::string(kServiceAddress) + "/namefinder/search.xml?find=" +
           PercentEncode(CutUtf8(WideToUtf8(typed), kMaxBytes));
}

void CSearchOSMDlg::InitDialog(HWND dialog)
{
    // The caption is the text of the menu item that opens the dialog.
    platform::SetWindowText(dialog, Tr(L"Search openstreetmap.org"));
    m_Edit.Create(dialog);
    m_Edit.SetText(L"");
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"Search");
    MapControl(kSoftKeyLeft, kCmdSearch);
    SetSoftKey(kSoftKeyRight, L"Close");
    MapControl(kSoftKeyRight, kCmdClose);
}

void CSearchOSMDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    PlaceControl(m_Edit);
}

void CSearchOSMDlg::OnCommand(HWND dialog, int command)
{
    switch (command) {
    case kCmdOk:
    case kCmdSearch: {
        const std::wstring text = m_Edit.GetText();
        // Nothing to look for: the dialog stays.
        if (text.empty())
            break;
        if (m_RequestSink)
            m_RequestSink(BuildRequestUrl(text));
        platform::EndDialog(dialog, 0);
        break;
    }
    case kCmdClose:
        platform::EndDialog(dialog, 0);
        break;
    default:
        break;
    }
}

void CSearchResultsDlg::InitDialog(HWND dialog)
{
    platform::SetWindowText(dialog, Tr(L"Search results"));
    m_List.Create(dialog, true);
    m_List.AddColumn(L"Place", 500);
    platform::ListViewDeleteAllItems(m_List.GetWindow());
    if (m_pResults) {
        CGlobalLock lock;
        m_pResults->EnumPoints(m_List);
    }
    CreateMenuBar(dialog, kMenuBarPlain);
    SetSoftKey(kSoftKeyLeft, L"To map");
    MapControl(kSoftKeyLeft, kCmdToMap);
    SetSoftKey(kSoftKeyRight, L"Close");
    MapControl(kSoftKeyRight, kCmdClose);
    SubclassList(m_List.GetWindow());
}

void CSearchResultsDlg::Layout(HWND dialog)
{
    m_nY = 0;
    ResetScroll(dialog);
    dialogs::PlaceListInClient(m_List, m_ClientRect);
}

void CSearchResultsDlg::OnCommand(HWND dialog, int command)
{
    switch (command) {
    case kCmdOk:
    case kCmdToMap: {
        if (platform::ListViewGetSelectionMark(m_List.GetWindow()) < 0)
            break;
        const int id = m_List.GetSelectedParam();
        bool found = false;
        GeoPoint position{0, 0};
        if (m_pResults) {
            CGlobalLock lock;
            // A newer reply may have replaced the results while the list was shown: the map
            // then stays where it is rather than jumping to the zero point.
            found = m_pResults->GetPoint(id).m_iId == id;
            position = m_pResults->GetPointPosition(id);
        }
        if (found && m_pPainter)
            m_pPainter->SetCenter(position, true);
        platform::EndDialog(dialog, 0);
        break;
    }
    case kCmdClose:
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
