#include "DesktopId.h"
#include "FreedesktopNotifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <utility>

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}

void FreedesktopNotifier::notify(const QString& name, const QString& title,
                                 const QString& body) noexcept {
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The protocol has no notification name; it travels as a vendor hint so a notification
    // server (or a test) can still tell the notifications apart. The icon and the desktop
    // entry let the desktop show the program's icon and name with it.
    const QVariantMap hints{{QStringLiteral("suppress-sound"), true},
                            {QStringLiteral("desktop-entry"), KestrovaDesktopId},
                            {QStringLiteral("x-kestrova-name"), name}};
    // Notification servers read a subset of HTML in the body: it is escaped, so that text
    // from outside (a name, a gateway's reply) shows as written and loads nothing.
    call << QStringLiteral("Kestrova") << 0u << KestrovaDesktopId << title << body.toHtmlEscaped()
         << QStringList() << hints << -1;
    // send() queues the message and returns; the reply (or the error when no notification
    // service runs) is dropped.
    m_bus.send(call);
}

std::unique_ptr<DesktopNotifier> makeDesktopNotifier() {
    return std::make_unique<FreedesktopNotifier>();
}
