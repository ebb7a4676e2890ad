#include "dialogs/DialogText.h"

#include "platform/controls/Window.h"

namespace dialogs {

void PlaceListInClient(CListView& list, const platform::gdi::Rect& client)
{
    list.Place(0, 0, client.right - client.left, client.bottom - client.top);
    platform::SetFocus(list.GetWindow());
}

} // namespace dialogs
