/*
 * Gives each notice the same fixed name and title around its kind.
 */
#include "DesktopNotifier.h"

void notifyAviso(DesktopNotifier& notifier, const QString& msg, const QString& tipo) noexcept {
    notifier.notify(QStringLiteral("TAVORIN WHATSAP ") + tipo,
                    QStringLiteral("<< DISPARO WHATSAP ") + tipo + QStringLiteral(" >>"), msg);
}
