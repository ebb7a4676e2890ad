// The report list view of the dialogs: rows of cells without a header, each row carrying a
// parameter (usually the id of what it shows). It is filled through the list interfaces, so
// the producers that fill menus (key maps, maps, recent points) fill it the same way.
#pragma once

#include "display/IListAcceptor.h"
#include "ui/Control.h"

#include <string>

class CListView : public CControl, public IListAcceptor, public IListAcceptor2 {
public:
    // The list every dialog makes: a child titled "ListView", 100 by 100 until the dialog's
    // layout places it, optionally keeping its rows sorted by their first cell.
    void Create(HWND parent, bool sorted);
    // Appends a left-aligned column of that width; the caption is translated, never shown.
    void AddColumn(const wchar_t* caption, int width);

    // IListAcceptor: a row per item, the id as requested row and as parameter.
    void AddItem(const wchar_t* text, int id) override;
    void UpdateSelectedItem(const wchar_t* text) override;

    // IListAcceptor2. Column 0 inserts a row (a row beyond the end goes to the end; parameter 0
    // stores the row) and returns its index; another column sets that cell of the row and
    // returns 1 on success, 0 otherwise.
    int AddItem(const wchar_t* text, int row, int column, int parameter) override;
    void SetCurrentItemText(const wchar_t* text, int column) override;
    void SetSelectedItemText(const wchar_t* text, int column) override;

    // The parameter of the row with the selection mark, or the (negative) mark without one.
    int GetSelectedParam() const;
    // Deletes the row with the selection mark; nothing when none.
    void DeleteSelected();
    // Lets the acceptor rewrite every row, found by the row's parameter, from the first on.
    void RefreshItems(IListAcceptor2Acceptor& acceptor);

    int GetCurrentRow() const { return m_nCurrentRow; }
    void SetCurrentRow(int row) { m_nCurrentRow = row; }

private:
    int m_nCurrentRow = 0;
};
