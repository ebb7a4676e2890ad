// The small interfaces through which producers (the atlas, the key map, the NMEA parser, the
// recent points, the monitors) hand lists to menus and list views without knowing which of
// the two they fill. Texts are borrowed for the duration of the call.
#pragma once

// A list of text items, each with an id (a menu, or a list view filled row by row).
class IListAcceptor {
public:
    virtual void AddItem(const wchar_t* text, int id) = 0;
    // Rewrites the text of the selected item.
    virtual void UpdateSelectedItem(const wchar_t* text) = 0;

protected:
    ~IListAcceptor() = default; // never deleted through this interface
};

// A table of rows and columns (a report-style list view).
class IListAcceptor2 {
public:
    // Column 0 inserts a new row (parameter 0 stores the row as its parameter) and returns
    // its index; another column sets that cell's text in the given row and returns success.
    virtual int AddItem(const wchar_t* text, int row, int column, int parameter) = 0;
    // Sets a cell of the current row, or of the selected row.
    virtual void SetCurrentItemText(const wchar_t* text, int column) = 0;
    virtual void SetSelectedItemText(const wchar_t* text, int column) = 0;

protected:
    ~IListAcceptor2() = default;
};

// Something that can rewrite one row of such a table, found by the row's parameter.
class IListAcceptor2Acceptor {
public:
    // Writes the cells of the item with that id into the acceptor's current row.
    virtual void FillItem(int id, IListAcceptor2& acceptor) = 0;

protected:
    ~IListAcceptor2Acceptor() = default;
};
