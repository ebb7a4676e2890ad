#include "platform/menu/Menu.h"

#include "platform/controls/ModalGuard.h"
#include "platform/controls/QtWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

// The menus that exist. A handle kept after its menu went (a menu bar destroyed with its
// window) makes the calls fail instead of touching freed memory.
std::mutex g_LiveMutex;
std::unordered_set<const MenuData*> g_Live;

bool IsMenu(const MenuData* menu)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    return menu && g_Live.count(menu) != 0;
}

} // namespace

struct MenuData {
    MenuData()
    {
        std::lock_guard<std::mutex> lock(g_LiveMutex);
        g_Live.insert(this);
    }
    ~MenuData()
    {
        std::lock_guard<std::mutex> lock(g_LiveMutex);
        g_Live.erase(this);
    }
    MenuData(const MenuData&) = delete;
    MenuData& operator=(const MenuData&) = delete;

    struct Item {
        MenuItemInfo::Kind kind = MenuItemInfo::Command;
        unsigned id = 0;
        std::wstring text;
        bool checked = false;
        bool grayed = false;
        std::unique_ptr<MenuData> popup;
    };
    std::vector<Item> items;
    MenuData* owner = nullptr; // the menu that holds this one as a submenu
};

namespace {

std::mutex g_ChooserMutex;
PopupMenuChooser g_Chooser;

MenuData::Item* FindCommand(MenuData* menu, unsigned id)
{
    for (MenuData::Item& item : menu->items) {
        if (item.kind == MenuItemInfo::Command && item.id == id)
            return &item;
        if (item.kind == MenuItemInfo::Popup)
            if (MenuData::Item* found = FindCommand(item.popup.get(), id))
                return found;
    }
    return nullptr;
}

// Whether a person could choose the id: an enabled command reached through enabled popups.
bool CanChoose(const MenuData* menu, unsigned id)
{
    for (const MenuData::Item& item : menu->items) {
        if (item.grayed)
            continue;
        if (item.kind == MenuItemInfo::Command && item.id == id)
            return true;
        if (item.kind == MenuItemInfo::Popup && CanChoose(item.popup.get(), id))
            return true;
    }
    return false;
}

// A menu taller than the screen scrolls instead of spreading into columns: on a handheld
// the columns run off the right edge (the list of every command for a screen button has
// some two hundred entries) and what lies there cannot be reached.
class ScrollingMenuStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void MakeScrolling(QMenu* qmenu)
{
    // One style for every menu, alive as long as the application (a widget does not own
    // the style it is given).
    static QPointer<ScrollingMenuStyle> style;
    if (!style) {
        style = new ScrollingMenuStyle;
        style->setParent(QCoreApplication::instance());
    }
    qmenu->setStyle(style);
}

// chosen receives the id of the action that is triggered, however it is triggered.
void Fill(QMenu* qmenu, const MenuData* menu, unsigned* chosen)
{
    MakeScrolling(qmenu);
    for (const MenuData::Item& item : menu->items) {
        switch (item.kind) {
        case MenuItemInfo::Separator:
            qmenu->addSeparator();
            break;
        case MenuItemInfo::Popup: {
            QMenu* sub = qmenu->addMenu(QString::fromStdWString(item.text));
            sub->setEnabled(!item.grayed);
            Fill(sub, item.popup.get(), chosen);
            break;
        }
        case MenuItemInfo::Command: {
            QAction* action = qmenu->addAction(QString::fromStdWString(item.text));
            action->setData(item.id);
            action->setEnabled(!item.grayed);
            const unsigned id = item.id;
            QObject::connect(action, &QAction::triggered, action, [chosen, id] { *chosen = id; });
            if (item.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            break;
        }
        }
    }
}

// Keeps the menu and its submenus within maxWidth pixels: an item too long for it is cut
// with an ellipsis (its whole text is its tool tip). A menu wider than a small screen would
// put its submenu arrows, and the end of every item, out of reach.
void FitWidth(QMenu* qmenu, int maxWidth)
{
    for (QAction* action : qmenu->actions())
        if (QMenu* sub = action->menu())
            FitWidth(sub, maxWidth);
    qmenu->setMaximumWidth(maxWidth);
    const int width = qmenu->sizeHint().width();
    if (width <= maxWidth)
        return;
    const QFontMetrics metrics(qmenu->font());
    int widest = 0;
    for (const QAction* action : qmenu->actions())
        if (!action->isSeparator())
            widest = std::max(widest, metrics.horizontalAdvance(action->text()));
    // What the menu adds around the widest text: margins, check mark, submenu arrow.
    const int room = std::max(metrics.averageCharWidth() * 4, maxWidth - (width - widest));
    for (QAction* action : qmenu->actions()) {
        if (action->isSeparator() || metrics.horizontalAdvance(action->text()) <= room)
            continue;
        action->setToolTip(action->text());
        action->setText(metrics.elidedText(action->text(), Qt::ElideRight, room));
    }
    qmenu->adjustSize();
}

} // namespace

HMENU CreatePopupMenu() { return new MenuData(); }

bool DestroyMenu(HMENU menu)
{
    if (!menu)
        return true;
    if (!IsMenu(menu) || menu->owner)
        return false;
    delete menu;
    return true;
}

bool AppendMenu(HMENU menu, unsigned flags, unsigned id, const std::wstring& text)
{
    if (!IsMenu(menu))
        return false;
    MenuData::Item item;
    if (flags & MF_SEPARATOR) {
        item.kind = MenuItemInfo::Separator;
    } else {
        item.id = id;
        item.text = text;
        item.checked = (flags & MF_CHECKED) != 0;
        item.grayed = (flags & MF_GRAYED) != 0;
    }
    menu->items.push_back(std::move(item));
    return true;
}

bool AppendPopup(HMENU menu, HMENU popup, const std::wstring& text)
{
    if (!IsMenu(menu) || !IsMenu(popup) || popup->owner)
        return false;
    for (MenuData* m = menu; m; m = m->owner)
        if (m == popup)
            return false;
    MenuData::Item item;
    item.kind = MenuItemInfo::Popup;
    item.text = text;
    item.popup.reset(popup);
    popup->owner = menu;
    menu->items.push_back(std::move(item));
    return true;
}

bool DeleteMenu(HMENU menu, int position)
{
    if (!IsMenu(menu) || position < 0 || position >= static_cast<int>(menu->items.size()))
        return false;
    menu->items.erase(menu->items.begin() + position);
    return true;
}

int GetMenuItemCount(HMENU menu) { return IsMenu(menu) ? static_cast<int>(menu->items.size()) : -1; }

bool GetMenuItem(HMENU menu, int position, MenuItemInfo* info)
{
    if (!IsMenu(menu) || !info || position < 0 || position >= static_cast<int>(menu->items.size()))
        return false;
    const MenuData::Item& item = menu->items[static_cast<size_t>(position)];
    info->kind = item.kind;
    info->id = item.id;
    info->text = item.text;
    info->checked = item.checked;
    info->grayed = item.grayed;
    info->popup = item.popup.get();
    return true;
}

bool CheckMenuItem(HMENU menu, unsigned id, bool checked)
{
    MenuData::Item* item = IsMenu(menu) ? FindCommand(menu, id) : nullptr;
    if (!item)
        return false;
    item->checked = checked;
    return true;
}

bool EnableMenuItem(HMENU menu, unsigned id, bool enabled)
{
    MenuData::Item* item = IsMenu(menu) ? FindCommand(menu, id) : nullptr;
    if (!item)
        return false;
    item->grayed = !enabled;
    return true;
}

PopupMenuChooser SetPopupMenuChooser(PopupMenuChooser chooser)
{
    std::lock_guard<std::mutex> lock(g_ChooserMutex);
    std::swap(g_Chooser, chooser);
    return chooser;
}

unsigned TrackPopupMenu(HMENU menu, gdi::Point screen, HWND owner, unsigned flags)
{
    if (!IsMenu(menu))
        return 0;
    AssertNoLockHeld("A pop-up menu", std::wstring());
    PopupMenuChooser chooser;
    {
        std::lock_guard<std::mutex> lock(g_ChooserMutex);
        chooser = g_Chooser;
    }
    if (chooser) {
        const unsigned id = chooser(menu, screen);
        return id != 0 && CanChoose(menu, id) ? id : 0;
    }

    EnsureWidgetApplication();
    // On the heap and watched: the owner may go while the menu is open (the program ends on
    // a termination signal that arrives meanwhile), and takes the menu with it.
    const QPointer<QMenu> qmenu = new QMenu(WidgetOf(owner));
    unsigned chosen = 0;
    Fill(qmenu, menu, &chosen);
    QPoint at(screen.x, screen.y);
    if (const QScreen* shown = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at)
                                                             : QGuiApplication::primaryScreen())
        FitWidth(qmenu, shown->availableGeometry().width());
    if (flags & TPM_BOTTOMALIGN)
        at.ry() -= qmenu->sizeHint().height();
    QAction* action = qmenu->exec(at);
    if (!qmenu)
        return 0;
    if (action && action->isEnabled())
        chosen = action->data().toUInt();
    delete qmenu.data();
    return chosen;
}

} // namespace platform
