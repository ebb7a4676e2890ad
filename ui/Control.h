// Thin wrappers around the child controls that dialogs create in code: the base CControl that
// can be placed, a static text CText, a one-line edit field CEditText, and the spinner list
// CCombo (a one-line list with a horizontal up-down beside it) with its variant CEditCombo.
// A control does not destroy its window: it dies with its dialog.
#pragma once

#include "platform/controls/Window.h"

#include <string>

using platform::HWND;

class CControl {
public:
    CControl() = default;
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;
    virtual ~CControl() = default;

    // Moves and sizes the control without changing the order of windows or activating it;
    // whether that succeeded.
    virtual bool Place(int x, int y, int width, int height);

    void SetText(const std::wstring& text);
    // The whole window text, however long.
    std::wstring GetText() const;

    HWND GetWindow() const { return m_hWnd; }

protected:
    HWND m_hWnd = nullptr;
};

// A static text, as wide as 100 pixels and as tall as the parent's text.
class CText : public CControl {
public:
    CText() = default;
    CText(HWND parent, const std::wstring& caption) { Create(parent, caption); }
    void Create(HWND parent, const std::wstring& caption);
};

// A one-line edit field, as tall as the parent's text plus 2.
class CEditText : public CControl {
public:
    void Create(HWND parent);
};

// The spinner list: the list box is the control's window, the up-down sits to its right.
class CCombo : public CControl {
public:
    void Create(HWND parent);
    // The list takes nine tenths of the width (rounded down), the spinner the rest, but at
    // least twice the height (one row-high square per arrow) up to half the width; both get
    // the height. True only when both moves succeed.
    bool Place(int x, int y, int width, int height) override;

    void AddString(const std::wstring& text);
    // Appends the value formatted with "%d" and selects it when it equals current.
    void AddNumber(int value, int current);
    // Appends the text and selects it when it equals current (case-sensitive).
    void AddItem(const std::wstring& text, const std::wstring& current);
    void Select(int index);
    // When no entry is selected, inserts `current` before `index` as an extra entry and selects
    // it: a stored value that is none of the entries shows as what it is, and it stays the
    // value unless the person picks another entry.
    void KeepCurrent(const std::wstring& current, int index);
    // The index of the extra entry, -1 when there is none.
    int GetExtraIndex() const { return m_nExtra; }
    // True while the extra entry is the selected one.
    bool IsExtraSelected() const { return m_nExtra >= 0 && GetSelection() == m_nExtra; }
    // The selected index, -1 when none.
    int GetSelection() const;
    // The selected entry's text; empty when none is selected.
    std::wstring GetSelectedText() const;

    HWND GetUpDown() const { return m_hUpDown; }

private:
    HWND m_hUpDown = nullptr;
    int m_nExtra = -1;
};

// The same spinner list, for fields whose entries the user picks rather than types.
class CEditCombo : public CCombo {};
