/*
 * Asks a question in a modal Qt box and returns the ID of the button pressed. A handler, kept
 * behind a mutex because callers may be on different threads, answers in place of the box. Without
 * one, a call from another thread is passed to the user-interface thread: the plain form blocks
 * until the answer comes, while the stoppable form queues the call and watches its stop flag
 * beside a shared answer record.
 */
#include "platform/controls/MessageBox.h"

#include "platform/controls/ModalGuard.h"
#include "platform/controls/QtWindow.h"
#include "platform/gdi/GuiApplication.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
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

} // namespace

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
        // Copied so that the handler runs unlocked and may itself call MessageBox or
        // SetMessageBoxHandler without a deadlock.
        handler = g_Handler;
    }
    if (handler)
        return handler(text, caption, type);

    EnsureWidgetApplication();
    // Another thread waits while the user-interface thread shows the box.
    if (!gdi::IsUiThread()) {
        int result = IDCANCEL;
        // Capturing by reference works only because the blocking connection keeps this frame alive
        // until the call has run.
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
    box->exec();
    // The pointer turns null when the owner deleted the box during exec: no button is left to ask
    // and nothing to delete.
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
