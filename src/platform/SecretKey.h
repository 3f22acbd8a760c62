#pragma once

#include <QList>
#include <QString>
#include <cstddef>

// Internal to the secret store (SecretStore_posix.cpp and its key sources).

namespace secretstore {
// What to do once a key is lost or replaced: the values it protected cannot be opened again.
inline const QString SaveAgain = QStringLiteral(
    "grave as senhas e o token de novo, pela janela do programa (Menu → Configuração) ou "
    "escrevendo-os em claro no ERP.INI e rodando \"kestrova-cli protect\".");
} // namespace secretstore

// A master key of 32 bytes, wiped when it goes.
struct MasterKey {
    static constexpr std::size_t Size = 32;
    unsigned char bytes[Size] = {};
    MasterKey() = default;
    MasterKey(const MasterKey& other);
    MasterKey& operator=(const MasterKey& other);
    ~MasterKey();
};

// What a key source gives: the key, or that there is none yet (not an error for a reader), or
// why none can be had, in a message that says what to do.
struct KeyResult {
    bool missing = false;
    QString problem;
};

// The values' key kept in a file that only the current user can read: `folder`/secret.key.
// The folder is made 0700 (its parents too) and the file 0600 on first use by a writer; a
// reader never makes them. Refused, each with its own message: a folder or key file owned by
// another user, a folder that group or others may write, a key file that group or others may
// read or write, a symbolic link, or a key of the wrong size.
class KeyFile {
public:
    explicit KeyFile(QString folder);

    // This user's key; with `create`, made (with its folder) when there is none.
    KeyResult load(MasterKey& key, bool create) const;

    const QString& path() const { return m_keyPath; }
    // The message for a key that does not exist where values need it.
    QString missing() const;

private:
    QString folderProblem() const;
    QString ensureFolder() const;
    KeyResult read(MasterKey& key) const;
    KeyResult createKey(MasterKey& key) const;
    QString symbolicLink() const;

    QString m_folder;
    QString m_keyPath;
};

// The values' key kept in the desktop session's Secret Service (GNOME Keyring, KWallet), as
// one item of its default collection. Every call on the bus is time-limited, and nothing here
// ever shows a prompt: a service that is absent, locked, or slow to answer is reported as a
// problem, never waited on.
class SessionKeyring {
public:
    // Whether the session has a running Secret Service whose default collection is open now.
    // Never starts one.
    [[nodiscard]] static bool usable();

    // This user's keys, the one new values are sealed under first; with `create`, one is made
    // when there is none (in an open collection). There may be more than one: two programs
    // may have made one each at the same moment, and a value may be sealed under either.
    static KeyResult load(QList<MasterKey>& keys, bool create);

    // Where the key is, for people to read.
    [[nodiscard]] static QString location();
};
