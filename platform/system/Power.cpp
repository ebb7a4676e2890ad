/*
 * Talks to the desktop's screen saver over the session bus. A request yields a number that the
 * caller keeps and hands back to release it; the activity signal needs no such number. Each call
 * checks the bus afresh, and no state is kept here.
 */
#include "platform/system/Power.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QString>

namespace platform::system {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

// Qt's bus connection needs the application object, so that is checked first.
bool HaveBus()
{
    return QCoreApplication::instance() && QDBusConnection::sessionBus().isConnected();
}

} // namespace

PowerRequirement RequestScreenOn(const std::wstring& reason)
{
    if (!HaveBus())
        return 0;
    QDBusInterface saver(kService, kPath, kInterface, QDBusConnection::sessionBus());
    if (!saver.isValid())
        return 0;
    // The call waits for its reply, so this limits the wait to one second; a timeout gives 0.
    saver.setTimeout(1000);
    QDBusReply<uint> reply = saver.call("Inhibit", QStringLiteral("Tolmo"), QString::fromStdWString(reason));
    return reply.isValid() ? reply.value() : 0;
}

void ReleasePowerRequirement(PowerRequirement requirement)
{
    if (requirement == 0 || !HaveBus())
        return;
    QDBusInterface saver(kService, kPath, kInterface, QDBusConnection::sessionBus());
    if (saver.isValid())
        saver.asyncCall("UnInhibit", static_cast<uint>(requirement));
}

void SystemIdleTimerReset()
{
    if (!HaveBus())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "SimulateUserActivity");
    // Without this the message could start a screen saver service that is not running.
    message.setAutoStartService(false);
    QDBusConnection::sessionBus().send(message);
}

} // namespace platform::system
