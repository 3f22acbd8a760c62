#include "DesktopNotifier.h"

#include "DisplayText.h"

void notifyAviso(DesktopNotifier& notifier, const QString& msg, const QString& tipo) noexcept {
    notifier.notify(QStringLiteral("TAVORIN WHATSAP ") + tipo,
                    QStringLiteral("<< DISPARO WHATSAP ") + tipo + QStringLiteral(" >>"),
                    displaytext::keepingLineBreaks(msg));
}
