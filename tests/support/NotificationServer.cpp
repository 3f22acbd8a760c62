// Test support: a desktop notification server on the test's session bus.

#include "NotificationServer.h"

namespace {
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString ConnectionName = QStringLiteral("notification-server");
} // namespace

NotificationServer::NotificationServer()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName)) {}

NotificationServer::~NotificationServer() {
    m_bus.unregisterService(Service);
    m_bus.unregisterObject(Path);
    QDBusConnection::disconnectFromBus(ConnectionName);
}

bool NotificationServer::start() {
    // The object comes first, so that whoever sees the service name can already call it.
    return m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
           m_bus.registerService(Service);
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& icon,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap& hints,
                                int expireTimeout) {
    // Appending before the signal lets a listener read the new call. The count is its id, so the
    // first gets 1.
    calls.append({appName, replacesId, icon, summary, body, actions, hints, expireTimeout});
    emit received();
    return static_cast<uint>(calls.size());
}
