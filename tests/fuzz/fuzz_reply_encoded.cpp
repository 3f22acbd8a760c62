// Replies made by a JSON encoder: the input describes an object (member names, value kinds
// and values), QJsonDocument writes it, compact or indented, with or without a byte order
// mark. What getValor and firstMember give back must be what was encoded.

#include "FuzzSupport.h"
#include "common/JsonText.h"
#include "common/funcoes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Reads the input front to back; past its end every read gives zero.
class Reader {
public:
    explicit Reader(QByteArrayView input) : m_input(input) {}

    bool atEnd() const { return m_pos >= m_input.size(); }
    quint8 byte() { return atEnd() ? 0 : static_cast<quint8>(m_input[m_pos++]); }

    // Text up to a NUL byte: an ASCII byte stands for itself; a byte from 0x80 up takes two
    // more that give a code point of the Basic Multilingual Plane, or past it (a surrogate
    // value picks a supplementary character), so that any character can be made.
    QString text() {
        QString out;
        while (!atEnd()) {
            const quint8 b = byte();
            if (b == 0)
                break;
            if (b < 0x80) {
                out.append(QChar(char16_t(b)));
                continue;
            }
            const char32_t high = byte();
            const char32_t unit = high << 8 | byte();
            if (unit >= 0xD800 && unit <= 0xDFFF)
                out.append(QString::fromUcs4(
                    std::array<char32_t, 1>{0x10000 + ((unit - 0xD800) << 6 | (b & 0x3F))}.data(),
                    1));
            else
                out.append(QChar(char16_t(unit)));
        }
        return out;
    }

private:
    QByteArrayView m_input;
    qsizetype m_pos = 0;
};

// What getValor gives for an encoded value.
QString expectedText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toInteger());
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Null:
        return u"null"_s;
    default:
        return {};
    }
}

QJsonValue makeValue(Reader& in) {
    switch (in.byte() % 6) {
    case 0:
        return in.text();
    case 1: {
        // Whole numbers that a double holds exactly, negative ones too.
        qint64 magnitude = 0;
        for (int i = 0; i < 4; ++i)
            magnitude = magnitude << 8 | in.byte();
        return double(in.byte() & 1 ? -magnitude : magnitude);
    }
    case 2:
        return bool(in.byte() & 1);
    case 3:
        return QJsonValue::Null;
    case 4: {
        const QString name = in.text();
        return QJsonObject{{name, in.text()}};
    }
    default:
        return QJsonArray{in.text(), 1};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(fuzz::bytes(data, size));
    const quint8 layout = in.byte();
    QJsonObject object;
    while (!in.atEnd() && object.size() < 64) {
        const QString name = in.text();
        object.insert(name, makeValue(in));
    }

    QByteArray json =
        QJsonDocument(object).toJson(layout & 1 ? QJsonDocument::Indented : QJsonDocument::Compact);
    if (layout & 2)
        json.prepend("\xEF\xBB\xBF");
    FUZZ_CHECK(jsontext::isStrictJson(json), QString::fromUtf8(json));
    const QByteArray compacted = jsontext::compact(json);
    FUZZ_CHECK(jsontext::isStrictJson(compacted), QString::fromUtf8(compacted));

    // The text as the gateway client hands it on, a byte order mark kept as a character.
    const QString text = fuzz::text(json);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString detail = u"member \"%1\" in %2"_s.arg(it.key(), QString::fromUtf8(json));
        const std::optional<QByteArrayView> member = jsontext::firstMember(json, it.key());
        FUZZ_CHECK(member.has_value(), detail);
        // QJsonDocument drops a U+FEFF that begins a string, so strings are read here alone,
        // and a nested object or array is compared as text with its compact encoding.
        const QJsonValue& value = it.value();
        if (value.isObject() || value.isArray()) {
            const QByteArray encoded =
                value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
            FUZZ_CHECK(jsontext::compact(*member) == encoded, detail);
        } else {
            const QJsonValue decoded =
                member->startsWith('"')
                    ? QJsonValue(jsontext::decodeString(*member))
                    : QJsonDocument::fromJson('[' + member->toByteArray() + ']').array().at(0);
            FUZZ_CHECK(decoded == value, detail);
        }
        FUZZ_CHECK(getValor(it.key(), text) == expectedText(it.value()), detail);
        FUZZ_CHECK(getValor(it.key(), QString::fromUtf8(compacted)) == expectedText(it.value()),
                   detail);
    }
    return 0;
}
