#include "platform/controls/Controls.h"

#include "platform/controls/KeyCodes.h"
#include "platform/controls/ModalGuard.h"
#include "platform/controls/QtWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace platform {

namespace {

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

using KeyHandler = std::function<bool(int, const std::wstring&)>;

// Offers a key press to the handler of a control; true when the handler took it. A held
// Enter acts once: its repeats would act again on whatever the first press led to (a folder
// entered, and then its first row), so they are taken and dropped here.
bool OfferKey(const KeyHandler& handler, QKeyEvent* event)
{
    if (event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return true;
    }
    if (!handler)
        return false;
    if (handler(VirtualKeyFromQtKey(event->key()), event->text().toStdWString())) {
        event->accept();
        return true;
    }
    return false;
}

class UpDown;

// The one-line list: a list box as tall as one entry, which a spinner steps through. What it
// shows is always the selected entry: a swipe or a wheel notch steps it as the arrows do (one
// entry per row height swiped), and no gesture or key scrolls the view past the selection or
// clears it, so what Ok stores is what the person saw.
class OneLineList : public QListWidget {
public:
    explicit OneLineList(QWidget* parent) : QListWidget(parent)
    {
        setObjectName("listbox");
        setSelectionMode(QAbstractItemView::SingleSelection);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::Box);
        setFrameShadow(QFrame::Plain);
        setLineWidth(2);
        setAutoScroll(false);
        setDragEnabled(false);
        MarkFocus(false);
    }

    // Selects the entry `step` places on. In C++ the remainder of a negative number is not
    // positive, so n is added before the second remainder: with 3 entries, row 0 and step -1 give
    // -1 and then 2, while row 2 and step 1 give 0. With no current row, a forward step starts at
    // the first entry and any other at the last.
    void Step(int step)
    {
        const int n = count();
        // An empty list must leave here, as the remainder below would divide by 0.
        if (n == 0)
            return;
        const int cur = currentRow();
        int next;
        if (cur < 0)
            next = step > 0 ? 0 : n - 1;
        else
            next = ((cur + step) % n + n) % n;
        setCurrentRow(next);
        ShowCurrent();
    }

    // The selected entry fills the list, alone: no sliver of the next one shows, so a tap
    // never picks a value that is half hidden.
    void ShowCurrent()
    {
        QListWidgetItem* current = currentItem();
        if (current)
            scrollToItem(current, QAbstractItemView::PositionAtTop);
        else if (count() > 0)
            scrollToItem(item(0), QAbstractItemView::PositionAtTop);
    }

    KeyHandler keyHandler;
    bool stepsOnArrows = false; // set once a spinner has the list as its buddy

protected:
    // The rows carry a fixed size hint, so a new list size has to be written into them again; with
    // the old height a neighbour would show or a gap would open.
    void resizeEvent(QResizeEvent* event) override
    {
        QListWidget::resizeEvent(event);
        FitRows();
    }

    // A finger or the stylus (touch arrives here as the mouse events Qt makes of it): a
    // vertical swipe steps the list, upwards to the next entry, as if the rows moved with the
    // finger; a tap only gives the focus.
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        setFocus(Qt::MouseFocusReason);
        if (event->button() != Qt::LeftButton)
            return;
        // On the screen, not in the list: the dialog may scroll the list into view under a
        // finger that stays where it is.
        m_bSwiping = true;
        m_nSwipeY = static_cast<int>(event->globalPosition().y());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        event->accept();
        if (!m_bSwiping)
            return;
        // Counted from where the last step was taken: each step takes a whole row height of
        // travel either way, and a finger that trembles at a row's edge steps only once.
        const int row = std::max(1, viewport()->height());
        const int steps = (m_nSwipeY - static_cast<int>(event->globalPosition().y())) / row;
        if (steps != 0) {
            Step(steps);
            m_nSwipeY -= steps * row;
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_bSwiping && event->button() == Qt::LeftButton) {
            mouseMoveEvent(event);
            m_bSwiping = false;
        }
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

