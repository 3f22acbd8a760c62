#pragma once

#include <QDBusConnection>
#include <QString>

// Raises desktop notifications. A notification is fire-and-forget: presenting it never
// blocks and never fails the caller, whatever the desktop offers.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    // `name` identifies the notification, `title` and `body` are what the user reads.
    // Notifications make no sound.
    virtual void notify(const QString& name, const QString& title,
                        const QString& body) noexcept = 0;
};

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

// For desktops without notifications: does nothing.
class NoDesktopNotifier final : public DesktopNotifier {
public:
    void notify(const QString&, const QString&, const QString&) noexcept override {}
};

// The program's notification of kind `tipo` (e.g. "DISPARO WHATSAP") with the text `msg`: the
// name and title every front end gives it.
void notifyAviso(DesktopNotifier& notifier, const QString& msg, const QString& tipo) noexcept;
