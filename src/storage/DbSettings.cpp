/*
 * Compares connection settings, as a whole or only by the database they lead to, and reads a port
 * number from text.
 */
#include "DbSettings.h"

#include "common/AppError.h"

namespace {

bool sameTls(const DbTls& a, const DbTls& b) {
    return a.mode == b.mode && a.ca == b.ca && a.cert == b.cert && a.key == b.key &&
           a.invalidMode == b.invalidMode;
}

} // namespace

// An unset value equals only another unset one: no port and an explicit 3306 count as different
// databases.
bool DbSettings::sameDatabase(const DbSettings& other) const {
    return host == other.host && port == other.port && database == other.database;
}

bool DbSettings::operator==(const DbSettings& other) const {
    return sameDatabase(other) && user == other.user && password == other.password &&
           sameTls(tls, other.tls) && settingsFile == other.settingsFile;
}

int DbSettings::portFromText(const QString& text) {
    // Base 10 is fixed, so "0x10" is refused; "70000" parses but fails the range test.
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    if (!ok || port < 0 || port > 65535)
        throw AppError(QStringLiteral("'%1' não é um número de porta válido: use um número de 0 a "
                                      "65535 (o MySQL usa 3306 se não foi mudado)")
                           .arg(text));
    return port;
}
