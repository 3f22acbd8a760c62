/*
 * Reads and writes the keys of one INI section and seals passwords on their way in and opens them
 * on their way out. Reads go to m_file, which starts on the location's read path. Both write
 * overloads first call prepareWrite(), which may move m_file to the write path, so later reads see
 * what was written. Passwords pass through sealed() before a write and through readSecret() after
 * a read, with the protector doing the cryptography and the marker telling which form is stored.
 */
#include "ErpIni.h"

#include "ErpIniSecrets.h"
#include "IniKeys.h"
#include "common/AppError.h"
#include "platform/HeadRead.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The folder of `file`, made when missing. New folders are private to the user (0700): the
// user's kestrova/ folder also holds the key that protects the passwords.
void makeFolderOf(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (const QString why = privatefiles::makeFolder(folder); !why.isEmpty())
        throw AppError(u"Não foi possível criar a pasta %1 para o arquivo de configuração (%2). "
                       u"Confira as permissões da pasta acima dela."_s.arg(folder, why));
}

} // namespace

ErpIni::ErpIni(QString path, SecretProtector& protector)
    : ErpIni(IniLocation::at(path), protector) {}

// m_file is built from m_location, not from the parameter, which has been moved from by then. This
// relies on m_location being declared before m_file in the class.
ErpIni::ErpIni(IniLocation location, SecretProtector& protector)
    : m_location(std::move(location)), m_file(m_location.readPath), m_protector(protector) {}

// Runs before each write and can throw, in which case nothing has been written to the target and
// m_file still points at the file read so far.
void ErpIni::prepareWrite() {
    const QString& target = m_location.writePath;
    // Never through a link (the write would land wherever it points) nor into a file that
    // others may change.
    if (const QString why = erpsecrets::untrusted(target); !why.isEmpty())
        throw AppError(u"Nada foi gravado: o arquivo de configuração \"%1\" %2. Ponha no lugar "
                       "dele um arquivo comum só do seu usuário (chmod 600) e grave de novo."_s.arg(
                           QFileInfo(target).absoluteFilePath(), why));
    // Already on the write path, so there is nothing to copy; at most the folder is missing,
    // before the file's first write.
    if (m_file.path() == target) {
        if (!QFileInfo::exists(target))
            makeFolderOf(target);
        return;
    }
    makeFolderOf(target);
    // A target that already exists is kept as it is and simply becomes the file in use. With no
    // regular file to copy from, the caller's write creates the target.
    if (!QFileInfo::exists(target) && QFileInfo(m_file.path()).isFile()) {
        QFile source(m_file.path());
        if (!source.open(QIODevice::ReadOnly))
            throw AppError(u"Não foi possível copiar o arquivo de configuração %1 para %2 (%3). "
                           u"Confira as permissões dos dois."_s.arg(m_file.path(), target,
                                                                    source.errorString()));
        // The secrets the system file holds in clear go into the user's file protected,
        // never in clear, in the same write as the copy.
        QList<std::pair<QString, QString>> sealedSecrets;
        // read() still answers from the old file here, because m_file is switched further down.
        // Values already protected are left out of the list and so are copied unchanged, whichever
        // marker they carry.
        for (const QString& key : inikey::SecretKeys)
            if (const QString stored = read(key); !stored.isEmpty() && !isProtected(stored))
                sealedSecrets.append({key, sealed(key, stored)});
        IniFile(target).writeFrom(source.readAll(), Section, sealedSecrets);
    }
    // Switched last: if sealing or writing the copy throws, reads stay on the old file and the
    // next write tries the whole step again.
    m_file = IniFile(target);
    m_location.readPath = target;
    m_location.found = true;
}

QString ErpIni::read(const QString& key, const QString& defaultValue) const {
    return m_file.readString(Section, key, defaultValue);
}

