#include "ErpIni.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

ErpIni::ErpIni(QString path, SecretProtector& protector)
    : m_file(std::move(path)), m_protector(protector) {}

QString ErpIni::read(const QString& key, const QString& defaultValue) const {
    return m_file.readString(Section, key, defaultValue);
}

void ErpIni::write(const QString& key, const QString& value) {
    m_file.writeString(Section, key, value);
}

QString ErpIni::readPassword(const QString& key) const {
    const QString stored = read(key);
    if (!stored.startsWith(ProtectedMarker))
        return stored; // empty, or a password still in clear text
    const auto decoded = QByteArray::fromBase64Encoding(
        QStringView(stored).sliced(ProtectedMarker.size()).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const std::optional<QByteArray> plain = m_protector.unprotect(*decoded);
    return plain ? QString::fromUtf8(*plain) : QString();
}

void ErpIni::writePassword(const QString& key, const QString& password) {
    if (password.isEmpty()) {
        write(key, {});
        return;
    }
    const QByteArray sealed = m_protector.protect(password.toUtf8());
    write(key, ProtectedMarker + QString::fromLatin1(sealed.toBase64()));
}

QString ErpIni::defaultPath() {
    return QCoreApplication::applicationDirPath() + u"/ERP.INI"_s;
}

QString ErpIni::fileProblem(const QString& path) {
    const QFileInfo info(path);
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
    // O_NONBLOCK: should the file have been swapped for a pipe meanwhile, the open still
    // returns at once.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return u"O arquivo de configuração %1 não pode ser lido (%2). Confira as permissões "
               u"do arquivo para o usuário que executa o programa."_s.arg(
                   name, QString::fromLocal8Bit(std::strerror(errno)));
    char head[4096];
    const ssize_t got = ::read(fd, head, sizeof head);
    const int readErrno = errno;
    ::close(fd);
    if (got < 0)
        return u"O arquivo de configuração %1 não pode ser lido (%2)."_s.arg(
            name, QString::fromLocal8Bit(std::strerror(readErrno)));
    if (QByteArrayView(head, got).contains('\0'))
        return u"O arquivo de configuração %1 não é um arquivo de texto que o programa lê "
               u"(parece UTF-16 ou binário). Salve-o como texto UTF-8 ou ANSI."_s.arg(name);
    return {};
}
