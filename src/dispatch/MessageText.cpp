#include "MessageText.h"

#include <QRegularExpression>

QString composeMessage(const QString& nome, const QString& titulo, const QString& texto) {
    QString text = QStringLiteral("*Olá ") + nome + QStringLiteral("!*\n") + QStringLiteral("*") +
                   titulo + QStringLiteral("*\n\n") + QStringLiteral("*") + texto +
                   QStringLiteral("*\n\n");
    static const QRegularExpression br(QStringLiteral("<br>"),
                                       QRegularExpression::CaseInsensitiveOption);
    return text.remove(br);
}

QString mediaKind(const QString& url) {
    return url.isEmpty() ? QString() : QStringLiteral("I");
}
