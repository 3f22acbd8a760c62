#include "CampaignLock.h"

#include "storage/DbConnection.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

CampaignLock::CampaignLock(DbConnection& connection, qint32 campanha)
    : m_connection(connection),
      m_name(nameFor(connection.database().value_or(QString()), campanha)) {}

CampaignLock::~CampaignLock() {
    if (!m_held || m_connection.generation() != m_generation)
        return;
    try {
        (void)m_connection.execute(u"DO RELEASE_LOCK(:nome)"_s, {{u"nome"_s, m_name}}, true);
    } catch (...) {
    }
}

QString CampaignLock::nameFor(const QString& database, qint32 campanha) {
    const QString name = u"kestrova:disparo:%1:%2"_s.arg(database).arg(campanha);
    if (name.size() <= 64)
        return name;
    const QByteArray hash =
        QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha1).toHex();
    return u"kestrova:disparo:%1:%2"_s.arg(QString::fromLatin1(hash)).arg(campanha);
}

bool CampaignLock::acquire() {
    QSqlQuery q =
        m_connection.execute(u"SELECT GET_LOCK(:nome, 0)"_s, {{u"nome"_s, m_name}}, true);
    m_held = q.next() && q.value(0).toInt() == 1;
    m_generation = m_connection.generation();
    return m_held;
}

bool CampaignLock::stillHeld() {
    if (!m_held)
        return false;
    if (m_connection.generation() == m_generation)
        return true;
    return acquire();
}
