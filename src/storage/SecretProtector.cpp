/*
 * Passes each call on to the one secret store it owns and turns a failed protection into an
 * exception, while a failed reading comes back as a result for the caller to inspect. The two
 * factories differ in where the store keeps its key.
 */
#include "SecretProtector.h"

#include "common/AppError.h"

#include <utility>

SecretProtector::SecretProtector(std::unique_ptr<SecretStore> store) : m_store(std::move(store)) {}

QByteArray SecretProtector::protect(const QByteArray& plain, const QString& name) {
    Protected result = m_store->protect(plain, name);
    if (!result.problem.isEmpty())
        throw AppError(result.problem);
    // A member of a local is not moved by a plain return, hence the explicit move.
    return std::move(result.sealed);
}

Unprotected SecretProtector::unprotect(const QByteArray& sealed, const QString& name) {
    return m_store->unprotect(sealed, name);
}

Unprotected SecretProtector::unprotectOlder(const QByteArray& sealed) {
    return m_store->unprotectOlder(sealed);
}

QString SecretProtector::keyLocation() const {
    return m_store->keyLocation();
}

std::unique_ptr<SecretProtector> makeSodiumProtector(const QString& keyFolder) {
    return std::make_unique<SecretProtector>(makeUserSecretStore(keyFolder, KeyPlace::File));
}

std::unique_ptr<SecretProtector> makeUserProtector() {
    return std::make_unique<SecretProtector>(
        makeUserSecretStore(defaultKeyFolder(), KeyPlace::SessionKeyringWhenOpen));
}
