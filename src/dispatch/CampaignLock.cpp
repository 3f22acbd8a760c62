#include "CampaignLock.h"

#include "storage/DbConnection.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// MySQL refuses longer names (error 3057), and compares names without regard to case.
constexpr qsizetype Longest = 64;
const QString Prefix = u"kestrova:disparo:"_s;

// 128 random bits: no other run picks the same name.
QString randomName() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    return u"kestrova:sessao:"_s + QString::fromLatin1(bytes.toHex());
}

QString hashed(const QString& database, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(database.toUtf8(), algorithm).toHex());
}

// The name with the database's own name when it fits, else with its SHA-1, however long.
// Releases of the program that let lock names exceed 64 characters name every lock so.
QString plainOrSha1Name(const QString& database, qint32 empresa, qint32 campanha) {
    const QString ids = u":%1:%2"_s.arg(empresa).arg(campanha);
    if (QString name = Prefix + database + ids; name.size() <= Longest)
        return name;
    return Prefix + hashed(database, QCryptographicHash::Sha1) + ids;
}

} // namespace

CampaignLock::CampaignLock(DbConnection& connection, qint32 empresa, qint32 campanha)
    : m_connection(connection), m_hold(connection),
      m_name(nameFor(connection.database().value_or(QString()), empresa, campanha)),
      m_own(randomName()) {
    if (QString other =
            plainOrSha1Name(connection.database().value_or(QString()), empresa, campanha);
        other != m_name)
        m_overLong = std::move(other);
}

CampaignLock::~CampaignLock() {
    // A connection that broke (or was cut short at a pause) took the locks with it: connecting
    // again only to release them could wait on a server that does not answer.
    if (!m_held || m_connection.generation() != m_generation || !m_connection.isConnected())
        return;
    try {
        release();
    } catch (...) {
    }
}

QString CampaignLock::nameFor(const QString& database, qint32 empresa, qint32 campanha) {
    // A name that fits keeps its form, so that a program of an earlier release dispatching
    // the same campaign at the same time (during an upgrade) takes the same lock.
    if (QString name = plainOrSha1Name(database, empresa, campanha); name.size() <= Longest)
        return name;
    // Otherwise the company and the campaign, then as much of the database name's SHA-256 as
    // the room left takes (23 hex digits at the least). No ':' follows the prefix, so no name
    // of the other forms is ever the same.
    const QString head = Prefix + u"%1/%2/"_s.arg(empresa).arg(campanha);
    return head + hashed(database, QCryptographicHash::Sha256).left(Longest - head.size());
}

bool CampaignLock::acquire() {
    return take(0);
}

bool CampaignLock::take(int waitSeconds) {
    QSqlQuery q = m_connection.execute(u"SELECT GET_LOCK(:nome, :espera), CONNECTION_ID()"_s,
                                       {{u"nome"_s, m_name}, {u"espera"_s, waitSeconds}}, true);
    m_held = q.next() && q.value(0).toInt() == 1;
    m_connectionId = m_held ? q.value(1).toLongLong() : 0;
    m_generation = m_connection.generation();
    if (!m_held)
        return false;
    // Taken on the same connection as the campaign's lock, or neither counts.
    QSqlQuery own = m_connection.execute(u"SELECT GET_LOCK(:nome, :espera)"_s,
                                         {{u"nome"_s, m_own}, {u"espera"_s, waitSeconds}}, true);
    if (m_connection.generation() == m_generation && own.next() && own.value(0).toInt() == 1 &&
        takeOverLong(waitSeconds))
        return true;
    if (m_connection.generation() == m_generation)
        release();
    m_held = false;
    m_connectionId = 0;
    return false;
}

bool CampaignLock::takeOverLong(int waitSeconds) {
    m_overLongHeld = false;
    if (m_overLong.isEmpty())
        return true;
    QSqlQuery q;
    try {
        q = m_connection.execute(u"SELECT GET_LOCK(:nome, :espera)"_s,
                                 {{u"nome"_s, m_overLong}, {u"espera"_s, waitSeconds}}, true);
    } catch (const DbError& error) {
        // A server that refuses the name (MySQL) runs no program holding it either.
        if (error.kind() != DbError::Kind::Other)
            throw;
        return true;
    }
    m_overLongHeld =
        m_connection.generation() == m_generation && q.next() && q.value(0).toInt() == 1;
    return m_overLongHeld;
}

void CampaignLock::release() {
    (void)m_connection.execute(
        m_overLongHeld ? u"DO RELEASE_LOCK(:nome), RELEASE_LOCK(:propria), RELEASE_LOCK(:longo)"_s
                       : u"DO RELEASE_LOCK(:nome), RELEASE_LOCK(:propria)"_s,
        m_overLongHeld
            ? SqlParams{{u"nome"_s, m_name}, {u"propria"_s, m_own}, {u"longo"_s, m_overLong}}
            : SqlParams{{u"nome"_s, m_name}, {u"propria"_s, m_own}},
        true);
    m_overLongHeld = false;
}

bool CampaignLock::heldNow() {
    if (m_held && m_connection.generation() == m_generation &&
        m_connection.msSinceAnswer() >= FreshMs)
        (void)m_connection.execute(u"DO 0"_s, {}, true);
    return stillHeld();
}

bool CampaignLock::stillHeld() {
    if (!m_held)
        return false;
    if (m_connection.generation() == m_generation)
        return true;
    const qint64 previous = m_connectionId;
    if (take(0))
        return true;
    // The server may still keep our previous session (a statement of it that timed out on
    // our side is still waiting there), and with it the lock: that session is ours to end,
    // and only that one. After a restart its id may belong to a stranger that took the
    // campaign; only our session holds our own lock as well.
    QSqlQuery holders = m_connection.execute(
        u"SELECT IS_USED_LOCK(:nome), IS_USED_LOCK(:propria), CONNECTION_ID()"_s,
        {{u"nome"_s, m_name}, {u"propria"_s, m_own}}, true);
    const quint64 checkedOn = m_connection.generation();
    if (!holders.next() || holders.value(0).isNull() || holders.value(1).isNull())
        return false;
    const qint64 holder = holders.value(0).toLongLong();
    if (holder != holders.value(1).toLongLong() || holder != previous ||
        holder == holders.value(2).toLongLong())
        return false;
    // Never sent twice: on another connection than the one that checked, the id may mean
    // another session by now.
    try {
        m_connection.executeOnce(u"KILL CONNECTION %1"_s.arg(holder), checkedOn);
    } catch (const std::exception&) {
        // Ended meanwhile, or our connection broke: whether the lock is free says the rest.
    }
    return take(5);
}
