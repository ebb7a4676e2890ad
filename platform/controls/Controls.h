// Child controls that dialogs create in code: static text, a one-line edit field, a one-line
// list with a horizontal up-down spinner beside it, and a report list view without a header.
// The caller places and sizes them (MoveWindow); they take their parent's font and die with
// their parent. Everything here is for the user-interface thread.
#pragma once

#include "platform/controls/Window.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// --- Static text and edit field ---

// A static text with the caption, width by height.
HWND CreateStatic(HWND parent, const std::wstring& caption, int width, int height);
// A text too wide for the static is shown without its start ("…" in its place) rather than
// without its end: for a path, whose last name is the one that matters. The text itself is
// kept whole.
void StaticSetElideLeft(HWND text, bool elideLeft);
// A one-line edit field with a border, keeping the selection shown without the focus and
// scrolling horizontally when the text is longer than the field.
HWND CreateEdit(HWND parent, int width, int height);
// Selects the characters from start up to end of an edit field; an end of -1 (or past the
// text) reaches the end of the text.
void EditSetSel(HWND edit, int start, int end);

// --- One-line list with a spinner ---

// A list box that shows one entry at a time (with a border; it takes the focus with Tab).
HWND CreateListBox(HWND parent, int width, int height);
// Appends an entry; returns its index.
int ListBoxAddString(HWND list, const std::wstring& text);
// Inserts an entry before `index` (clamped to 0..count); returns its index, or -1.
int ListBoxInsertString(HWND list, int index, const std::wstring& text);
int ListBoxGetCount(HWND list);
// Selects the entry (and shows it); -1 clears the selection. False for an index out of range.
bool ListBoxSetCurSel(HWND list, int index);
// The selected index, or -1 when none is selected.
int ListBoxGetCurSel(HWND list);
// The entry's text; empty for an index out of range.
std::wstring ListBoxGetText(HWND list, int index);
void ListBoxResetContent(HWND list);

// A horizontal up-down spinner. With a buddy list box, its arrows and the buddy's left and
// right arrow keys select the previous and next entry, wrapping around at both ends.
HWND CreateUpDown(HWND parent, int width, int height);
void UpDownSetBuddy(HWND upDown, HWND list);
// The spinner's arrows, as a click on them does: step -1 (left) or +1 (right).
void UpDownStep(HWND upDown, int step);

// --- Report list view ---

// A list of rows and columns with no header; one row can be selected. With sorted set, each
// new row is inserted at its place by the text of its first column (case-insensitive).
HWND CreateListView(HWND parent, int width, int height, bool sorted);
// Inserts a column (index clamped to the end) with a left-aligned format, the width in pixels
// and a caption (never shown: the header is hidden). Returns its index or -1.
int ListViewInsertColumn(HWND list, int column, const std::wstring& caption, int width);
// Inserts a row at `row` (clamped to 0..count; a sorted list finds the place itself) with the
// text of column 0 and the parameter. Returns the new row's index, or -1.
int ListViewInsertItem(HWND list, int row, const std::wstring& text, long param);
// One row of a bulk insertion: the text of column 0 and the parameter.
struct ListViewRow {
    std::wstring text;
    long param = 0;
};
// Inserts the rows as that many ListViewInsertItem calls at the end would (a sorted list puts
// each at its place, rows of equal text in the order given), but at the cost of one: a list of
// a hundred thousand waypoints fills in a moment. It is interface work long enough that it
// must not run with the global lock held (debug builds check it as they check boxes).
void ListViewInsertItems(HWND list, const std::vector<ListViewRow>& rows);
// Sets the text of a cell. False when the row or the column does not exist.
bool ListViewSetItemText(HWND list, int row, int column, const std::wstring& text);
std::wstring ListViewGetItemText(HWND list, int row, int column);
// The row's parameter, or 0 when the row does not exist.
long ListViewGetItemParam(HWND list, int row);
// Changes the row's parameter; false when the row does not exist.
bool ListViewSetItemParam(HWND list, int row, long param);
int ListViewGetItemCount(HWND list);
int ListViewGetColumnCount(HWND list);
// The row that holds the selection mark (the row last selected), or -1.
int ListViewGetSelectionMark(HWND list);
// Selects the row, makes it the focused row and shows it; -1 clears the selection.
void ListViewSelectItem(HWND list, int row);
// A list that gets the focus with no row selected selects its current row (the first when it
// has none), so that the keys can act on a list of a single row. True while the selection is
// that automatic one: neither the person nor the program has selected a row since.
bool ListViewSelectionIsAutomatic(HWND list);
bool ListViewDeleteItem(HWND list, int row);
void ListViewDeleteAllItems(HWND list);

// Called when another row becomes the focused row (by the keys, a tap or ListViewSelectItem);
// the argument is its index, or -1 when no row has the focus.
void ListViewSetFocusHandler(HWND list, std::function<void(int row)> handler);
// Called when a row is activated (double tap, or Enter unless the key handler took it).
void ListViewSetActivateHandler(HWND list, std::function<void(int row)> handler);

// --- Keys of list controls ---

// Key presses and typed characters of a list box or list view go to the handler first. It
// gets the virtual-key code (platform/controls/KeyCodes.h) of a press, or 0 for a typed
// character without one, and the typed text; it returns true when it took the key, and the
// control does not see it then.
void SetControlKeyHandler(HWND control, std::function<bool(int virtualKey, const std::wstring& text)> handler);

} // namespace platform
