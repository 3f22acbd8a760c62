#pragma once

#include "platform/Notifications.h"

#include <QString>

// The program's notification of kind `kind` (e.g. "DISPARO WHATSAP") with the text `text`, under
// the name and title every front end gives it: what the main window's Aviso and kestrova-cli
// raise.
void notifyUser(DesktopNotifier& notifier, const QString& text, const QString& kind) noexcept;
