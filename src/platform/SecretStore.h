#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// What unprotect() gives back: the plain bytes, or why there are none.
struct Unprotected {
    std::optional<QByteArray> plain;
    // When `plain` is empty because this user's key cannot be used (missing, unsafe, damaged):
    // a message that names the key and says what to do. Empty when the key is fine but does
    // not open the value (protected by another user or computer, or damaged data).
    QString keyProblem;
};

// What protect() gives back: the sealed bytes, or why there are none.
struct Protected {
    QByteArray sealed;
    // Why no key could be had for this user (a message that says what to do); empty when
    // `sealed` holds the protected value.
    QString problem;
};

// The system's store for short secrets (passwords, tokens) of the current user of this
// computer: what one user protects, another user or another computer cannot read back.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Encrypts `plain` under this user's key, made on first use.
    [[nodiscard]] virtual Protected protect(const QByteArray& plain) = 0;

    // The plain bytes, or nothing when `sealed` was not protected under this user's key
    // (another user or computer, damaged data, no usable key), with the key's problem if any.
    [[nodiscard]] virtual Unprotected unprotect(const QByteArray& sealed) = 0;

    // Where this user's key is, for people to read.
    [[nodiscard]] virtual QString keyLocation() const = 0;
};

// This user's store, its key in `keyFolder`/secret.key: libsodium secretbox under a random
// key. The folder is made 0700 and the file 0600 on the first protect(); unprotect() never
// makes a key. Refused, each with its own message: a folder or key file owned by another user,
// a folder that group or others may write, a key file that group or others may read or write,
// a symbolic link, or a key of the wrong size. (On Windows the data protection API, in the
// current user's scope, would stand in its place, and the folder would go unused.)
[[nodiscard]] std::unique_ptr<SecretStore> makeUserSecretStore(const QString& keyFolder);

// The key folder of the current user: kestrova/ under the user's configuration directory.
[[nodiscard]] QString defaultKeyFolder();

// The name of the user with `uid` (the number when the system knows no name); the current
// user (the effective one) by default.
[[nodiscard]] QString userName(std::optional<unsigned> uid = std::nullopt);
