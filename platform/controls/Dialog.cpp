#include "platform/controls/Dialog.h"

#include "platform/controls/KeyCodes.h"
#include "platform/controls/KeyRepeat.h"
#include "platform/controls/ModalGuard.h"
#include "platform/controls/QtWindow.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/menu/MenuBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex g_DriverMutex;
DialogDriver g_Driver;

class DialogWindow : public QDialog, public ClientAreaOwner {
public:
    DialogWindow(QWidget* owner, DLGPROC proc) : QDialog(owner), m_Proc(proc)
    {
        setObjectName("Dialog");
        setWindowTitle(QStringLiteral("Dialog"));
        setModal(true);
        m_Bar = new QScrollBar(Qt::Vertical, this);
        m_Bar->setObjectName("DialogScrollBar");
        m_Bar->setVisible(false);
        m_Bar->setFocusPolicy(Qt::NoFocus);
        connect(m_Bar, &QScrollBar::valueChanged, this, [this](int value) {
            if (!m_bSettingBar)
                ScrollTo(value);
        });
        qApp->installEventFilter(this);
        // The control that gets the focus (by Tab, the arrows or the dialog's own code) is
        // scrolled into view: a keypad user never types into a field that is off the screen.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && now != this && isAncestorOf(now))
                EnsureVisible(now);
        });
    }

    bool Send(unsigned message, uintptr_t wParam, intptr_t lParam)
    {
        // The procedure may cause the window to be destroyed, so members are read only while self
        // is still set. An EndDialog inside the procedure takes effect here, after it has
        // returned, when done leaves exec; m_bInLoop is cleared first so that done is not called
        // again. During WM_INITDIALOG that flag is still false, and DialogBox itself sees that the
        // dialog has ended.
        const QPointer<DialogWindow> self(this);
        const bool handled = m_Proc ? m_Proc(HandleOf(this), message, wParam, lParam) : false;
        if (self && m_bEnded && m_bInLoop) {
            m_bInLoop = false;
            done(0);
        }
        return handled;
    }

    void NotifyPos()
    {
        // Recorded before the message goes out, so a resize event for the same size does not send
        // it again.
        m_Notified = size();
        PlaceBar();
        Send(WM_WINDOWPOSCHANGED, 0, 0);
    }

    void End(intptr_t result)
    {
        if (m_bEnded)
            return;
        m_bEnded = true;
        m_Result = result;
    }

    QRect ClientArea() const override
    {
        // The scroll bar takes width only while there is something to scroll. A window of 480 by
        // 640 with a soft-key bar 40 high and a scroll bar 16 wide leaves 464 by 600.
        const int w = width() - (m_Range > 0 ? m_Bar->sizeHint().width() : 0);
        return QRect(0, 0, std::max(0, w), std::max(0, height() - SoftKeyHeight()));
    }

    // The controls: every child widget but the soft-key bar and the scroll bar.
    std::vector<QWidget*> Controls() const
    {
        std::vector<QWidget*> out;
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && w != m_Bar && w->objectName() != QLatin1String("MenuBar"))
                out.push_back(w);
        }
        return out;
    }

    void ResetScroll()
    {
        KeepBarsOnTop();
        int extent = 0;
        // bottom() is the last pixel row inside the control, hence the 1, and adding m_Pos takes
        // the current scroll out again. Scrolled by 50, a control whose bottom() is 649 ends at
        // 700; with a client height of 600 the range becomes 100.
        for (QWidget* w : Controls())
            extent = std::max(extent, w->geometry().bottom() + 1 + m_Pos);
        m_Range = std::max(0, extent - ClientArea().height());
        m_Pos = std::clamp(m_Pos, 0, m_Range);
        PlaceBar();
    }

    // Moves the controls without touching m_Pos or the scroll bar; ScrollTo is what keeps the
    // three together.
    void ScrollChildren(int dy)
    {
        if (dy == 0)
            return;
        for (QWidget* w : Controls())
            w->move(w->x(), w->y() + dy);
    }

    void ScrollTo(int position)
    {
        position = std::clamp(position, 0, m_Range);
        // Scrolling down moves the controls up: from 0 to 40 gives -40. WM_VSCROLL goes out last,
        // so the procedure finds controls, position and bar already in their new state.
        const int dy = m_Pos - position;
        m_Pos = position;
        ScrollChildren(dy);
        PlaceBar();
        Send(WM_VSCROLL, SB_THUMBPOSITION, 0);
    }

    // Scrolls the least that shows the whole control (its top when it is taller than the
    // client area).
    void EnsureVisible(QWidget* widget)
    {
        // Only direct children move when scrolling, so a nested widget is represented by the child
        // that contains it. A widget from elsewhere ends as null.
        QWidget* child = widget;
        while (child && child->parentWidget() != this)
            child = child->parentWidget();
        if (!child || child == m_Bar || IsSoftKeyBar(child))
            return;
        QRect r = child->geometry();
        // A field is shown with its label, the static text right above it.
        for (QWidget* w : Controls()) {
            // As bottom() lies inside the label, a difference of 4 means three free pixel rows
            // between label and field. The two must also overlap sideways.
            const QRect l = w->geometry();
            if (w != child && w->objectName() == QLatin1String("Text") && l.bottom() < r.top() &&
                r.top() - l.bottom() <= 4 && l.left() < r.right() && r.left() < l.right()) {
                r = r.united(l);
                break;
            }
        }
        // With a client height of 600, a control from 600 to 640 scrolls by 40. One from 100 to
        // 900 would need 300, but the limit of 100, its top, keeps its beginning in view.
        const int clientHeight = ClientArea().height();
        if (r.top() < 0)
            ScrollTo(m_Pos + r.top());
        else if (r.bottom() + 1 > clientHeight)
            ScrollTo(m_Pos + std::min(r.bottom() + 1 - clientHeight, r.top()));
    }

    // The soft-key bar and the scroll bar stay above the controls, also above those made after
    // them: a tap on Ok never reaches a field that has scrolled under the bar.
    void KeepBarsOnTop()
    {
        // Null while the scroll bar is being constructed: its own ChildAdded event arrives before
        // the constructor of the dialog has stored the pointer.
        if (m_Bar)
            m_Bar->raise();
        if (QWidget* bar = SoftKeyBar())
            bar->raise();
    }

    // Fills the owner's window, or the screen without an owner, and keeps doing so when that
    // changes (a rotation, a resized main window).
    void FitScreen()
    {
        // Only the first call installs the filter and the connections. Later calls, which these
        // trigger, just set the geometry; otherwise each rotation would add more connections.
        if (!m_bFullScreen) {
            m_bFullScreen = true;
            if (QWidget* owner = parentWidget())
                owner->window()->installEventFilter(this);
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                connect(screen, &QScreen::availableGeometryChanged, this, [this] { FitScreen(); });
                connect(screen, &QScreen::geometryChanged, this, [this] { FitScreen(); });
            }
        }
        QRect area;
        if (QWidget* owner = parentWidget())
            area = owner->window()->geometry();
        if (area.isEmpty()) {
            QScreen* screen = QGuiApplication::primaryScreen();
            area = screen ? screen->availableGeometry() : QRect(0, 0, 480, 640);
        }
        setGeometry(area);
    }

    // Presses the soft key at that position (0 left, 1 right), as its hardware key does.
    bool PressSoftKey(int position)
    {
        QWidget* bar = SoftKeyBar();
        if (!bar)
            return false;
        const unsigned id = MenuBarGetButtonId(HandleOf(bar), position);
        if (id == 0)
            return false;
        MenuBarPressButton(HandleOf(bar), id);
        return true;
    }

    int Pos() const { return m_Pos; }
    int Range() const { return m_Range; }
    bool Ended() const { return m_bEnded; }
    intptr_t Result() const { return m_Result; }
    void SetInLoop(bool in) { m_bInLoop = in; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        // While WM_INITDIALOG runs, a resize only places the bar; once the dialog has started, a
        // size not yet reported goes to the procedure.
        if (m_bStarted && size() != m_Notified)
            NotifyPos();
        else
            PlaceBar();
    }

    bool event(QEvent* event) override
    {
        // ChildAdded can arrive while the child is still being constructed and has no object name,
        // by which the soft-key bar is found; ChildPolished comes later, when it is complete.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            KeepBarsOnTop();
        return QDialog::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The release of Back, wherever it is delivered (a field takes key releases for
        // itself): the next press is a fresh one.
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Back)
                m_Back.Released(*key);
        }
        if (m_bFullScreen && parentWidget() && watched == parentWidget()->window() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            FitScreen();
        return QDialog::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        // The hardware soft keys press the bar's keys; a key that no control took ends here.
        case Qt::Key_F1:
        case Qt::Key_Context1:
        case Qt::Key_F2:
        case Qt::Key_Context2: {
            const bool left = event->key() == Qt::Key_F1 || event->key() == Qt::Key_Context1;
            if (event->isAutoRepeat() && SoftKeyBar())
                event->accept(); // a held soft key presses once
            else if (PressSoftKey(left ? 0 : 1))
                event->accept();
            else
                QWidget::keyPressEvent(event);
            return;
        }
        case Qt::Key_Escape:
        case Qt::Key_Back: {
            const bool repeat = m_Back.Pressed(*event);
            Send(WM_HOTKEY, 0, (static_cast<intptr_t>(VK_ESCAPE) << 16) | (repeat ? HOTKEY_AUTOREPEAT : 0));
            event->accept();
            return;
        }
        // Up and down that no control took (a spinner, an edit field) move to the previous or
        // next field, so a keypad user reaches every field; a list keeps them for its rows.
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!focusNextPrevChild(event->key() == Qt::Key_Down))
                QWidget::keyPressEvent(event);
            else
                event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat())
                Send(WM_COMMAND, 1, 0);
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    // A swipe on the dialog's free space (or on a label, which passes the pointer on) scrolls
    // it, as a finger expects of a page taller than the screen. Touch arrives as mouse events.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QDialog::mousePressEvent(event);
            return;
        }
        m_bSwiping = true;
        m_bSwipeMoved = false;
        // On the screen: a label under the finger moves as the dialog scrolls.
        m_nSwipeY = static_cast<int>(event->globalPosition().y());
        m_nSwipePos = m_Pos;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_bSwiping) {
            QDialog::mouseMoveEvent(event);
            return;
        }
        const int dy = static_cast<int>(event->globalPosition().y()) - m_nSwipeY;
        // A tap that trembles a little is no swipe.
        if (!m_bSwipeMoved && std::abs(dy) < kSwipeThreshold)
            return;
        m_bSwipeMoved = true;
        if (m_nSwipePos - dy != m_Pos)
            ScrollTo(m_nSwipePos - dy);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_bSwiping && event->button() == Qt::LeftButton) {
            mouseMoveEvent(event);
            m_bSwiping = false;
            event->accept();
            return;
        }
        QDialog::mouseReleaseEvent(event);
    }

    // The wheel over free space (or a label) scrolls a tall dialog, a few lines per notch.
    void wheelEvent(QWheelEvent* event) override
    {
        if (m_Range <= 0) {
            QDialog::wheelEvent(event);
            return;
        }
        m_nWheel += event->angleDelta().y();
        const int step = 3 * fontMetrics().height();
        int notches = 0;
        while (m_nWheel >= 120) {
            m_nWheel -= 120;
            --notches;
        }
        while (m_nWheel <= -120) {
            m_nWheel += 120;
            ++notches;
        }
        if (notches != 0)
            ScrollTo(m_Pos + notches * step);
        event->accept();
    }

    void closeEvent(QCloseEvent* event) override
    {
        // Ignored so that Qt does not close the window by itself; Close tells the procedure first.
        event->ignore();
        Close();
    }

    void reject() override { Close(); }

