// The gateway's reply as it comes off the wire: any bytes. Nothing may crash, and
//  - text that is not strict JSON reads as empty through getValor, whatever is asked;
//  - a strict JSON object or array is JSON for QJsonDocument too: the two readers agree;
//  - every member QJsonDocument sees is found by firstMember, as one whole JSON value;
//  - compacting (as the gateway client does) is strict again, stable, and reads the same.

#include "FuzzSupport.h"
#include "common/JsonText.h"
#include "common/funcoes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// How deep containers nest; QJsonDocument refuses text past its own limit.
int depth(QByteArrayView json) {
    int deepest = 0;
    int level = 0;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++level);
        } else if (c == '}' || c == ']') {
            --level;
        }
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input = fuzz::bytes(data, size);
    const bool strict = jsontext::isStrictJson(input);
    const QByteArray compacted = jsontext::compact(input);
    const QString text = fuzz::text(input);
    const QStringList asked{u"status"_s, u"conectado"_s, u""_s};

    if (!strict) {
        // getValor takes text, so only input that is text as it stands is comparable.
        if (fuzz::isUtf8(input))
            for (const QString& name : asked)
                FUZZ_CHECK(getValor(name, text).isEmpty(), name);
        return 0;
    }

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(input.toByteArray(), &error);
    // QJsonDocument takes only an object or an array as the whole text.
    const bool container = compacted.startsWith('{') || compacted.startsWith('[');
    // RFC 8259 lets a reader limit the range of numbers: QJsonDocument refuses those past a
    // double's (1e400), which getValor then reads as empty.
    if (container && depth(input) < 1000)
        FUZZ_CHECK(error.error == QJsonParseError::NoError ||
                       error.error == QJsonParseError::IllegalNumber,
                   error.errorString());

    FUZZ_CHECK(jsontext::isStrictJson(compacted), QString::fromUtf8(compacted));
    FUZZ_CHECK(jsontext::compact(compacted) == compacted, QString::fromUtf8(compacted));

    QStringList names = asked;
    if (document.isObject())
        names += document.object().keys();
    for (const QString& name : std::as_const(names)) {
        const std::optional<QByteArrayView> member = jsontext::firstMember(input, name);
        FUZZ_CHECK(!document.isObject() || member.has_value() || !document.object().contains(name),
                   name);
        if (member) {
            const QByteArray wrapped = '[' + member->toByteArray() + ']';
            FUZZ_CHECK(jsontext::isStrictJson(wrapped), QString::fromUtf8(wrapped));
        }
        FUZZ_CHECK(getValor(name, text) == getValor(name, QString::fromUtf8(compacted)), name);
    }
    return 0;
}
