#pragma once

#include <QString>
#include <memory>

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

// For desktops without notifications: does nothing.
class NoDesktopNotifier final : public DesktopNotifier {
public:
    void notify(const QString&, const QString&, const QString&) noexcept override {}
};

// The desktop's own notifications, shown with the program's name and icon (DesktopId.h):
// freedesktop notifications over the session D-Bus here (FreedesktopNotifier.h); on Windows
// they would be toast notifications.
[[nodiscard]] std::unique_ptr<DesktopNotifier> makeDesktopNotifier();
