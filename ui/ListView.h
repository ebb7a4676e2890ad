// The report list view of the dialogs: rows of cells without a header, each row carrying a
// parameter (usually the id of what it shows). It is filled through the list interfaces, so
// the producers that fill menus (key maps, maps, recent points) fill it the same way.
#pragma once

#include "display/IListAcceptor.h"
#include "platform/controls/Controls.h"
#include "ui/Control.h"

#include <string>
#include <vector>

// Rows taken from a producer into memory, to go into a list view later in one piece: a
// producer that must run under the global lock hands its rows over quickly, and the list is
// filled after the lock is released.
class CListViewRows : public IListAcceptor {
public:
    void AddItem(const wchar_t* text, int id) override { m_Rows.push_back({text ? text : L"", id}); }
    void UpdateSelectedItem(const wchar_t*) override {}

    const std::vector<platform::ListViewRow>& GetRows() const { return m_Rows; }

private:
    std::vector<platform::ListViewRow> m_Rows;
};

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
    // All the rows at once, as IListAcceptor::AddItem of each would add them; never under
    // the global lock.
    void AddRows(const CListViewRows& rows);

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
