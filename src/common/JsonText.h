#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// Reading JSON text where QJsonDocument is not enough: it keeps the last of duplicated
// members of an object, while the gateway's replies are read by the first, and it lets some
// malformed text through (invalid escapes such as "\0" or "\S"). firstMember and
// decodeString expect text that isStrictJson has accepted; compact takes any text.
namespace jsontext {

// True only for one complete JSON text as RFC 8259 defines it: one value with optional
// whitespace around it, strings with only the escapes the grammar allows and no raw control
// characters, numbers in the grammar's form, and the whole in valid UTF-8. A leading UTF-8
// byte order mark is allowed. Duplicated member names are allowed (the grammar does).
[[nodiscard]] bool isStrictJson(QByteArrayView json);

// The text of one JSON string token (its quotes included) of strict JSON text, its escapes
// resolved. A U+FEFF that begins the text is kept (QJsonDocument drops it).
[[nodiscard]] QString decodeString(QByteArrayView quoted);

// The text of the value of the first member named `name` (compared exactly, after escapes
// are resolved) of the top-level object in `json`; nothing when `json` is not an object or
// has no such member.
[[nodiscard]] std::optional<QByteArrayView> firstMember(QByteArrayView json, QStringView name);

// `json` written out again on one line: the whitespace between tokens (and a leading byte
// order mark) dropped, everything else, duplicated members included, kept as it is.
[[nodiscard]] QByteArray compact(QByteArrayView json);

} // namespace jsontext
