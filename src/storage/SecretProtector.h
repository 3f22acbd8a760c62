#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Protects the passwords and the token of ERP.INI for the current user of this computer, in
// the system's secret store (see SecretStore): what one user protects, another user or another
// computer cannot read back, and a value moved to another key does not open there.
class SecretProtector {
public:
    explicit SecretProtector(std::unique_ptr<SecretStore> store);

    // Encrypts `plain`, bound to the setting `name`. Throws AppError when no key can be had
    // for this user.
    [[nodiscard]] QByteArray protect(const QByteArray& plain, const QString& name);

    // The plain bytes, or nothing when `sealed` was not protected under this user's key for
    // the setting `name` (another user or computer, another setting, damaged data, no usable
    // key), with the key's problem if any.
    [[nodiscard]] Unprotected unprotect(const QByteArray& sealed, const QString& name);

    // A value of the older form (bound to no setting).
    [[nodiscard]] Unprotected unprotectOlder(const QByteArray& sealed);

    // Where this user's key is, for people to read.
    [[nodiscard]] QString keyLocation() const;

private:
    std::unique_ptr<SecretStore> m_store;
};

// The protector with its key always in `keyFolder` (see makeUserSecretStore for the rules the
// key must meet): servers, scheduled jobs, tests.
[[nodiscard]] std::unique_ptr<SecretProtector> makeSodiumProtector(const QString& keyFolder);

// The programs' protector: the key of new values in the desktop session's keyring when one is
// open, in the key file of defaultKeyFolder() otherwise.
[[nodiscard]] std::unique_ptr<SecretProtector> makeUserProtector();
