// The POSIX secret store: libsodium secretbox under a random key kept in a file that only the
// current user can read.

#include "SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString KeyFileName = u"secret.key"_s;

// The key bytes, wiped when they go.
struct Key {
    unsigned char bytes[crypto_secretbox_KEYBYTES] = {};
    Key() = default;
    // A copy would be a second set of key bytes to wipe, so loadKey() and createKey() fill the
    // caller's Key by reference.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Unlike a plain memset, sodium_memzero is not optimised away when the object is about to go.
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// Closes a file descriptor on every way out.
class Fd {
public:
    // Takes ownership of the descriptor. A negative one, from a failed open(), is held but never
    // closed.
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

const QString NoSodium = u"Não foi possível iniciar a biblioteca de criptografia (libsodium)."_s;

// sodium_init() gives 0 on success, 1 when already initialised and -1 on failure. The static runs
// it once and keeps the answer, a failure included, for the life of the process.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Why a key could not be had; empty when it could.
struct KeyResult {
    bool missing = false; // no key file yet (not an error for a reader)
    QString problem;
};

// Runs `io` (read or write) until `size` bytes have moved, retrying on EINTR.
template <typename Buffer, typename Io> bool fullIo(Io io, int fd, Buffer* buf, size_t size) {
    // One call may move less than asked: if a 32-byte read gives 20, the next asks for 12 at
    // offset 20.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = io(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // read() returns 0 at the end of the file, so a file that became shorter after its size
        // was checked fails here instead of looping.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool fullRead(int fd, unsigned char* buf, size_t size) {
    return fullIo(::read, fd, buf, size);
}

bool fullWrite(int fd, const unsigned char* buf, size_t size) {
    return fullIo(::write, fd, buf, size);
}

// What to do once a key is lost or replaced: the values it protected cannot be opened again.
const QString SaveAgain =
    u"grave as senhas e o token de novo, pela janela do programa (Menu → Configuração) ou "
    "escrevendo-os em claro no ERP.INI e rodando \"kestrova-cli protect\"."_s;

// Octal digits as chmod takes them: 0100644 gives "644".
QString permissions(mode_t mode) {
    return QString::number(mode & 0777, 8);
}

// Seals values under one key that is read from disk again for each call and wiped afterwards. Both
// directions check the folder before the key file, because whoever can write to the folder can
// replace the file. A sealed value is the nonce, then the authentication tag and the ciphertext.
class SodiumStore final : public SecretStore {
public:
    explicit SodiumStore(QString keyFolder)
        : m_folder(std::move(keyFolder)), m_keyPath(m_folder + u'/' + KeyFileName) {}

    Protected protect(const QByteArray& plain) override {
        if (!sodiumReady())
            return {{}, NoSodium};
        Key key;
        // Must come first: loadKey() and createKey() rely on a folder that exists and has passed
        // the checks.
        if (QString problem = ensureFolder(); !problem.isEmpty())
            return {{}, std::move(problem)};
        KeyResult result = loadKey(key);
        // Just a missing file leads to a new key. A damaged or refused one is reported instead,
        // since a new key could not open the values sealed under the old one.
        if (result.missing)
            result = createKey(key);
        if (!result.problem.isEmpty())
            return {{}, std::move(result.problem)};

        // The nonce takes 24 bytes and the tag 16, so a 10-byte secret becomes 50 bytes.
        QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                          Qt::Uninitialized);
        auto* out = reinterpret_cast<unsigned char*>(sealed.data());
        // A nonce must not repeat under the same key; at 24 random bytes a repeat is negligible.
        // It is not secret, so it travels in front for unprotect() to use.
        randombytes_buf(out, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.constData()),
                              static_cast<unsigned long long>(plain.size()), out, key.bytes);
        return {std::move(sealed), {}};
    }

    Unprotected unprotect(const QByteArray& sealed) override {
        if (!sodiumReady())
            return {std::nullopt, NoSodium};
        Key key;
        // Unlike ensureFolder(), this creates nothing. A missing folder passes, and loadKey() then
        // reports the key as missing.
        if (QString problem = folderProblem(); !problem.isEmpty())
            return {std::nullopt, problem};
        if (const KeyResult result = loadKey(key); result.missing || !result.problem.isEmpty())
            return {std::nullopt, result.missing ? missing() : result.problem};
        constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
        // Anything under 40 bytes cannot hold a nonce and a tag, and would make the size below
        // negative. Exactly 40 is a sealed empty value. The empty result names no key problem,
        // because the key was loaded without one.
        if (sealed.size() < overhead)
            return {};
        QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
        const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
        // The tag is verified here, so a value sealed under another key, or with a single bit
        // changed, fails as a whole and no bytes are returned.
        if (crypto_secretbox_open_easy(
                reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                static_cast<unsigned long long>(sealed.size()) - crypto_secretbox_NONCEBYTES, in,
                key.bytes) != 0)
            return {};
        return {std::move(plain), {}};
    }

