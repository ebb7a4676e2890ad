/*
 * Puts the file name ahead of its folder in list rows that hold a path, and fits a list to its
 * window.
 */
#include "dialogs/DialogText.h"

#include "platform/Paths.h"
#include "platform/controls/Window.h"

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
    // With a single slash, as in "/a.map", the substring would be empty, so the root is given.
    const std::wstring folder =
        platform::FromHome(last == first ? std::wstring(L"/") : text.substr(first, last - first));
    // "Map /x/y/a.map" becomes "Map a.map (/x/y)", the folder as FromHome returns it.
    return text.substr(0, first) + name + L" (" + folder + L")";
}

void PlaceListInClient(CListView& list, const platform::gdi::Rect& client)
{
    list.Place(0, 0, client.right - client.left, client.bottom - client.top);
    platform::SetFocus(list.GetWindow());
}

} // namespace dialogs
