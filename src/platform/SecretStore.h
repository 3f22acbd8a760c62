#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// What unprotect() gives back: the plain bytes, or why there are none.
struct Unprotected {
    std::optional<QByteArray> plain;
    // When `plain` is empty because this user's key cannot be used (missing, unsafe, damaged,
    // in a keyring that is locked or absent): a message that names the key and says what to
    // do. Empty when the key is fine but does not open the value (protected by another user or
    // computer, under another name, or damaged data).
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
// computer: what one user protects, another user or another computer cannot read back, and a
// value protected under one name does not open under another.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Encrypts `plain` under this user's key (made on first use), bound to `name` (the
    // setting it is kept under; case does not matter).
    [[nodiscard]] virtual Protected protect(const QByteArray& plain, const QString& name) = 0;

    // The plain bytes, or nothing when `sealed` was not protected under this user's key and
    // this `name` (another user or computer, another setting, damaged data, no usable key),
    // with the key's problem if any.
    [[nodiscard]] virtual Unprotected unprotect(const QByteArray& sealed, const QString& name) = 0;

    // A value of the older form, bound to no name and always under the key file: it still
    // opens, to be written in the current form at its next save.
    [[nodiscard]] virtual Unprotected unprotectOlder(const QByteArray& sealed) = 0;

    // Where this user's key for new values is, for people to read: the key file, or the
    // session's keyring.
    [[nodiscard]] virtual QString keyLocation() const = 0;
};

// Where a store keeps the key of new values.
enum class KeyPlace {
    // Always the key file (servers, scheduled jobs, tests).
    File,
    // The desktop session's Secret Service (GNOME Keyring, KWallet) when one runs and its
    // default collection is open; the key file otherwise.
    SessionKeyringWhenOpen,
};

// This user's store: libsodium AEAD (XChaCha20-Poly1305) with the value's name as additional
// data, under a random master key in the session's keyring or in `keyFolder`/secret.key (see
// KeyFile for the rules the file must meet). Each value records which of the two holds its key,
// so both kinds open wherever that key can be had. unprotect() never makes a key. (On Windows
// the data protection API, in the current user's scope, would stand in its place.)
[[nodiscard]] std::unique_ptr<SecretStore> makeUserSecretStore(const QString& keyFolder,
                                                               KeyPlace place = KeyPlace::File);

// The key folder of the current user: kestrova/ under the user's configuration directory.
[[nodiscard]] QString defaultKeyFolder();

// The name of the user with `uid` (the number when the system knows no name); the current
// user (the effective one) by default.
[[nodiscard]] QString userName(std::optional<unsigned> uid = std::nullopt);
