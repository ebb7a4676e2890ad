// Small helpers shared by the application dialogs.
#pragma once

#include "foundation/TranslationDictionary.h"
#include "ui/ListView.h"
#include "platform/gdi/GdiTypes.h"

#include <string>

namespace dialogs {

// The translation of a user-visible text.
inline const wchar_t* Tr(const wchar_t* text) { return Translate(GetTranslationDictionary(), text); }

// A row that names a file by its path, as "name (folder)" with the folder under the home
// folder written from "~": rows for two files in one long folder differ at their start,
// where a narrow screen still shows them. Text before the path's first '/' (the "+ " of a map
// row) stays in front; a text without a '/' is returned as it is.
std::wstring RowTextOfPath(const std::wstring& text);

// The list of a list-only dialog takes the whole client area and the focus.
void PlaceListInClient(CListView& list, const platform::gdi::Rect& client);

} // namespace dialogs
