#pragma once

#include "Notifications.h"

#include <QDBusConnection>

// Freedesktop notifications (org.freedesktop.Notifications) over D-Bus. The call is sent
// without waiting for the reply; without a bus or without a notification service on it the
// notification is silently dropped.
class FreedesktopNotifier final : public DesktopNotifier {
public:
    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    void notify(const QString& name, const QString& title, const QString& body) noexcept override;

private:
    QDBusConnection m_bus;
};
