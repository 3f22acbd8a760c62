#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <optional>

// Reading JSON text where QJsonDocument is not enough: it keeps the last of duplicated
// members of an object, while the gateway's replies are read by the first. Both functions
// expect text that QJsonDocument has already accepted; they only find spans in it.
namespace jsontext {

// The text of the value of the first member named `name` (compared exactly, after escapes
// are resolved) of the top-level object in `json`; nothing when `json` is not an object or
// has no such member.
[[nodiscard]] std::optional<QByteArrayView> firstMember(QByteArrayView json, QStringView name);

// `json` written out again on one line: the whitespace between tokens (and a leading byte
// order mark) dropped, everything else, duplicated members included, kept as it is.
[[nodiscard]] QByteArray compact(QByteArrayView json);

} // namespace jsontext
