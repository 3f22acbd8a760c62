#pragma once

#include <QByteArray>
#include <QString>

// Reading the start of a file that might not be a regular file by the time it is opened.
namespace headread {

struct Head {
    QByteArray bytes;
    QString openError; // why it could not be opened (the system's words); empty when it was
    QString readError; // why it could not be read once open; empty when it was
};

// Up to `size` bytes from the start of `path`. Never waits: should the file have been swapped
// for a named pipe or a device, the open and the read still return at once.
[[nodiscard]] Head readHead(const QString& path, qsizetype size);

} // namespace headread
