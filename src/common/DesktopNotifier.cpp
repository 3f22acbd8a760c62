#include "DesktopNotifier.h"

#include "DisplayText.h"

void notifyUser(DesktopNotifier& notifier, const QString& text, const QString& kind) noexcept {
    notifier.notify(QStringLiteral("TAVORIN WHATSAP ") + kind,
                    QStringLiteral("<< DISPARO WHATSAP ") + kind + QStringLiteral(" >>"),
                    displaytext::keepingLineBreaks(text));
}
