#include "platform/controls/MessageBox.h"

#include "platform/controls/QtWindow.h"
#include "platform/gdi/GuiApplication.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <mutex>

namespace platform {

namespace {

std::mutex g_HandlerMutex;
MessageBoxHandler g_Handler;

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_HandlerMutex);
    std::swap(g_Handler, handler);
    return handler;
}

int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned type)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_HandlerMutex);
        handler = g_Handler;
    }
    if (handler)
        return handler(text, caption, type);

    EnsureWidgetApplication();
    // Another thread waits while the user-interface thread shows the box.
    if (!gdi::IsUiThread()) {
        int result = IDCANCEL;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = MessageBox(owner, text, caption, type); },
            Qt::BlockingQueuedConnection);
        return result;
    }
    QMessageBox box(WidgetOf(owner));
    box.setWindowTitle(QString::fromStdWString(caption));
    box.setText(QString::fromStdWString(text));
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    int escapeResult = IDOK;
    switch (type & 0xF) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        escapeResult = IDCANCEL;
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        escapeResult = IDCANCEL;
        break;
    case MB_RETRYCANCEL:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        escapeResult = IDCANCEL;
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        escapeResult = IDNO;
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Retry: return IDRETRY;
    default: return escapeResult;
    }
}

} // namespace platform
