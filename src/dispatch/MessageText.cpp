/*
 * Builds the text, the recipient number and the media kind of a message from stored fields, by
 * string work alone.
 */
#include "MessageText.h"

#include "common/funcoes.h"

#include <QRegularExpression>

QString composeMessage(const QString& nome, const QString& titulo, const QString& texto) {
    QString text = QStringLiteral("*Olá ") + nome + QStringLiteral("!*\n") + QStringLiteral("*") +
                   titulo + QStringLiteral("*\n\n") + QStringLiteral("*") + texto +
                   QStringLiteral("*\n\n");
    static const QRegularExpression br(QStringLiteral("<br>"),
                                       QRegularExpression::CaseInsensitiveOption);
    return text.remove(br);
}

QString recipientNumber(const QString& telefone) {
    QString id = SoNumero(telefone);
    // The size check keeps at(2) within the string. For example, 11987654321 becomes 1187654321,
    // while 1133334444 stays as it is.
    if (id.size() >= 3 && id.at(2) == u'9')
        id.remove(2, 1);
    return id;
}

QString mediaKind(const QString& url) {
    return url.isEmpty() ? QString() : QStringLiteral("I");
}
