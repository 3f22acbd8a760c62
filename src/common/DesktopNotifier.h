#pragma once

#include "platform/Notifications.h"

#include <QString>

// The program's notification of kind `tipo` (e.g. "DISPARO WHATSAP") with the text `msg`: the
// name and title every front end gives it.
void notifyAviso(DesktopNotifier& notifier, const QString& msg, const QString& tipo) noexcept;