public:
    void Close()
    {
        // The procedure may end the dialog with a result of its own. If it does not, the dialog
        // ends with 0 all the same, so WM_CLOSE cannot be refused.
        Send(WM_CLOSE, 0, 0);
        if (!m_bEnded) {
            End(0);
            if (m_bInLoop) {
                m_bInLoop = false;
                done(0);
            }
        }
    }

    bool m_bStarted = false;

private:
    static bool IsSoftKeyBar(const QWidget* w) { return w->objectName() == QLatin1String("MenuBar"); }

    QWidget* SoftKeyBar() const
    {
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && IsSoftKeyBar(w))
                return w;
        }
        return nullptr;
    }

    int SoftKeyHeight() const
    {
        QWidget* bar = SoftKeyBar();
        // isHidden and not isVisible: a bar already shown inside a dialog that is not on the
        // screen yet must count, or the layout made during WM_INITDIALOG would run under it.
        return bar && !bar->isHidden() ? bar->height() : 0;
    }

    void PlaceBar()
    {
        // Setting the range can already change the bar's value, so the flag covers the whole
        // block. The range comes before the value, which would otherwise be cut to the old range.
        m_bSettingBar = true;
        m_Bar->setRange(0, m_Range);
        m_Bar->setPageStep(std::max(1, ClientArea().height()));
        m_Bar->setValue(m_Pos);
        const int w = m_Bar->sizeHint().width();
        m_Bar->setGeometry(width() - w, 0, w, std::max(0, height() - SoftKeyHeight()));
        m_Bar->setVisible(m_Range > 0);
        m_bSettingBar = false;
    }

    static constexpr int kSwipeThreshold = 8;

    DLGPROC m_Proc;
    QScrollBar* m_Bar = nullptr;
    KeyRepeatWatch m_Back; // Back and Esc, one key
    bool m_bSwiping = false;
    bool m_bSwipeMoved = false;
    int m_nWheel = 0;
    int m_nSwipeY = 0;
    int m_nSwipePos = 0;
    bool m_bSettingBar = false;
    bool m_bFullScreen = false;
    bool m_bEnded = false;
    bool m_bInLoop = false;
    intptr_t m_Result = 0;
    int m_Pos = 0;
    int m_Range = 0;
    // Starts as an invalid size, so the first real one always differs from it.
    QSize m_Notified;
};

