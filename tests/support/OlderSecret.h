// Test support: a value protected in the older form, and its key file.
#pragma once

#include <QByteArray>
#include <QString>

// A value protected in the older form ("KSB1:", libsodium secretbox bound to no key name),
// which ERP.INI files may still hold, and the key file it was made with.
namespace oldersecret {

// The key file's 32 bytes: 0, 1, 2, … 31.
inline QByteArray keyBytes() {
    QByteArray bytes(32, '\0');
    for (int i = 0; i < 32; ++i)
        bytes[i] = char(i);
    return bytes;
}

// "senha antiga" under keyBytes().
inline const QString Value =
    QStringLiteral("KSB1:oKGio6SlpqeoqaqrrK2ur7CxsrO0tba32m8qhyIXYuuAU+gigf05r0Xw2XLjRobAA0JcKg==");
inline const QString Plain = QStringLiteral("senha antiga");

} // namespace oldersecret
