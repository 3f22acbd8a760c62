#include "ErpIni.h"

#include <QCoreApplication>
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
