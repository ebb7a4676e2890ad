/*
 * Writes and reads the system clipboard through Qt, converting between UTF-8 and QString on the
 * way.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace platform {

bool SetClipboardText(const std::string& text)
{
    // The cast gives null both without an application object and with a console-only
    // QCoreApplication; Qt's clipboard needs the GUI kind.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    // The explicit size keeps text after an embedded zero byte.
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

std::string GetClipboardText()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return {};
    return clipboard->text().toStdString();
}

} // namespace platform
