#pragma once

#include "DbTls.h"

#include <QString>
#include <optional>

// Everything a database connection is made with. A value never set stays unset, and the
// client library's own default then holds.
struct DbSettings {
    std::optional<QString> host;
    std::optional<int> port;
    std::optional<QString> database;
    std::optional<QString> user;
    std::optional<QString> password;
    DbTls tls;
    QString settingsFile; // where they came from, named when connecting fails; may be empty

    // Host, port and database are the same: the rows read with the one are the other's.
    [[nodiscard]] bool sameDatabase(const DbSettings& other) const;
    [[nodiscard]] bool operator==(const DbSettings& other) const;
    [[nodiscard]] bool operator!=(const DbSettings& other) const { return !(*this == other); }

    // The port written as decimal digits, 0 to 65535. Throws AppError naming the text when it
    // is not one.
    [[nodiscard]] static int portFromText(const QString& text);
};