void ErpIni::write(const QString& key, const QString& value) {
    // Must come before m_file is used, since it may replace m_file with the one for the write
    // path.
    prepareWrite();
    m_file.writeString(Section, key, value);
}

void ErpIni::write(const QList<std::pair<QString, QString>>& values) {
    prepareWrite();
    m_file.writeStrings(Section, values);
}

QString ErpIni::readPassword(const QString& key) const {
    return readSecret(key).value;
}

bool ErpIni::isProtected(const QString& stored) {
    return stored.startsWith(ProtectedMarker) || stored.startsWith(OlderMarker);
}

ErpIni::Secret ErpIni::readSecret(const QString& key) const {
    const QString stored = read(key);
    Secret secret;
    if (!isProtected(stored)) {
        secret.value = stored; // empty, or a password still in clear text
        return secret;
    }
    secret.isProtected = true;
    secret.older = stored.startsWith(OlderMarker);
    // Both markers are five characters long, so one size cuts either: "KSB1:QUJD" leaves "QUJD",
    // which decodes to the bytes "ABC". A marker of another length would need its own cut here.
    const auto decoded = QByteArray::fromBase64Encoding(
        QStringView(stored).sliced(ProtectedMarker.size()).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    // Damaged Base64 returns with isProtected set, opened false and no key problem, which callers
    // can tell from an empty password.
    if (!decoded)
        return secret;
    // The older form is not bound to a key name, so its call takes none; the current form opens
    // just under the key it was sealed for.
    const Unprotected plain =
        secret.older ? m_protector.unprotectOlder(*decoded) : m_protector.unprotect(*decoded, key);
    secret.opened = plain.plain.has_value();
    secret.value = plain.plain ? QString::fromUtf8(*plain.plain) : QString();
    secret.keyProblem = plain.keyProblem;
    return secret;
}

// An empty password gets no marker, so it reads back as unprotected and empty, and clearing a
// password needs no protector.
QString ErpIni::sealed(const QString& key, const QString& password) {
    if (password.isEmpty())
        return {};
    return ProtectedMarker +
           QString::fromLatin1(m_protector.protect(password.toUtf8(), key).toBase64());
}

// The value is sealed before write() starts, so a failure to protect it leaves the file untouched.
void ErpIni::writePassword(const QString& key, const QString& password) {
    write(key, sealed(key, password));
}

QString ErpIni::fileProblem(const QString& path) {
    const QFileInfo info(path);
    // A missing file is no problem, as reads then give their default values.
    if (!info.exists())
        return {};
    const QString name = info.absoluteFilePath();
    if (info.isDir())
        return u"O arquivo de configuração %1 é uma pasta. Remova ou renomeie a pasta e crie "
               u"no lugar dela um arquivo de texto com a seção [TORMEZA]."_s.arg(name);
    if (!info.isFile())
        return u"O arquivo de configuração %1 não é um arquivo comum (é um pipe, um "
               u"dispositivo ou um soquete). Substitua-o por um arquivo de texto com a seção "
               u"[TORMEZA]."_s.arg(name);
    // Should the file have been swapped for a pipe meanwhile, the read still returns at once.
    const headread::Head head = headread::readHead(name, 4096);
    if (!head.openError.isEmpty())
        return u"O arquivo de configuração %1 não pode ser lido (%2). Confira as permissões "
               u"do arquivo para o usuário que executa o programa."_s.arg(name, head.openError);
    if (!head.readError.isEmpty())
        return u"O arquivo de configuração %1 não pode ser lido (%2)."_s.arg(name, head.readError);
    // ASCII text saved as UTF-16 has a zero byte in each character ("[" is 5B 00 or 00 5B), so the
    // start of the file is enough to notice it.
    if (head.bytes.contains('\0'))
        return u"O arquivo de configuração %1 não é um arquivo de texto que o programa lê "
               u"(parece UTF-16 ou binário). Salve-o como texto UTF-8 ou ANSI."_s.arg(name);
    return {};
}
