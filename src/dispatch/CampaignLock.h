#pragma once

#include <QString>
#include <QtGlobal>

class DbConnection;

// One dispatch of a campaign at a time on a database, across processes and computers: a
// named lock of the MySQL/MariaDB server, held by the dispatch's connection for the run. The
// server drops it with the connection, so it is taken again after a reconnect.
class CampaignLock {
public:
    CampaignLock(DbConnection& connection, qint32 campanha);
    ~CampaignLock(); // releases the lock when held; errors are ignored (the server frees it
                     // with the connection anyway)
    CampaignLock(const CampaignLock&) = delete;
    CampaignLock& operator=(const CampaignLock&) = delete;

    // Takes the lock without waiting. False when another connection holds it. Database errors
    // throw.
    [[nodiscard]] bool acquire();
    // True while the lock is held. After a reconnect (the server dropped the lock with the old
    // connection) it is taken again; false when another connection took it meanwhile.
    [[nodiscard]] bool stillHeld();

    // The lock's name for a database and a campaign (at most 64 characters, the servers' limit).
    [[nodiscard]] static QString nameFor(const QString& database, qint32 campanha);

private:
    DbConnection& m_connection;
    QString m_name;
    bool m_held = false;
    quint64 m_generation = 0;
};
