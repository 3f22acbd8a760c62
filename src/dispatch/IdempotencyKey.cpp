#include "IdempotencyKey.h"

#include "storage/DbConnection.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

namespace idempotencykey {

namespace {

const QString Prefix = u"kestrova-"_s;

} // namespace

QString forLink(const DbConnection& con, qint32 empresa, qint32 campanha, qint32 disparo,
                qint32 contato) {
    // Every part ends with a separator that cannot occur inside the numbers, so no two
    // different links give the same text.
    const QString link = u"%1\n%2\n%3\n%4|%5|%6|%7"_s.arg(con.hostName().value_or(QString()))
                             .arg(con.port().value_or(0))
                             .arg(con.database().value_or(QString()))
                             .arg(empresa)
                             .arg(campanha)
                             .arg(disparo)
                             .arg(contato);
    const QByteArray hash = QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha256);
    return Prefix + QString::fromLatin1(hash.toHex().left(32));
}

} // namespace idempotencykey
