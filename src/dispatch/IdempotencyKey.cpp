#include "IdempotencyKey.h"

#include "storage/DbConnection.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

IdempotencyKey::IdempotencyKey(const DbConnection& con, qint32 empresa, qint32 campanha)
    // Every part ends with a separator that cannot occur inside it, so no two different
    // links give the same text.
    : m_campaign(u"%1\n%2\n%3\n%4|%5|"_s.arg(con.hostName().value_or(QString()))
                     .arg(con.port().value_or(0))
                     .arg(con.database().value_or(QString()))
                     .arg(empresa)
                     .arg(campanha)
                     .toUtf8()) {}

QString IdempotencyKey::forLink(qint32 disparo, qint32 contato) const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(m_campaign);
    hash.addData(QByteArray::number(disparo) + '|' + QByteArray::number(contato));
    return u"kestrova-"_s + QString::fromLatin1(hash.result().toHex().left(32));
}
