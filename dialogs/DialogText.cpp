/*
 * Shortens file paths for list rows by plain string work, and fits a dialog's list to its client
 * area.
 */
#include "dialogs/DialogText.h"

#include "platform/Paths.h"
#include "platform/controls/Window.h"

#include <cstdlib>

namespace dialogs {

std::wstring RowTextOfPath(const std::wstring& text)
{
    const size_t first = text.find(L'/');
    if (first == std::wstring::npos)
        return text;
    const size_t last = text.rfind(L'/');
    const std::wstring name = text.substr(last + 1);
    if (name.empty())
        return text;
    // A file right under the root would leave this empty, hence "/". In "+ /home/me/maps/a.img"
    // first is 2 and last is 15; with HOME at "/home/me" the row becomes "+ a.img (~/maps)".
    std::wstring folder = last == first ? std::wstring(L"/") : text.substr(first, last - first);
    const char* homeEnv = std::getenv("HOME");
    std::wstring home = homeEnv ? platform::FromUtf8(homeEnv) : std::wstring();
    while (home.size() > 1 && home.back() == L'/')
        home.pop_back();
    // The match must end at a slash or at the folder's end, or "/home/me2" would turn into "~2".
    if (home.size() > 1 && home[0] == L'/' && folder.compare(0, home.size(), home) == 0 &&
        (folder.size() == home.size() || folder[home.size()] == L'/'))
        folder = L"~" + folder.substr(home.size());
    return text.substr(0, first) + name + L" (" + folder + L")";
}

void PlaceListInClient(CListView& list, const platform::gdi::Rect& client)
{
    list.Place(0, 0, client.right - client.left, client.bottom - client.top);
    platform::SetFocus(list.GetWindow());
}

} // namespace dialogs