    // One step per notch, the wheel turned away from the person going back, as a list scrolls.
    void wheelEvent(QWheelEvent* event) override
    {
        event->accept();
        setFocus(Qt::MouseFocusReason); // marked as the field that changes
        m_nWheel += event->angleDelta().y();
        while (m_nWheel >= 120) {
            m_nWheel -= 120;
            Step(-1);
        }
        while (m_nWheel <= -120) {
            m_nWheel += 120;
            Step(1);
        }
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QListWidget::focusInEvent(event);
        MarkFocus(true);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QListWidget::focusOutEvent(event);
        MarkFocus(false);
        m_bSwiping = false;
    }

public:
    // Every row as tall as the list: one whole row in view.
    void FitRows()
    {
        const QSize row(std::max(1, viewport()->width()), std::max(1, viewport()->height()));
        // Only rows whose hint differs are touched, because setting a hint counts as a data change
        // and makes the view lay out again.
        for (int i = 0; i < count(); ++i)
            if (item(i)->sizeHint() != row)
                item(i)->setSizeHint(row);
        ShowCurrent();
    }

    // Left and right spin, as on the handheld's spinners; up and down go on to the dialog,
    // which moves to the previous or next field. No other key reaches the list box: its own
    // keys would scroll past the selection, jump by a typed letter or clear the selection.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (OfferKey(keyHandler, event))
            return;
        if (stepsOnArrows && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
            Step(event->key() == Qt::Key_Left ? -1 : 1);
            event->accept();
            return;
        }
        event->ignore();
    }

private:
    // The focused spinner is framed in the highlight colour and shows its value highlighted;
    // the others have a grey frame and show their value as plain text, so a keypad user sees
    // at once which field the arrows spin. The frame keeps its width: the row under a finger
    // must not change its height when the focus comes.
    void MarkFocus(bool focused)
    {
        QPalette p = palette();
        const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
        const QColor frame = base.color(QPalette::Active, focused ? QPalette::Highlight : QPalette::Mid);
        const QColor row = base.color(QPalette::Active, focused ? QPalette::Highlight : QPalette::Base);
        const QColor text = base.color(QPalette::Active, focused ? QPalette::HighlightedText : QPalette::Text);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::WindowText, frame);
            p.setColor(group, QPalette::Highlight, row);
            p.setColor(group, QPalette::HighlightedText, text);
        }
        setPalette(p);
    }

    bool m_bSwiping = false;
    int m_nSwipeY = 0; // on the screen, where the finger was at the last step (or the press)
    int m_nWheel = 0;
};

// The horizontal spinner: two arrows that step the buddy list, wrapping at both ends.
class UpDown : public QWidget {
public:
    explicit UpDown(QWidget* parent) : QWidget(parent)
    {
        setObjectName("msctls_updown32");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* left = new QToolButton(this);
        left->setArrowType(Qt::LeftArrow);
        auto* right = new QToolButton(this);
        right->setArrowType(Qt::RightArrow);
        for (QToolButton* b : {left, right}) {
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            layout->addWidget(b);
        }
        // A tap on an arrow makes its field the focused one, marked as the one that changes.
        connect(left, &QToolButton::clicked, this, [this] { Tap(-1); });
        connect(right, &QToolButton::clicked, this, [this] { Tap(1); });
    }

    void Step(int step)
    {
        if (buddy)
            buddy->Step(step);
    }

    void Tap(int step)
    {
        if (buddy)
            buddy->setFocus(Qt::MouseFocusReason);
        Step(step);
    }

    // Set by UpDownSetBuddy and not owned; while it is null the arrows have no effect.
    OneLineList* buddy = nullptr;
};