    QString keyLocation() const override { return m_keyPath; }

private:
    // Empty when the folder is missing or is a folder of the current user that only the user
    // may change (whoever may write it could put a key of their own in place).
    QString folderProblem() const {
        struct stat st {};
        if (::stat(nativePath(m_folder).constData(), &st) != 0)
            return errno == ENOENT ? QString() : cannot(u"ler a pasta da chave"_s, m_folder, errno);
        if (!S_ISDIR(st.st_mode))
            return u"A pasta da chave de proteção de senhas \"%1\" não é uma pasta. Remova ou "
                   "renomeie o que está nesse lugar; depois, %2"_s.arg(m_folder, SaveAgain);
        // The effective user is the one who owns the files this process creates.
        if (st.st_uid != ::geteuid())
            return foreignOwner(u"A pasta da chave de proteção de senhas"_s, m_folder, st.st_uid);
        // 022 is the write bits of group and others: 0755 passes, 0775 is refused. Read access to
        // the folder is tolerated because loadKey() checks the key file more strictly.
        if ((st.st_mode & 022) != 0)
            return u"A pasta da chave de proteção de senhas \"%1\" pode ser alterada por outros "
                   "usuários (permissão %2), que poderiam trocar a chave; por isso ela não é "
                   "usada. Restrinja o acesso a ela: chmod 700 \"%1\""_s.arg(
                       m_folder, permissions(st.st_mode));
        return {};
    }

    QString ensureFolder() const {
        if (!QFile::exists(m_folder)) {
            // Parents get the default mode; 0700 applies to the last folder. If this fails, the
            // mkdir() below fails too and supplies the reason.
            QDir().mkpath(QFileInfo(m_folder).absolutePath());
            // EEXIST means something took the name after the check above; folderProblem() then
            // judges what is there.
            if (::mkdir(nativePath(m_folder).constData(), 0700) != 0 && errno != EEXIST)
                return cannot(u"criar a pasta da chave"_s, m_folder, errno);
        }
        return folderProblem();
    }

