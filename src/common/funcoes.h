#pragma once

#include <QString>

// Small shared helpers.

// The ASCII digits 0-9 of `text`, in order; everything else is dropped.
[[nodiscard]] QString SoNumero(const QString& text);

// The member `campo` of the JSON object in `json`, as text: a string without its quotes and
// with its escapes resolved; a number in decimal (200 and 200.0 give "200"); true, false and
// null as those words; an object or an array as "". With duplicated members the first one
// counts. Empty when `json` is not a strict JSON object (RFC 8259: an invalid escape or a
// stray byte makes the whole reply unreadable) or has no such member; never throws.
[[nodiscard]] QString getValor(const QString& campo, const QString& json);

// The program's version as "major.minor.patch.build".
[[nodiscard]] QString VersaoExe();