// The report list view: rows of cells under a hidden header.
class ReportList : public QTreeWidget {
public:
    ReportList(QWidget* parent, bool sorted) : QTreeWidget(parent), sorted(sorted)
    {
        setObjectName("ListView");
        setHeaderHidden(true);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setFocusPolicy(Qt::StrongFocus);
        setColumnCount(0);
        connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
            if (focusHandler)
                focusHandler(current ? indexOfTopLevelItem(current) : -1);
        });
        connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
            if (!m_bSelectingForFocus)
                automaticSelection = false;
        });
        // Enter activates the current row; taps are counted in the mouse handlers below.
        connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
            if (activateHandler && item && !m_bInMouse)
                activateHandler(indexOfTopLevelItem(item));
        });
    }

    // The bounds check behind the row functions: an index below 0 or past the last row gives null.
    QTreeWidgetItem* Row(int row) const { return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr; }

    // Fixed at creation. It only decides where ListViewInsertItem puts a new row; nothing sorts
    // the rows again later.
    const bool sorted;
    int columns = 0;
    std::function<void(int)> focusHandler;
    std::function<void(int)> activateHandler;
    KeyHandler keyHandler;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (OfferKey(keyHandler, event))
            return;
        QTreeWidget::keyPressEvent(event);
    }

    // A list that gets the focus with no row selected selects its current row (the first
    // when there is none): a keypad user can then act on it at once, also in a list of a
    // single row, where the arrows have nowhere to move to select it.
    void focusInEvent(QFocusEvent* event) override
    {
        QTreeWidget::focusInEvent(event);
        SelectForFocus();
    }

    // Rows that come while the list has the focus (a list filled after it was shown) are
    // reached the same way, once the filling is done.
    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        QTreeWidget::rowsInserted(parent, start, end);
        if (m_bSelectPending || !hasFocus())
            return;
        m_bSelectPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bSelectPending = false;
                if (hasFocus())
                    SelectForFocus();
            },
            Qt::QueuedConnection);
    }

    void SelectForFocus()
    {
        if (!selectedItems().isEmpty() || topLevelItemCount() == 0)
            return;
        QTreeWidgetItem* item = currentItem() ? currentItem() : topLevelItem(0);
        m_bSelectingForFocus = true;
        if (item != currentItem())
            setCurrentItem(item); // tells the focus handler
        item->setSelected(true);
        m_bSelectingForFocus = false;
        automaticSelection = true;
        scrollToItem(item);
    }

public:
    // True while the selection is the one that the focus made and nobody changed since.
    bool automaticSelection = false;

private:
    bool m_bSelectingForFocus = false;
    bool m_bSelectPending = false;

protected:

    // A stylus or a finger: the first tap on a row selects it, a second tap on the selected
    // row (a double tap is one) activates it.
    void mousePressEvent(QMouseEvent* event) override
    {
        // Decided before Qt handles the press, because that handling selects the row: asked
        // afterwards, a first tap would look like a second one.
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        m_pSecondTap = item && item == currentItem() && item->isSelected() && event->button() == Qt::LeftButton
                           ? item
                           : nullptr;
        m_bInMouse = true;
        QTreeWidget::mousePressEvent(event);
        m_bInMouse = false;
    }
    // Qt delivers a double tap as press, release, double click, release. The first press selects
    // the row, the double click arms m_pSecondTap and the last release activates.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Taken as the second press, so that a double tap activates once and a single-click
        // style activates nothing by itself.
        mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Taken and cleared first, so one press leads to at most one activation, even when the
        // handler opens a dialog with its own event loop.
        QTreeWidgetItem* pressed = m_pSecondTap;
        m_pSecondTap = nullptr;
        m_bInMouse = true;
        QTreeWidget::mouseReleaseEvent(event);
        m_bInMouse = false;
        // The release must still be on the armed row; sliding off it cancels the activation.
        if (pressed && event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) == pressed &&
            activateHandler)
            activateHandler(indexOfTopLevelItem(pressed));
    }

private:
    QTreeWidgetItem* m_pSecondTap = nullptr;
    bool m_bInMouse = false;
};

// A static text; one that shows a path can give up its start rather than its end, where
// the name that matters is.
class StaticText : public QLabel {
public:
    StaticText(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    bool elideLeft = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect area = contentsRect();
        if (!elideLeft || fontMetrics().horizontalAdvance(text()) <= area.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter),
                         fontMetrics().elidedText(text(), Qt::ElideLeft, area.width()));
    }
};

// dynamic_cast gives null for a handle of another kind of control, which is how the functions
// below notice a wrong handle.
OneLineList* ListBoxOf(HWND h) { return dynamic_cast<OneLineList*>(WidgetOf(h)); }
UpDown* UpDownOf(HWND h) { return dynamic_cast<UpDown*>(WidgetOf(h)); }
ReportList* ListViewOf(HWND h) { return dynamic_cast<ReportList*>(WidgetOf(h)); }

