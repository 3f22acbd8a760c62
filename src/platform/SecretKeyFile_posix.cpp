// The values' key in a file that only the current user can read.

#include "PrivateFiles.h"
#include "SecretKey.h"
#include "SecretStore.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

MasterKey::MasterKey(const MasterKey& other) {
    std::memcpy(bytes, other.bytes, Size);
}

MasterKey& MasterKey::operator=(const MasterKey& other) {
    std::memcpy(bytes, other.bytes, Size);
    return *this;
}

MasterKey::~MasterKey() {
    sodium_memzero(bytes, Size);
}

namespace {

const QString KeyFileName = u"secret.key"_s;

// Closes a file descriptor on every way out.
class Fd {
public:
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

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Runs `io` (read or write) until `size` bytes have moved, retrying on EINTR.
template <typename Buffer, typename Io> bool fullIo(Io io, int fd, Buffer* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = io(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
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

QString permissions(mode_t mode) {
    return QString::number(mode & 0777, 8);
}

// "A chave … pertence ao usuário nobody, e o programa roda como root …"
QString foreignOwner(const QString& what, const QString& path, uid_t owner) {
    const QString me = userName();
    return u"%1 \"%2\" pertence ao usuário %3, e o programa roda como %4: cada usuário tem "
           "a sua chave. Rode o programa como %3 ou, se a chave é mesmo de %4, passe-a para "
           "ele: chown %4 \"%2\""_s.arg(what, path, userName(owner), me);
}

// "Não foi possível ler a chave de proteção de senhas "…": motivo".
QString cannot(const QString& what, const QString& path, int err) {
    return u"Não foi possível %1 de proteção de senhas \"%2\": %3"_s.arg(what, path,
                                                                         systemError(err));
}

} // namespace

KeyFile::KeyFile(QString folder)
    : m_folder(std::move(folder)), m_keyPath(m_folder + u'/' + KeyFileName) {}

KeyResult KeyFile::load(MasterKey& key, bool create) const {
    if (QString problem = create ? ensureFolder() : folderProblem(); !problem.isEmpty())
        return {false, std::move(problem)};
    KeyResult result = read(key);
    if (result.missing && create)
        result = createKey(key);
    return result;
}

// Empty when the folder is missing or is a folder of the current user that only the user may
// change (whoever may write it could put a key of their own in place).
QString KeyFile::folderProblem() const {
    struct stat st {};
    if (::stat(nativePath(m_folder).constData(), &st) != 0)
        return errno == ENOENT ? QString() : cannot(u"ler a pasta da chave"_s, m_folder, errno);
    if (!S_ISDIR(st.st_mode))
        return u"A pasta da chave de proteção de senhas \"%1\" não é uma pasta. Remova ou "
               "renomeie o que está nesse lugar; depois, %2"_s.arg(m_folder,
                                                                   secretstore::SaveAgain);
    if (st.st_uid != ::geteuid())
        return foreignOwner(u"A pasta da chave de proteção de senhas"_s, m_folder, st.st_uid);
    if ((st.st_mode & 022) != 0)
        return u"A pasta da chave de proteção de senhas \"%1\" pode ser alterada por outros "
               "usuários (permissão %2), que poderiam trocar a chave; por isso ela não é "
               "usada. Restrinja o acesso a ela: chmod 700 \"%1\""_s.arg(m_folder,
                                                                         permissions(st.st_mode));
    return {};
}

// Missing folders are made 0700, the ones above the key's folder included, whatever the umask.
QString KeyFile::ensureFolder() const {
    if (const QString why = privatefiles::makeFolder(m_folder); !why.isEmpty())
        return u"Não foi possível criar a pasta da chave de proteção de senhas \"%1\": %2"_s.arg(
            m_folder, why);
    return folderProblem();
}

KeyResult KeyFile::read(MasterKey& key) const {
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
                       "Remova o que está nesse lugar; depois, %2"_s.arg(m_keyPath,
                                                                         secretstore::SaveAgain)};
    if (st.st_uid != ::geteuid())
        return {false, foreignOwner(u"A chave de proteção de senhas"_s, m_keyPath, st.st_uid)};
    if ((st.st_mode & 077) != 0)
        return {false, u"A chave de proteção de senhas \"%1\" pode ser lida ou alterada por outros "
                       "usuários (permissão %2); por isso ela não é usada. Restrinja o acesso a "
                       "ela: chmod 600 \"%1\""_s.arg(m_keyPath, permissions(st.st_mode))};
    if (st.st_size != static_cast<off_t>(MasterKey::Size))
        return {false,
                u"A chave de proteção de senhas \"%1\" tem %2 bytes em vez de %3: "
                "está danificada ou não é uma chave do Kestrova. Ponha no lugar a "
                "chave certa (de uma cópia de segurança) ou apague o arquivo e %4"_s.arg(m_keyPath)
                    .arg(st.st_size)
                    .arg(MasterKey::Size)
                    .arg(secretstore::SaveAgain)};
    if (!fullRead(fd.get(), key.bytes, MasterKey::Size))
        return {false, cannot(u"ler a chave"_s, m_keyPath, errno)};
    return {};
}

// Writes a new random key to a private temporary file and links it into place, so the key file
// is never visible half written or with wider permissions. If another process made the key
// meanwhile, that key is the one used.
KeyResult KeyFile::createKey(MasterKey& key) const {
    QByteArray tempPath = nativePath(m_keyPath + u".XXXXXX"_s);
    bool written = false;
    {
        const Fd fd(::mkostemp(tempPath.data(), O_CLOEXEC)); // mode 0600
        if (fd.get() < 0)
            return {false, cannot(u"criar a chave"_s, m_keyPath, errno)};
        randombytes_buf(key.bytes, MasterKey::Size);
        written = ::fchmod(fd.get(), 0600) == 0 &&
                  fullWrite(fd.get(), key.bytes, MasterKey::Size) && ::fsync(fd.get()) == 0;
    }
    const int linked =
        written ? ::link(tempPath.constData(), nativePath(m_keyPath).constData()) : -1;
    const int err = errno;
    ::unlink(tempPath.constData());
    if (!written || (linked != 0 && err != EEXIST))
        return {false, cannot(u"criar a chave"_s, m_keyPath, err)};
    const Fd dir(::open(nativePath(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return read(key);
}

QString KeyFile::missing() const {
    return u"A chave de proteção de senhas \"%1\" não existe, e só ela abre os valores "
           "protegidos deste usuário. Se ela foi movida ou apagada, ponha-a de volta nesse "
           "lugar (de uma cópia de segurança); se não, %2"_s.arg(m_keyPath, secretstore::SaveAgain);
}

QString KeyFile::symbolicLink() const {
    const QString target = QFileInfo(m_keyPath).symLinkTarget();
    return u"A chave de proteção de senhas \"%1\" é um link simbólico (para \"%2\"); por "
           "segurança só um arquivo comum é usado. Ponha no lugar do link o próprio "
           "arquivo da chave: mv \"%2\" \"%1\""_s.arg(m_keyPath, target);
}