    // Opens first and then checks the descriptor, not the path, so the file examined is the one
    // read even if the name changes meanwhile. The key is filled in after the type, owner, mode
    // and size checks have passed.
    KeyResult loadKey(Key& key) const {
        // With O_NOFOLLOW, open() fails with ELOOP when the last part of the path is a symbolic
        // link.
        const Fd fd(::open(nativePath(m_keyPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == ENOENT)
                return {true, {}};
            return {false,
                    errno == ELOOP ? symbolicLink() : cannot(u"ler a chave"_s, m_keyPath, errno)};
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return {false, cannot(u"ler a chave"_s, m_keyPath, errno)};
        if (!S_ISREG(st.st_mode))
            return {false, u"A chave de proteção de senhas \"%1\" não é um arquivo comum. "
                           "Remova o que está nesse lugar; depois, %2"_s.arg(m_keyPath, SaveAgain)};
        if (st.st_uid != ::geteuid())
            return {false, foreignOwner(u"A chave de proteção de senhas"_s, m_keyPath, st.st_uid)};
        // Refuses every permission for group and others: 0600 and 0400 pass, 0640 does not.
        if ((st.st_mode & 077) != 0)
            return {false,
                    u"A chave de proteção de senhas \"%1\" pode ser lida ou alterada por outros "
                    "usuários (permissão %2); por isso ela não é usada. Restrinja o acesso a "
                    "ela: chmod 600 \"%1\""_s.arg(m_keyPath, permissions(st.st_mode))};
        // The file is the raw 32 key bytes and nothing else, so a trailing newline, making 33, is
        // enough to refuse it.
        if (st.st_size != static_cast<off_t>(sizeof key.bytes))
            return {false, u"A chave de proteção de senhas \"%1\" tem %2 bytes em vez de %3: "
                           "está danificada ou não é uma chave do Kestrova. Ponha no lugar a "
                           "chave certa (de uma cópia de segurança) ou apague o arquivo e %4"_s
                               .arg(m_keyPath)
                               .arg(st.st_size)
                               .arg(sizeof key.bytes)
                               .arg(SaveAgain)};
        if (!fullRead(fd.get(), key.bytes, sizeof key.bytes))
            return {false, cannot(u"ler a chave"_s, m_keyPath, errno)};
        return {};
    }

    // Writes a new random key to a private temporary file and links it into place, so the key
    // file is never visible half written or with wider permissions. If another process made
    // the key meanwhile, that key is the one used.
    KeyResult createKey(Key& key) const {
        // mkostemp() writes the final name over the X's, so this buffer must be modifiable. The
        // file sits beside the key because link() cannot cross file systems.
        QByteArray tempPath = nativePath(m_keyPath + u".XXXXXX"_s);
        bool written = false;
        {
            const Fd fd(::mkostemp(tempPath.data(), O_CLOEXEC)); // mode 0600
            if (fd.get() < 0)
                return {false, cannot(u"criar a chave"_s, m_keyPath, errno)};
            randombytes_buf(key.bytes, sizeof key.bytes);
            // The data is synced before the name exists; otherwise a power cut could leave a key
            // file that is empty or cut short.
            written = ::fchmod(fd.get(), 0600) == 0 &&
                      fullWrite(fd.get(), key.bytes, sizeof key.bytes) && ::fsync(fd.get()) == 0;
        }
        // link() fails with EEXIST when the name is taken, while rename() would overwrite a key
        // that another process may already have used.
        const int linked =
            written ? ::link(tempPath.constData(), nativePath(m_keyPath).constData()) : -1;
        // Kept for the message, since unlink() may change errno.
        const int err = errno;
        ::unlink(tempPath.constData());
        if (!written || (linked != 0 && err != EEXIST))
            return {false, cannot(u"criar a chave"_s, m_keyPath, err)};
        // The new name is an entry of the folder, so the folder is synced as well. A failure here
        // does not undo the key.
        const Fd dir(::open(nativePath(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
        // Reads the key back even after a successful link. After EEXIST the file holds the other
        // process's key, and values sealed under the bytes generated here could not be opened
        // later.
        return loadKey(key);
    }

    QString missing() const {
        return u"A chave de proteção de senhas \"%1\" não existe, e só ela abre os valores "
               "protegidos deste usuário. Se ela foi movida ou apagada, ponha-a de volta nesse "
               "lugar (de uma cópia de segurança); se não, %2"_s.arg(m_keyPath, SaveAgain);
    }

    QString symbolicLink() const {
        const QString target = QFileInfo(m_keyPath).symLinkTarget();
        return u"A chave de proteção de senhas \"%1\" é um link simbólico (para \"%2\"); por "
               "segurança só um arquivo comum é usado. Ponha no lugar do link o próprio "
               "arquivo da chave: mv \"%2\" \"%1\""_s.arg(m_keyPath, target);
    }

    // "A chave … pertence ao usuário nobody, e o programa roda como root …"
    static QString foreignOwner(const QString& what, const QString& path, uid_t owner) {
        const QString me = userName();
        // Passing all four texts in one arg() call replaces the markers in a single pass, so a
        // path that contains "%3" stays as it is.
        return u"%1 \"%2\" pertence ao usuário %3, e o programa roda como %4: cada usuário tem "
               "a sua chave. Rode o programa como %3 ou, se a chave é mesmo de %4, passe-a para "
               "ele: chown %4 \"%2\""_s.arg(what, path, userName(owner), me);
    }

    // "Não foi possível ler a chave de proteção de senhas "…": motivo".
    static QString cannot(const QString& what, const QString& path, int err) {
        return u"Não foi possível %1 de proteção de senhas \"%2\": %3"_s.arg(what, path,
                                                                             systemError(err));
    }

    // Declared before m_keyPath, which the constructor builds from it: members are initialised in
    // declaration order.
    QString m_folder;
    QString m_keyPath;
};

} // namespace

// Touches no file; folder and key are first looked at by protect() or unprotect().
std::unique_ptr<SecretStore> makeUserSecretStore(const QString& keyFolder) {
    return std::make_unique<SodiumStore>(keyFolder);
}

QString defaultKeyFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/kestrova"_s;
}

QString userName(std::optional<unsigned> uid) {
    const uid_t id = uid ? static_cast<uid_t>(*uid) : ::geteuid();
    // May be -1 when the system states no limit, hence the 16384 bytes below.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // An unknown user gives 0 with found null, so both are tested; otherwise the number is
    // returned, such as "1000". The name lies inside buffer and is copied into the QString before
    // buffer goes.
    if (::getpwuid_r(id, &entry, buffer.data(), static_cast<size_t>(buffer.size()), &found) == 0 &&
        found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(id);
}