// The row's parameter is kept under this role in column 0, apart from the displayed text.
constexpr int kParamRole = Qt::UserRole;

} // namespace

HWND CreateStatic(HWND parent, const std::wstring& caption, int width, int height)
{
    EnsureWidgetApplication();
    auto* label = new StaticText(ToQString(caption), WidgetOf(parent));
    label->setObjectName("Text");
    label->setGeometry(0, 0, width, height);
    label->setVisible(true);
    return HandleOf(label);
}

void StaticSetElideLeft(HWND text, bool elideLeft)
{
    if (auto* label = dynamic_cast<StaticText*>(WidgetOf(text))) {
        label->elideLeft = elideLeft;
        label->update();
    }
}

HWND CreateEdit(HWND parent, int width, int height)
{
    EnsureWidgetApplication();
    auto* edit = new QLineEdit(WidgetOf(parent));
    edit->setObjectName("EditText");
    edit->setGeometry(0, 0, width, height);
    edit->setVisible(true);
    return HandleOf(edit);
}

void EditSetSel(HWND edit, int start, int end)
{
    auto* e = dynamic_cast<QLineEdit*>(WidgetOf(edit));
    if (!e)
        return;
    const int length = static_cast<int>(e->text().size());
    // start is clamped first because it is the lower bound for end, and std::clamp needs its
    // bounds in order. In "abcdef", 2 and 4 select "cd", 4 and -1 select "ef", and 4 and 2 give a
    // length of 0.
    start = std::clamp(start, 0, length);
    end = end < 0 ? length : std::clamp(end, start, length);
    e->setSelection(start, end - start);
}

HWND CreateListBox(HWND parent, int width, int height)
{
    EnsureWidgetApplication();
    auto* list = new OneLineList(WidgetOf(parent));
    list->setGeometry(0, 0, width, height);
    list->setVisible(true);
    return HandleOf(list);
}

int ListBoxAddString(HWND list, const std::wstring& text)
{
    OneLineList* l = ListBoxOf(list);
    if (!l)
        return -1;
    l->addItem(ToQString(text));
    // A new entry has no size hint yet; FitRows gives it the height of the list and scrolls back
    // to the selected entry.
    l->FitRows();
    return l->count() - 1;
}

int ListBoxInsertString(HWND list, int index, const std::wstring& text)
{
    OneLineList* l = ListBoxOf(list);
    if (!l)
        return -1;
    index = std::clamp(index, 0, l->count());
    l->insertItem(index, ToQString(text));
    l->FitRows();
    return index;
}

int ListBoxGetCount(HWND list)
{
    OneLineList* l = ListBoxOf(list);
    return l ? l->count() : 0;
}

bool ListBoxSetCurSel(HWND list, int index)
{
    OneLineList* l = ListBoxOf(list);
    if (!l || index < -1 || index >= l->count())
        return false;
    // Clears both states: the current row, from which Step counts, and the selection, which
    // ListBoxGetCurSel reports.
    if (index < 0) {
        l->setCurrentRow(-1);
        l->clearSelection();
        return true;
    }
    l->setCurrentRow(index);
    l->ShowCurrent();
    return true;
}

int ListBoxGetCurSel(HWND list)
{
    OneLineList* l = ListBoxOf(list);
    if (!l)
        return -1;
    // Qt keeps the selection and the current row apart, so a row that is current without being
    // selected does not count.
    const QList<QListWidgetItem*> selected = l->selectedItems();
    return selected.isEmpty() ? -1 : l->row(selected.first());
}

std::wstring ListBoxGetText(HWND list, int index)
{
    OneLineList* l = ListBoxOf(list);
    if (!l || index < 0 || index >= l->count())
        return {};
    return l->item(index)->text().toStdWString();
}

void ListBoxResetContent(HWND list)
{
    if (OneLineList* l = ListBoxOf(list))
        l->clear();
}

HWND CreateUpDown(HWND parent, int width, int height)
{
    EnsureWidgetApplication();
    auto* upDown = new UpDown(WidgetOf(parent));
    upDown->setGeometry(0, 0, width, height);
    upDown->setVisible(true);
    return HandleOf(upDown);
}

