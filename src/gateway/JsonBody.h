#pragma once

#include <QByteArray>
#include <QString>

// Writes the gateway's request bodies: one JSON object of string members, in the order they
// are added, on one line with no whitespace between tokens, as UTF-8. Only the double quote,
// the backslash and the control characters below U+0020 are escaped (line feed, carriage
// return and tab by their short forms, the others as \u00xx).
class JsonBody {
public:
    JsonBody& add(const QString& key, const QString& value);
    [[nodiscard]] QByteArray toUtf8() const;

    // `text` as a quoted JSON string.
    [[nodiscard]] static QString quoted(const QString& text);

private:
    QString m_members;
};
