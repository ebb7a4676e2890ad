/*
 * Puts a bar of two push buttons along the bottom of a parent widget and turns each tap into a
 * command id for one handler. A tap and a programmatic press both end in Press, which either sends
 * the key's own id or first runs the key's pop-up menu and sends what was chosen there. The free
 * functions turn the window handle back into the bar and find a key by its id, so a wrong handle
 * or id makes them fail or do nothing. The handler is looked up at the moment of sending, so it
 * can be set or replaced after the bar is created.
 */
#include "platform/menu/MenuBar.h"

#include "platform/controls/QtWindow.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace platform {

namespace {

class SoftKeyBar : public QWidget {
public:
    SoftKeyBar(QWidget* parent, unsigned leftId, unsigned rightId, bool rightMenu) : QWidget(parent)
    {
        setObjectName("MenuBar");
        keys[0].id = leftId;
        keys[1].id = rightId;
        // A menu made here has no owning menu, which is what lets the destructor's DestroyMenu
        // free it.
        if (rightMenu)
            keys[1].menu = CreatePopupMenu();
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (Key& key : keys) {
            key.button = new QPushButton(QStringLiteral(" "), this);
            key.button->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(key.button);
            const unsigned id = key.id;
            // Goes through Press by id, so that a tap takes the same path as MenuBarPressButton.
            connect(key.button, &QPushButton::clicked, this, [this, id] { Press(id); });
        }
        done = new QPushButton(this);
        done->setObjectName("DoneButton");
        done->setFocusPolicy(Qt::NoFocus);
        done->setVisible(false);
        // Index 1 lies between the two keys added above. While hidden, the button takes no room in
        // the layout.
        layout->insertWidget(1, done);
        connect(done, &QPushButton::clicked, this, [this] {
            if (handler)
                handler(doneCommand);
        });
        // A child widget is not told when its parent changes size, so the bar watches the parent's
        // events to keep its place.
        if (parent)
            parent->installEventFilter(this);
        Follow();
    }
    ~SoftKeyBar() override
    {
        // A plain key has a null menu, which DestroyMenu ignores.
        for (Key& key : keys)
            DestroyMenu(key.menu);
    }

    struct Key {
        unsigned id = 0;
        QPushButton* button = nullptr;
        HMENU menu = nullptr;
    };
    Key keys[2];
    QPushButton* done = nullptr;
    unsigned doneCommand = 0;
    std::function<void(unsigned)> handler;

    Key* Find(unsigned id)
    {
        for (Key& key : keys)
            if (key.id == id)
                return &key;
        return nullptr;
    }

    int BarHeight() const { return QFontMetrics(font()).height() + 12; }

    void Press(unsigned id)
    {
        // Valid only until the menu opens: the key is a member of the bar and goes with it. The id
        // is therefore copied out first.
        Key* key = Find(id);
        if (!key)
            return;
        unsigned command = key->id;
        if (key->menu) {
            // The menu opens above the key, its bottom at the bar's top.
            const QPoint corner = key->button->mapToGlobal(QPoint(0, 0));
            // The bar may go with its window while the menu is open (the program ended).
            const QPointer<SoftKeyBar> self(this);
            command = TrackPopupMenu(key->menu, gdi::Point{corner.x(), corner.y()}, HandleOf(this), TPM_BOTTOMALIGN);
            // Tests self before anything else, because the handler below is a member of a bar that
            // may be gone. A dismissed menu sends nothing.
            if (!self || command == 0)
                return;
        }
        if (handler)
            handler(command);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            Follow();
        // The base filter lets the event through, so the parent still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }

private:
    void Follow()
    {
        QWidget* p = parentWidget();
        if (!p)
            return;
        const int h = BarHeight();
        // In a parent 240 wide and 320 high, a bar of height 28 is placed at y = 292 over the full
        // width.
        setGeometry(0, p->height() - h, p->width(), h);
    }
};

// Null for a widget that is not such a bar; the callers test for it.
SoftKeyBar* BarOf(HWND h) { return dynamic_cast<SoftKeyBar*>(WidgetOf(h)); }

} // namespace

HWND CreateMenuBar(HWND parent, unsigned leftId, unsigned rightId, bool rightMenu)
{
    EnsureWidgetApplication();
    auto* bar = new SoftKeyBar(WidgetOf(parent), leftId, rightId, rightMenu);
    // A child added to a parent that is already on screen stays hidden until it is shown
    // explicitly.
    bar->setVisible(true);
    return HandleOf(bar);
}

int GetMenuBarHeight(HWND bar)
{
    SoftKeyBar* b = BarOf(bar);
    return b ? b->BarHeight() : 0;
}

bool MenuBarSetButtonText(HWND bar, unsigned keyId, const std::wstring& text)
{
    SoftKeyBar* b = BarOf(bar);
    SoftKeyBar::Key* key = b ? b->Find(keyId) : nullptr;
    if (!key)
        return false;
    key->button->setText(QString::fromStdWString(text));
    return true;
}

std::wstring MenuBarGetButtonText(HWND bar, unsigned keyId)
{
    SoftKeyBar* b = BarOf(bar);
    SoftKeyBar::Key* key = b ? b->Find(keyId) : nullptr;
    return key ? key->button->text().toStdWString() : std::wstring();
}

HMENU MenuBarGetSubMenu(HWND bar, unsigned keyId)
{
    SoftKeyBar* b = BarOf(bar);
    SoftKeyBar::Key* key = b ? b->Find(keyId) : nullptr;
    // The bar keeps ownership; the caller may fill the menu but must not destroy it.
    return key ? key->menu : nullptr;
}

void MenuBarSetCommandHandler(HWND bar, std::function<void(unsigned command)> handler)
{
    if (SoftKeyBar* b = BarOf(bar))
        b->handler = std::move(handler);
}

void MenuBarPressButton(HWND bar, unsigned keyId)
{
    if (SoftKeyBar* b = BarOf(bar))
        b->Press(keyId);
}

unsigned MenuBarGetButtonId(HWND bar, int position)
{
    SoftKeyBar* b = BarOf(bar);
    return b && position >= 0 && position < 2 ? b->keys[position].id : 0;
}

void MenuBarShowDoneButton(HWND bar, unsigned command, const std::wstring& caption)
{
    SoftKeyBar* b = BarOf(bar);
    if (!b)
        return;
    b->doneCommand = command;
    b->done->setText(QString::fromStdWString(caption));
    b->done->setVisible(true);
}

} // namespace platform
