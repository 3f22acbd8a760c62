#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Protects short secrets (passwords, tokens) for the current user of this computer, the way
// the Windows data protection API does: what one user protects, another user or another
// computer cannot read back.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;

    // Encrypts `plain`. Throws AppError when no key can be had for this user.
    [[nodiscard]] virtual QByteArray protect(const QByteArray& plain) = 0;

    // The plain bytes, or nothing when `sealed` was not protected under this user's key
    // (another user or computer, damaged data, no usable key).
    [[nodiscard]] virtual std::optional<QByteArray> unprotect(const QByteArray& sealed) = 0;
};

// libsodium secretbox under a per-user key file, `keyFolder`/secret.key. The folder is made
// 0700 and the file 0600 on the first protect(); unprotect() never makes a key. A folder or key
// file owned by another user, a key file that group or others may read or write, or one of the
// wrong size is refused.
[[nodiscard]] std::unique_ptr<SecretProtector> makeSodiumProtector(const QString& keyFolder);

// The key folder of the current user: kestrova/ under the user's configuration directory.
[[nodiscard]] QString defaultKeyFolder();