void UpDownSetBuddy(HWND upDown, HWND list)
{
    UpDown* u = UpDownOf(upDown);
    if (!u)
        return;
    // The old buddy loses its arrow keys before the new one gets them; in this order, setting the
    // same list again leaves them on. A handle that is no list box just unlinks the spinner.
    if (u->buddy)
        u->buddy->stepsOnArrows = false;
    u->buddy = ListBoxOf(list);
    if (u->buddy)
        u->buddy->stepsOnArrows = true;
}

void UpDownStep(HWND upDown, int step)
{
    if (UpDown* u = UpDownOf(upDown))
        u->Step(step);
}

HWND CreateListView(HWND parent, int width, int height, bool sorted)
{
    EnsureWidgetApplication();
    auto* list = new ReportList(WidgetOf(parent), sorted);
    list->setGeometry(0, 0, width, height);
    list->setVisible(true);
    return HandleOf(list);
}

int ListViewInsertColumn(HWND list, int column, const std::wstring& caption, int width)
{
    ReportList* l = ListViewOf(list);
    if (!l || column < 0)
        return -1;
    // With two columns, an index of 5 becomes 2 and appends.
    column = std::min(column, l->columns);
    ++l->columns;
    l->setColumnCount(l->columns);
    // Existing cells move one column to the right of the new one.
    for (int r = 0; r < l->topLevelItemCount(); ++r) {
        // Copied from right to left, so that no text is overwritten before it has moved: inserting
        // at 0 before A and B moves B to 2, then A to 1, and empties 0. Only text moves; the row's
        // parameter stays in column 0.
        QTreeWidgetItem* item = l->topLevelItem(r);
        for (int c = l->columns - 1; c > column; --c)
            item->setText(c, item->text(c - 1));
        item->setText(column, QString());
    }
    QTreeWidgetItem* header = l->headerItem();
    for (int c = l->columns - 1; c > column; --c)
        header->setText(c, header->text(c - 1));
    header->setText(column, ToQString(caption));
    l->setColumnWidth(column, width);
    return column;
}

namespace {

// The order of a sorted list: by the text of column 0, case-insensitive.
bool SortsBefore(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Where a sorted list takes a new row: after every row whose text does not sort after it,
// so that rows of equal text stay in the order they came.
int SortedRowFor(ReportList* l, const QString& text)
{
    int low = 0, high = l->topLevelItemCount();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (SortsBefore(text, l->topLevelItem(mid)->text(0)))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

QTreeWidgetItem* NewRow(const QString& text, long param)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, text);
    item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(param));
    return item;
}

} // namespace

int ListViewInsertItem(HWND list, int row, const std::wstring& text, long param)
{
    ReportList* l = ListViewOf(list);
    if (!l)
        return -1;
    const QString s = ToQString(text);
    row = l->sorted ? SortedRowFor(l, s) : std::clamp(row, 0, l->topLevelItemCount());
    l->insertTopLevelItem(row, NewRow(s, param));
    return row;
}

void ListViewInsertItems(HWND list, const std::vector<ListViewRow>& rows)
{
    AssertNoLockHeld("A list filled", std::to_wstring(rows.size()) + L" rows");
    ReportList* l = ListViewOf(list);
    if (!l || rows.empty())
        return;
    if (l->sorted && l->topLevelItemCount() > 0) {
        // Into rows already there: each at its place, found by halving.
        for (const ListViewRow& r : rows) {
            const QString s = ToQString(r.text);
            l->insertTopLevelItem(SortedRowFor(l, s), NewRow(s, r.param));
        }
        return;
    }
    std::vector<QString> texts;
    texts.reserve(rows.size());
    for (const ListViewRow& r : rows)
        texts.push_back(ToQString(r.text));
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorted once, stably: equal texts keep the order in which they came, as one insertion
    // after the other keeps it.
    if (l->sorted)
        std::stable_sort(order.begin(), order.end(),
                         [&texts](size_t a, size_t b) { return SortsBefore(texts[a], texts[b]); });
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (size_t i : order)
        items.append(NewRow(texts[i], rows[i].param));
    l->insertTopLevelItems(l->topLevelItemCount(), items);
}

