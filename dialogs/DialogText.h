// Small helpers shared by the application dialogs.
#pragma once

#include "foundation/TranslationDictionary.h"
#include "ui/ListView.h"
#include "platform/gdi/GdiTypes.h"

#include <string>

namespace dialogs {

// The translation of a user-visible text.
inline const wchar_t* Tr(const wchar_t* text) { return Translate(GetTranslationDictionary(), text); }

// The list of a list-only dialog takes the whole client area and the focus.
void PlaceListInClient(CListView& list, const platform::gdi::Rect& client);

} // namespace dialogs
