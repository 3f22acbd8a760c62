// Test support: a desktop notification server on the test's session bus.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server, as a desktop runs one: registered on its own connection to
// the session bus, it records every Notify call it receives.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.Notifications");

    struct Call {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    QList<Call> calls;

    NotificationServer();
    ~NotificationServer() override;

    bool start();

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);

signals:
    void received();

private:
    QDBusConnection m_bus;
};
