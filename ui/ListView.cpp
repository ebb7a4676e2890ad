#include "ui/ListView.h"

#include "foundation/TranslationDictionary.h"
#include "platform/controls/Controls.h"

void CListView::Create(HWND parent, bool sorted) { m_hWnd = platform::CreateListView(parent, 100, 100, sorted); }

void CListView::AddColumn(const wchar_t* caption, int width)
{
    platform::ListViewInsertColumn(m_hWnd, platform::ListViewGetColumnCount(m_hWnd), Translate(GetTranslationDictionary(), caption), width);
}

void CListView::AddItem(const wchar_t* text, int id) { AddItem(text, id, 0, id); }

void CListView::UpdateSelectedItem(const wchar_t* text) { SetSelectedItemText(text, 0); }

int CListView::AddItem(const wchar_t* text, int row, int column, int parameter)
{
    // The requested row is stored, not the index it lands on: row 40 with parameter 0 keeps 40
    // even in a list of three rows.
    if (parameter == 0)
        parameter = row;
    const std::wstring s = text ? text : L"";
    if (column == 0)
        return platform::ListViewInsertItem(m_hWnd, row, s, parameter);
    return platform::ListViewSetItemText(m_hWnd, row, column, s) ? 1 : 0;
}

void CListView::AddRows(const CListViewRows& rows)
{
    platform::ListViewInsertItems(m_hWnd, rows.GetRows());
}

void CListView::SetCurrentItemText(const wchar_t* text, int column)
{
    platform::ListViewSetItemText(m_hWnd, m_nCurrentRow, column, text ? text : L"");
}

void CListView::SetSelectedItemText(const wchar_t* text, int column)
{
    const int mark = platform::ListViewGetSelectionMark(m_hWnd);
    if (mark >= 0)
        platform::ListViewSetItemText(m_hWnd, mark, column, text ? text : L"");
}

int CListView::GetSelectedParam() const
{
    const int mark = platform::ListViewGetSelectionMark(m_hWnd);
    if (mark < 0)
        return mark;
    return static_cast<int>(platform::ListViewGetItemParam(m_hWnd, mark));
}

void CListView::DeleteSelected()
{
    const int mark = platform::ListViewGetSelectionMark(m_hWnd);
    if (mark >= 0)
        platform::ListViewDeleteItem(m_hWnd, mark);
}

void CListView::RefreshItems(IListAcceptor2Acceptor& acceptor)
{
    const int count = platform::ListViewGetItemCount(m_hWnd);
    for (int row = 0; row < count; ++row) {
        // Set before FillItem, whose SetCurrentItemText calls write to this row. The count is
        // taken once, so FillItem must not add or delete rows.
        m_nCurrentRow = row;
        const int param = static_cast<int>(platform::ListViewGetItemParam(m_hWnd, row));
        acceptor.FillItem(param, *this);
    }
}
