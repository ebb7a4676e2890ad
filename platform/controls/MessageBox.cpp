#include "platform/controls/MessageBox.h"

#include "platform/controls/KeyRepeat.h"
#include "platform/controls/ModalGuard.h"
#include "platform/controls/QtWindow.h"
#include "platform/gdi/GuiApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex g_HandlerMutex;
MessageBoxHandler g_Handler;

// The answer of a box closed without a button.
int ClosedResult(unsigned type)
{
    // The low four bits pick the buttons and the next four the icon: MB_YESNO | MB_ICONQUESTION is
    // 0x24, so this sees 4 and gives IDNO. Keep in step with escapeResult in MessageBox.
    switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

volatile std::sig_atomic_t g_Terminated = 0;
int g_StartSignalPipe[2] = {-1, -1};

void OnStartTerminationSignal(int)
{
    const int saved = errno;
    g_Terminated = 1;
    const char byte = 1;
    if (g_StartSignalPipe[1] >= 0)
        (void)!::write(g_StartSignalPipe[1], &byte, 1);
    errno = saved;
}

// Drops the repeats of a held key on their way to the box: the key that led to the box
// (Enter on a name that exists, Back, a soft key) is often still down when it opens, and its
// repeats would press the box's default button (Yes to "Overwrite?") before the person has
// read the question. A fresh press answers as always.
class HeldKeyFilter final : public QObject {
public:
    explicit HeldKeyFilter(QWidget* box) : m_Box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Every window's: a release may go to the window that had the focus before the box.
        if (event->type() == QEvent::KeyRelease) {
            m_Keys[key->key()].Released(*key);
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_Box || (widget != m_Box && !m_Box->isAncestorOf(widget)))
            return false;
        // A press that the focused button leaves goes on to the box: judged once.
        if (key != m_pJudged || key->timestamp() != m_nJudgedTime) {
            m_pJudged = key;
            m_nJudgedTime = key->timestamp();
            m_bRepeat = m_Keys[key->key()].Pressed(*key);
        }
        return m_bRepeat;
    }

private:
    QPointer<QWidget> m_Box;
    std::map<int, KeyRepeatWatch> m_Keys;
    const QKeyEvent* m_pJudged = nullptr; // the press judged last, on its way to the box
    quint64 m_nJudgedTime = 0;
    bool m_bRepeat = false;
};

} // namespace

void EndBoxesOnTerminationSignals()
{
    if (g_StartSignalPipe[0] >= 0 || ::pipe2(g_StartSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Seen by the loop of the box that is open (the start runs no other): it closes that box
    // and every dialog, whose loops return as if closed by the user.
    auto* notifier = new QSocketNotifier(g_StartSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(g_StartSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnStartTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

bool TerminationRequested()
{
    return g_Terminated != 0;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_HandlerMutex);
    // After the swap the parameter holds the previous handler, which the caller gets back.
    std::swap(g_Handler, handler);
    return handler;
}

int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned type)
{
    AssertNoLockHeld("A message box", caption + L": " + text);
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_HandlerMutex);
        handler = g_Handler;
    }
    if (handler)
        return handler(text, caption, type);
    // The program was told to end while it started: nobody is there to answer.
    if (TerminationRequested())
        return ClosedResult(type);

    EnsureWidgetApplication();
    // Another thread waits while the user-interface thread shows the box.
    if (!gdi::IsUiThread()) {
        int result = IDCANCEL;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = MessageBox(owner, text, caption, type); },
            Qt::BlockingQueuedConnection);
        return result;
    }
    // On the heap and watched: the owner may go while the box is open (the program ends on a
    // termination signal that arrives meanwhile), and takes the box with it.
    const QPointer<QMessageBox> box = new QMessageBox(WidgetOf(owner));
    box->setWindowTitle(QString::fromStdWString(caption));
    box->setText(QString::fromStdWString(text));
    switch (type & 0xF0) {
    case MB_ICONERROR: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    int escapeResult = IDOK;
    switch (type & 0xF) {
    case MB_OKCANCEL:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        escapeResult = IDCANCEL;
        break;
    case MB_YESNOCANCEL:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        escapeResult = IDCANCEL;
        break;
    case MB_RETRYCANCEL:
        box->setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        escapeResult = IDCANCEL;
        break;
    case MB_YESNO:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        escapeResult = IDNO;
        break;
    default:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    {
        HeldKeyFilter heldKeys(box);
        qApp->installEventFilter(&heldKeys);
        box->exec();
        qApp->removeEventFilter(&heldKeys);
    }
    if (!box)
        return escapeResult;
    int result = escapeResult;
    switch (box->standardButton(box->clickedButton())) {
    case QMessageBox::Ok: result = IDOK; break;
    case QMessageBox::Cancel: result = IDCANCEL; break;
    case QMessageBox::Yes: result = IDYES; break;
    case QMessageBox::No: result = IDNO; break;
    case QMessageBox::Retry: result = IDRETRY; break;
    default: break;
    }
    delete box.data();
    return result;
}

int MessageBoxStoppable(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned type,
                        const std::atomic<bool>* stop)
{
    AssertNoLockHeld("A message box", caption + L": " + text);
    {
        std::lock_guard<std::mutex> lock(g_HandlerMutex);
        if (g_Handler) {
            MessageBoxHandler handler = g_Handler;
            return handler(text, caption, type);
        }
    }
    // On the user-interface thread the queued call could never run while this function waited for
    // it.
    if (!stop || gdi::IsUiThread())
        return MessageBox(owner, text, caption, type);
    EnsureWidgetApplication();

    // Shared with the queued call, which may run after this caller gave up.
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        bool abandoned = false;
        int result = IDCANCEL;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [answer, owner, text, caption, type] {
            {
                std::lock_guard<std::mutex> lock(answer->mutex);
                if (answer->abandoned)
                    return;
            }
            // Runs without the mutex, so the waiting caller can still wake, see its stop flag and
            // leave while the box is open.
            const int result = MessageBox(owner, text, caption, type);
            std::lock_guard<std::mutex> lock(answer->mutex);
            answer->result = result;
            answer->answered = true;
            answer->done.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(answer->mutex);
    while (!answer->answered) {
        if (stop->load()) {
            // Tells a call still in the queue not to open its box; if one is already open, its
            // answer goes unread.
            answer->abandoned = true;
            return ClosedResult(type);
        }
        // Releases the mutex while it waits. An answer wakes it early; otherwise the stop flag is
        // looked at again after about 200 ms.
        answer->done.wait_for(lock, std::chrono::milliseconds(200));
    }
    return answer->result;
}

} // namespace platform
