// The POSIX secret store: libsodium AEAD under a random master key kept in the session's
// keyring or in a file that only the current user can read.

#include "SecretKey.h"
#include "SecretStore.h"

#include <QStandardPaths>
#include <mutex>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString NoSodium = u"Não foi possível iniciar a biblioteca de criptografia (libsodium)."_s;

// sodium_init() returns 0 the first time, 1 when already done and -1 on failure, so both
// non-negative results count. The static keeps the answer, a failure too, for the life of the
// process.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The first byte of a sealed value: where its master key is.
enum Source : unsigned char { FromFile = 1, FromKeyring = 2 };

constexpr qsizetype NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The values' key, derived from the master key, so that the master key itself serves only the
// older form (secretbox) and never two ciphers.
MasterKey valueKey(const MasterKey& master) {
    // Both libsodium calls take these keys as bare pointers, so a size mismatch would read past
    // the end unnoticed.
    static_assert(crypto_kdf_KEYBYTES == MasterKey::Size &&
                  crypto_aead_xchacha20poly1305_ietf_KEYBYTES == MasterKey::Size);
    MasterKey derived;
    // The same master key, number and context give the same key again, so nothing derived is
    // stored. Changing either constant would leave every value already sealed unreadable.
    crypto_kdf_derive_from_key(derived.bytes, MasterKey::Size, 1, "KSBvalue", master.bytes);
    return derived;
}

// What a value is bound to: the form, where its key is, and the setting's name (upper case,
// since setting names ignore case).
QByteArray boundTo(Source source, const QString& name) {
    // For the name "senha" and a key file: KSB2, the byte 1, then SENHA. Sealing and opening must
    // build identical bytes, or the tag check fails.
    return QByteArrayLiteral("KSB2") + char(source) + name.toUpper().toUtf8();
}

QByteArray seal(const QByteArray& plain, Source source, const QString& name,
                const MasterKey& master) {
    const MasterKey key = valueKey(master);
    const QByteArray data = boundTo(source, name);
    // Layout: source byte, nonce, ciphertext, tag. Ten bytes of plaintext give 1 + 24 + 10 + 16 =
    // 51. The buffer may start uninitialized because the steps below fill all of it.
    QByteArray sealed(1 + NonceSize + plain.size() + TagSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // Stored in clear, since the reader needs it to choose a key before decrypting; boundTo() also
    // covers it, so a changed byte fails the tag check.
    out[0] = source;
    // A nonce must not repeat under one key. At 24 bytes a random one will do, with no counter to
    // keep.
    randombytes_buf(out + 1, NonceSize);
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + 1 + NonceSize, nullptr, reinterpret_cast<const unsigned char*>(plain.constData()),
        static_cast<unsigned long long>(plain.size()),
        reinterpret_cast<const unsigned char*>(data.constData()),
        static_cast<unsigned long long>(data.size()), nullptr, out + 1, key.bytes);
    return sealed;
}

// Needs at least 1 + NonceSize + TagSize bytes, which unprotect() checks first. Gives nullopt when
// the tag does not match: another key, another setting's name or altered bytes.
std::optional<QByteArray> openSealed(const QByteArray& sealed, const QString& name,
                                     const MasterKey& master) {
    const MasterKey key = valueKey(master);
    const auto source = static_cast<Source>(sealed.at(0));
    const QByteArray data = boundTo(source, name);
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The ciphertext with its tag: 51 sealed bytes leave 26 here, and 10 of plaintext.
    const qsizetype cipherSize = sealed.size() - 1 - NonceSize;
    QByteArray plain(cipherSize - TagSize, Qt::Uninitialized);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), nullptr, nullptr, in + 1 + NonceSize,
            static_cast<unsigned long long>(cipherSize),
            reinterpret_cast<const unsigned char*>(data.constData()),
            static_cast<unsigned long long>(data.size()), in + 1, key.bytes) != 0)
        return std::nullopt;
    return plain;
}

// The place chosen at construction steers only new values. Reading follows each value's own first
// byte, so values sealed under the other place still open after the choice changes.
class SodiumStore final : public SecretStore {
public:
    SodiumStore(QString keyFolder, KeyPlace place) : m_file(std::move(keyFolder)), m_place(place) {}

