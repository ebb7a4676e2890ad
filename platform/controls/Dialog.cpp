#include "platform/controls/Dialog.h"

#include "platform/controls/KeyCodes.h"
#include "platform/controls/ModalGuard.h"
#include "platform/controls/QtWindow.h"
#include "platform/gdi/GuiApplication.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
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
    }

    bool Send(unsigned message, uintptr_t wParam, intptr_t lParam)
    {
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
        int extent = 0;
        for (QWidget* w : Controls())
            extent = std::max(extent, w->geometry().bottom() + 1 + m_Pos);
        m_Range = std::max(0, extent - ClientArea().height());
        m_Pos = std::clamp(m_Pos, 0, m_Range);
        PlaceBar();
    }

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
        const int dy = m_Pos - position;
        m_Pos = position;
        ScrollChildren(dy);
        PlaceBar();
        Send(WM_VSCROLL, SB_THUMBPOSITION, 0);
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
        if (m_bStarted && size() != m_Notified)
            NotifyPos();
        else
            PlaceBar();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Escape:
            Send(WM_HOTKEY, 0, static_cast<intptr_t>(VK_ESCAPE) << 16);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Send(WM_COMMAND, 1, 0);
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        Close();
    }

    void reject() override { Close(); }

public:
    void Close()
    {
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
    int SoftKeyHeight() const
    {
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->objectName() == QLatin1String("MenuBar") && !w->isHidden())
                return w->height();
        }
        return 0;
    }

    void PlaceBar()
    {
        m_bSettingBar = true;
        m_Bar->setRange(0, m_Range);
        m_Bar->setPageStep(std::max(1, ClientArea().height()));
        m_Bar->setValue(m_Pos);
        const int w = m_Bar->sizeHint().width();
        m_Bar->setGeometry(width() - w, 0, w, std::max(0, height() - SoftKeyHeight()));
        m_Bar->setVisible(m_Range > 0);
        m_bSettingBar = false;
    }

    DLGPROC m_Proc;
    QScrollBar* m_Bar = nullptr;
    bool m_bSettingBar = false;
    bool m_bEnded = false;
    bool m_bInLoop = false;
    intptr_t m_Result = 0;
    int m_Pos = 0;
    int m_Range = 0;
    QSize m_Notified;
};

DialogWindow* DialogOf(HWND h) { return dynamic_cast<DialogWindow*>(WidgetOf(h)); }

} // namespace

DialogDriver SetDialogDriver(DialogDriver driver)
{
    std::lock_guard<std::mutex> lock(g_DriverMutex);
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
        std::lock_guard<std::mutex> lock(g_DriverMutex);
        driver = g_Driver;
    }
    auto dialog = std::make_unique<DialogWindow>(WidgetOf(owner), proc);
    dialog->Send(WM_INITDIALOG, 0, initParam);
    if (!dialog->Ended()) {
        dialog->m_bStarted = true;
        dialog->show();
        dialog->activateWindow();
        dialog->NotifyPos();
    }
    if (!dialog->Ended()) {
        if (driver) {
            // Let the window become the active one, so the focus is where the person's would be.
            QApplication::setActiveWindow(dialog.get());
            QCoreApplication::processEvents();
            driver(HandleOf(dialog.get()));
            if (!dialog->Ended())
                dialog->Close();
        } else {
            // The owner may be destroyed while the dialog runs (the program told to end), and
            // takes the dialog with it: then it ended, with 0.
            QPointer<DialogWindow> alive(dialog.get());
            dialog->SetInLoop(true);
            dialog->exec();
            if (!alive) {
                (void)dialog.release();
                return 0;
            }
            dialog->SetInLoop(false);
            if (!dialog->Ended())
                dialog->End(0);
        }
    }
    const intptr_t result = dialog->Result();
    dialog->hide();
    dialog.reset();
    return result;
}

bool EndDialog(HWND dialog, intptr_t result)
{
    DialogWindow* d = DialogOf(dialog);
    if (!d || d->Ended())
        return false;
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
    QRect area;
    if (QWidget* owner = d->parentWidget())
        area = owner->window()->geometry();
    if (area.isEmpty()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        area = screen ? screen->availableGeometry() : QRect(0, 0, 480, 640);
    }
    d->setGeometry(area);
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
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
}

void SendBackToFocusWindow(HWND dialog)
{
    DialogWindow* d = DialogOf(dialog);
    if (!d)
        return;
    QWidget* focus = d->focusWidget();
    if (!focus)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &press);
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
    if (DialogWindow* d = DialogOf(dialog))
        d->ScrollTo(position);
}

} // namespace platform