bool ListViewSetItemText(HWND list, int row, int column, const std::wstring& text)
{
    ReportList* l = ListViewOf(list);
    // Column 0 is accepted even before a column was inserted, as ListViewInsertItem already writes
    // a text there. In a sorted list, a changed text does not move the row.
    if (!l || column < 0 || column >= std::max(l->columns, 1))
        return false;
    QTreeWidgetItem* item = l->Row(row);
    if (!item)
        return false;
    item->setText(column, ToQString(text));
    return true;
}

std::wstring ListViewGetItemText(HWND list, int row, int column)
{
    ReportList* l = ListViewOf(list);
    QTreeWidgetItem* item = l ? l->Row(row) : nullptr;
    // Only a negative column needs the check; Qt gives an empty text for a column that the row
    // does not have.
    if (!item || column < 0)
        return {};
    return item->text(column).toStdWString();
}

long ListViewGetItemParam(HWND list, int row)
{
    ReportList* l = ListViewOf(list);
    QTreeWidgetItem* item = l ? l->Row(row) : nullptr;
    // A stored 0 and a missing row look the same to the caller.
    return item ? static_cast<long>(item->data(0, kParamRole).toLongLong()) : 0;
}

bool ListViewSetItemParam(HWND list, int row, long param)
{
    ReportList* l = ListViewOf(list);
    QTreeWidgetItem* item = l ? l->Row(row) : nullptr;
    if (!item)
        return false;
    item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(param));
    return true;
}

int ListViewGetItemCount(HWND list)
{
    ReportList* l = ListViewOf(list);
    return l ? l->topLevelItemCount() : 0;
}

int ListViewGetColumnCount(HWND list)
{
    ReportList* l = ListViewOf(list);
    return l ? l->columns : 0;
}

int ListViewGetSelectionMark(HWND list)
{
    ReportList* l = ListViewOf(list);
    if (!l)
        return -1;
    const QList<QTreeWidgetItem*> selected = l->selectedItems();
    return selected.isEmpty() ? -1 : l->indexOfTopLevelItem(selected.first());
}

void ListViewSelectItem(HWND list, int row)
{
    ReportList* l = ListViewOf(list);
    if (!l)
        return;
    QTreeWidgetItem* item = l->Row(row);
    // A row past the end clears the selection just as -1 does.
    if (!item) {
        l->clearSelection();
        l->setCurrentItem(nullptr);
        return;
    }
    l->setCurrentItem(item);
    item->setSelected(true);
    l->scrollToItem(item);
}

bool ListViewSelectionIsAutomatic(HWND list)
{
    ReportList* l = ListViewOf(list);
    return l && l->automaticSelection && !l->selectedItems().isEmpty();
}

bool ListViewDeleteItem(HWND list, int row)
{
    ReportList* l = ListViewOf(list);
    if (!l || !l->Row(row))
        return false;
    // takeTopLevelItem hands the row over, so it has to be deleted here. The rows below move up by
    // one, and indexes the caller has kept for them no longer fit.
    delete l->takeTopLevelItem(row);
    return true;
}

void ListViewDeleteAllItems(HWND list)
{
    // Qt's clear removes the rows and keeps the header, so the column count stays right.
    if (ReportList* l = ListViewOf(list))
        l->clear();
}

void ListViewSetFocusHandler(HWND list, std::function<void(int row)> handler)
{
    if (ReportList* l = ListViewOf(list))
        l->focusHandler = std::move(handler);
}

void ListViewSetActivateHandler(HWND list, std::function<void(int row)> handler)
{
    if (ReportList* l = ListViewOf(list))
        l->activateHandler = std::move(handler);
}

void SetControlKeyHandler(HWND control, std::function<bool(int virtualKey, const std::wstring& text)> handler)
{
    // Other controls, such as an edit field, are passed over silently. An empty function takes the
    // handler off again.
    if (ReportList* l = ListViewOf(control))
        l->keyHandler = std::move(handler);
    else if (OneLineList* b = ListBoxOf(control))
        b->keyHandler = std::move(handler);
}

} // namespace platform
