#include "funcoes.h"

#include "JsonText.h"
#include "version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

QString SoNumero(const QString& text) {
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

namespace {

// A JSON number as decimal text: whole numbers without a fraction, others in their shortest
// exact form.
QString numberText(double value) {
    constexpr double ExactIntegerLimit = 9007199254740992.0; // 2^53
    if (std::trunc(value) == value && std::fabs(value) <= ExactIntegerLimit)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString valueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    default:
        return {};
    }
}

} // namespace

QString getValor(const QString& campo, const QString& json) {
    const QByteArray text = json.toUtf8();
    // QJsonDocument lets some malformed text through and keeps the last of duplicated
    // members: the text is checked strictly here, and the first member found in it.
    if (!jsontext::isStrictJson(text))
        return {};
    const std::optional<QByteArrayView> member = jsontext::firstMember(text, campo);
    if (!member)
        return {};
    if (member->startsWith('"'))
        return jsontext::decodeString(*member);
    const QByteArray wrapped = '[' + member->toByteArray() + ']';
    return valueText(QJsonDocument::fromJson(wrapped).array().at(0));
}

QString VersaoExe() {
    return QString::asprintf("%d.%d.%d.%d", KESTROVA_VERSION_MAJOR, KESTROVA_VERSION_MINOR,
                             KESTROVA_VERSION_PATCH, KESTROVA_VERSION_BUILD);
}