DialogWindow* DialogOf(HWND h) { return dynamic_cast<DialogWindow*>(WidgetOf(h)); }

} // namespace

DialogDriver SetDialogDriver(DialogDriver driver)
{
    std::lock_guard<std::mutex> lock(g_DriverMutex);
    // After the swap the parameter holds the former driver, which the caller can put back later.
    std::swap(g_Driver, driver);
    return driver;
}

intptr_t DialogBox(HWND owner, DLGPROC proc, intptr_t initParam)
{
    if (!proc)
        return -1;
    AssertNoLockHeld("A dialog", std::wstring());
    EnsureWidgetApplication();
    // Windows belong to the user-interface thread; another thread gets no dialog.
    if (!gdi::IsUiThread())
        return -1;
    DialogDriver driver;
    {
        // Copied so that the lock is free while the driver runs; the driver may then open another
        // dialog or replace itself without a deadlock.
        std::lock_guard<std::mutex> lock(g_DriverMutex);
        driver = g_Driver;
    }
    // Watched rather than owned alone: the owner may go while the dialog is open (the program
    // ends on a termination signal that arrives meanwhile) and takes the dialog with it; the
    // dialog then counts as dismissed.
    const QPointer<DialogWindow> dialog = new DialogWindow(WidgetOf(owner), proc);
    // If the procedure ends the dialog here, the window is never shown.
    dialog->Send(WM_INITDIALOG, 0, initParam);
    if (dialog && !dialog->Ended()) {
        dialog->m_bStarted = true;
        dialog->show();
        dialog->activateWindow();
        dialog->NotifyPos();
    }
    if (dialog && !dialog->Ended()) {
        if (driver) {
            // Let the window become the active one, so the focus is where the person's would be.
            QApplication::setActiveWindow(dialog.data());
            QCoreApplication::processEvents();
            driver(HandleOf(dialog.data()));
            // A driver that returns without ending the dialog counts as a person closing it.
            if (dialog && !dialog->Ended())
                dialog->Close();
        } else {
            dialog->SetInLoop(true);
            dialog->exec();
            if (dialog) {
                dialog->SetInLoop(false);
                // exec can also return without an EndDialog, for example when the application
                // quits; the result is then 0.
                if (!dialog->Ended())
                    dialog->End(0);
            }
        }
    }
    if (!dialog)
        return 0;
    // The result is read before the window goes. Without the delete, finished dialogs would pile
    // up under the owner until it is destroyed itself.
    const intptr_t result = dialog->Result();
    dialog->hide();
    delete dialog.data();
    return result;
}