    Protected protect(const QByteArray& plain, const QString& name) override {
        if (!sodiumReady())
            return {{}, NoSodium};
        // Held through loading and sealing, so threads sharing this store cannot both be creating
        // a key.
        const std::lock_guard lock(m_mutex);
        if (m_place == KeyPlace::SessionKeyringWhenOpen && SessionKeyring::usable()) {
            QList<MasterKey> keys;
            // A keyring that fails now, though it was open a moment ago, leaves the key file.
            if (SessionKeyring::load(keys, true).problem.isEmpty() && !keys.isEmpty()) {
                m_lastLocation = SessionKeyring::location();
                return {seal(plain, FromKeyring, name, keys.first()), {}};
            }
        }
        // Reached when the file is the chosen place or the keyring gave no key. A failure here
        // goes to the caller, and m_lastLocation keeps its earlier value.
        MasterKey key;
        if (KeyResult result = m_file.load(key, true); !result.problem.isEmpty())
            return {{}, std::move(result.problem)};
        m_lastLocation = m_file.path();
        return {seal(plain, FromFile, name, key), {}};
    }

    // No value with a problem text means the key could not be had; no value and no text means the
    // sealed bytes themselves do not open.
    Unprotected unprotect(const QByteArray& sealed, const QString& name) override {
        if (!sodiumReady())
            return {std::nullopt, NoSodium};
        if (sealed.size() < 1 + NonceSize + TagSize)
            return {};
        const std::lock_guard lock(m_mutex);
        switch (static_cast<unsigned char>(sealed.at(0))) {
        case FromFile: {
            MasterKey key;
            // Never creates a key: a new one could not open a value sealed under another.
            if (const KeyResult result = m_file.load(key, false);
                result.missing || !result.problem.isEmpty())
                return {std::nullopt, result.missing ? m_file.missing() : result.problem};
            return {openSealed(sealed, name, key), {}};
        }
        case FromKeyring: {
            QList<MasterKey> keys;
            if (const KeyResult result = SessionKeyring::load(keys, false);
                !result.problem.isEmpty())
                return {std::nullopt, result.problem};
            // The keyring may hold several keys, and the one that sealed this value need not be
            // first now. The tag tells which fits.
            for (const MasterKey& key : std::as_const(keys))
                if (std::optional<QByteArray> plain = openSealed(sealed, name, key))
                    return {std::move(plain), {}};
            return {};
        }
        default:
            return {};
        }
    }

    // The older form has no source byte and no bound name: a nonce, then tag and ciphertext, under
    // the file's master key itself.
    Unprotected unprotectOlder(const QByteArray& sealed) override {
        if (!sodiumReady())
            return {std::nullopt, NoSodium};
        const std::lock_guard lock(m_mutex);
        MasterKey key;
        if (const KeyResult result = m_file.load(key, false);
            result.missing || !result.problem.isEmpty())
            return {std::nullopt, result.missing ? m_file.missing() : result.problem};
        // 24 + 16 = 40 bytes, so a 50-byte value holds 10 of plaintext.
        constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
        if (sealed.size() < overhead)
            return {};
        QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
        const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
        if (crypto_secretbox_open_easy(
                reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                static_cast<unsigned long long>(sealed.size()) - crypto_secretbox_NONCEBYTES, in,
                key.bytes) != 0)
            return {};
        return {std::move(plain), {}};
    }

    // Before the first successful protect() this is a forecast from the current state of the
    // keyring, which may ask the service over D-Bus while holding the lock.
    QString keyLocation() const override {
        const std::lock_guard lock(m_mutex);
        if (!m_lastLocation.isEmpty())
            return m_lastLocation;
        return m_place == KeyPlace::SessionKeyringWhenOpen && SessionKeyring::usable()
                   ? SessionKeyring::location()
                   : m_file.path();
    }

private:
    KeyFile m_file;
    KeyPlace m_place;
    mutable std::mutex m_mutex; // the window reads settings from more than one thread
    QString m_lastLocation;     // where the last protect() found its key
};

} // namespace

std::unique_ptr<SecretStore> makeUserSecretStore(const QString& keyFolder, KeyPlace place) {
    return std::make_unique<SodiumStore>(keyFolder, place);
}

QString defaultKeyFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/kestrova"_s;
}

// Without a uid, the effective user. An id with no account entry comes back as its number, such as
// "1001".
QString userName(std::optional<unsigned> uid) {
    const uid_t id = uid ? static_cast<uid_t>(*uid) : ::geteuid();
    // sysconf() gives -1 when the system states no size, hence the fallback.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A missing entry also returns 0 but leaves found null, so both are tested. The name points
    // into buffer and is copied out before that goes.
    if (::getpwuid_r(id, &entry, buffer.data(), static_cast<size_t>(buffer.size()), &found) == 0 &&
        found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(id);
}
