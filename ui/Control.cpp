#include "ui/Control.h"

#include "platform/controls/Controls.h"

#include <algorithm>
#include <cwchar>

bool CControl::Place(int x, int y, int width, int height) { return platform::MoveWindow(m_hWnd, x, y, width, height); }

void CControl::SetText(const std::wstring& text) { platform::SetWindowText(m_hWnd, text); }

std::wstring CControl::GetText() const { return platform::GetWindowText(m_hWnd); }

void CText::Create(HWND parent, const std::wstring& caption)
{
    const int height = platform::GetTextHeight(parent);
    m_hWnd = platform::CreateStatic(parent, caption, 100, height);
}

void CEditText::Create(HWND parent)
{
    const int height = platform::GetTextHeight(parent);
    m_hWnd = platform::CreateEdit(parent, 100, height + 2);
}

void CCombo::Create(HWND parent)
{
    const int height = platform::GetTextHeight(parent);
    m_hWnd = platform::CreateListBox(parent, 100, 2 * height - 1);
    m_hUpDown = platform::CreateUpDown(parent, 0, 0);
    // An index kept from an earlier list would point at the wrong entry in this new one.
    m_nExtra = -1;
    platform::UpDownSetBuddy(m_hUpDown, m_hWnd);
}

bool CCombo::Place(int x, int y, int width, int height)
{
    // The spinner takes the last tenth, but never less than two squares of the field's height:
    // each arrow is at least a row high wide, a target for a finger also on a narrow screen
    // (never more than half the field, so the value keeps room).
    const int tenth = width - width * 9 / 10;
    const int spinner = std::max(tenth, std::min(2 * height, width / 2));
    const int listWidth = width - spinner;
    const bool listMoved = platform::MoveWindow(m_hWnd, x, y, listWidth, height);
    const bool spinnerMoved = platform::MoveWindow(m_hUpDown, x + listWidth, y, spinner, height);
    return listMoved && spinnerMoved;
}

void CCombo::AddString(const std::wstring& text) { platform::ListBoxAddString(m_hWnd, text); }

void CCombo::AddNumber(int value, int current)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%d", value);
    const int index = platform::ListBoxAddString(m_hWnd, text);
    if (value == current)
        platform::ListBoxSetCurSel(m_hWnd, index);
}

void CCombo::AddItem(const std::wstring& text, const std::wstring& current)
{
    // With duplicate texts equal to current, the last one added ends up selected.
    const int index = platform::ListBoxAddString(m_hWnd, text);
    if (text == current)
        platform::ListBoxSetCurSel(m_hWnd, index);
}

void CCombo::Select(int index) { platform::ListBoxSetCurSel(m_hWnd, index); }

void CCombo::KeepCurrent(const std::wstring& current, int index)
{
    if (GetSelection() >= 0)
        return;
    // Entries from this position on move down by one: inserting at 0 turns old entry 0 into 1, so
    // callers mapping indexes to values must allow for it.
    m_nExtra = platform::ListBoxInsertString(m_hWnd, index, current);
    if (m_nExtra >= 0)
        platform::ListBoxSetCurSel(m_hWnd, m_nExtra);
}

int CCombo::GetSelection() const { return platform::ListBoxGetCurSel(m_hWnd); }

std::wstring CCombo::GetSelectedText() const
{
    const int index = GetSelection();
    return index < 0 ? std::wstring() : platform::ListBoxGetText(m_hWnd, index);
}