bool EndDialog(HWND dialog, intptr_t result)
{
    DialogWindow* d = DialogOf(dialog);
    if (!d || d->Ended())
        return false;
    // Only marks the dialog as ended; the window outlives this call, so the procedure can still
    // read its controls before it returns. A second call returns false and the first result stays.
    d->End(result);
    return true;
}

bool IsDialogOpen(HWND dialog)
{
    DialogWindow* d = DialogOf(dialog);
    return d && !d->Ended();
}

void SizeDialogFullScreen(HWND dialog)
{
    DialogWindow* d = DialogOf(dialog);
    if (!d)
        return;
    d->FitScreen();
    // Sent explicitly, because during WM_INITDIALOG a resize event reports nothing to the
    // procedure.
    d->NotifyPos();
}

bool SendMessage(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    DialogWindow* d = DialogOf(dialog);
    return d ? d->Send(message, wParam, lParam) : false;
}

void PostMessage(HWND dialog, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    DialogWindow* d = DialogOf(dialog);
    if (!d)
        return;
    // The dialog may end between posting and delivery, so its state is checked when the message is
    // delivered, and a late one is dropped.
    const QPointer<DialogWindow> target(d);
    QMetaObject::invokeMethod(
        d,
        [target, message, wParam, lParam] {
            if (target && !target->Ended())
                target->Send(message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

void PumpMessages()
{
    // Delivers queued events, PostMessage's among them, without fetching new input from the window
    // system as processEvents would.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
}

bool SendBackToFocusWindow(HWND dialog)
{
    DialogWindow* d = DialogOf(dialog);
    if (!d)
        return false;
    // Back deletes in a field that holds text; anywhere else it is the way back.
    auto* edit = qobject_cast<QLineEdit*>(d->focusWidget());
    if (!edit || edit->isReadOnly() || edit->text().isEmpty())
        return false;
    // Sent directly and handled before the call returns, so the event can live on the stack. True
    // means that the field got the key, even if the cursor stood at the start and nothing was
    // deleted.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
    return true;
}

void EnsureControlVisible(HWND dialog, HWND control)
{
    DialogWindow* d = DialogOf(dialog);
    if (d && WidgetOf(control))
        d->EnsureVisible(WidgetOf(control));
}

int GetScrollPos(HWND dialog)
{
    DialogWindow* d = DialogOf(dialog);
    return d ? d->Pos() : 0;
}

int GetDialogScrollRange(HWND dialog)
{
    DialogWindow* d = DialogOf(dialog);
    return d ? d->Range() : 0;
}

void ResetDialogScroll(HWND dialog)
{
    // Needed after controls were added, moved or resized, because nothing else recomputes the
    // scroll range.
    if (DialogWindow* d = DialogOf(dialog))
        d->ResetScroll();
}

void ScrollChildren(HWND dialog, int dy)
{
    if (DialogWindow* d = DialogOf(dialog))
        d->ScrollChildren(dy);
}

void ScrollDialogTo(HWND dialog, int position)
{
    // ScrollTo clamps the position: with a range of 100, a request for 250 ends at 100.
    if (DialogWindow* d = DialogOf(dialog))
        d->ScrollTo(position);
}

} // namespace platform
