#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Protects the passwords and the token of ERP.INI for the current user of this computer, in
// the system's secret store (see SecretStore): what one user protects, another user or another
// computer cannot read back.
class SecretProtector {
public:
    explicit SecretProtector(std::unique_ptr<SecretStore> store);

    // Encrypts `plain`. Throws AppError when no key can be had for this user.
    [[nodiscard]] QByteArray protect(const QByteArray& plain);

    // The plain bytes, or nothing when `sealed` was not protected under this user's key
    // (another user or computer, damaged data, no usable key), with the key's problem if any.
    [[nodiscard]] Unprotected unprotect(const QByteArray& sealed);

    // Where this user's key is, for people to read.
    [[nodiscard]] QString keyLocation() const;

private:
    std::unique_ptr<SecretStore> m_store;
};

// The protector over this user's secret store, its key kept in `keyFolder` (see
// makeUserSecretStore for the rules the key must meet).
[[nodiscard]] std::unique_ptr<SecretProtector> makeSodiumProtector(const QString& keyFolder);
