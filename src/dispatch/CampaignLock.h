#pragma once

#include "storage/DbConnection.h"

#include <QString>
#include <QtGlobal>

// One dispatch of a campaign at a time on a database, across processes and computers: a
// named lock of the MySQL/MariaDB server, held by the dispatch's connection for the run. The
// server drops it with the connection, so it is taken again after a reconnect.
//
// Beside it the same session holds a second lock whose name is random and known only to this
// run: it tells the run's own earlier session (still kept by the server after a reconnect)
// from any other session, also one that got the same connection id after a server restart.
//
// The connection keeps its settings while the object lives: settings saved meanwhile take
// effect after the locks are released, so the run never goes on with another server.
class CampaignLock {
public:
    CampaignLock(DbConnection& connection, qint32 empresa, qint32 campanha);
    // Releases the locks when held on the open connection; errors are ignored (the server
    // frees them with the connection anyway).
    ~CampaignLock();
    CampaignLock(const CampaignLock&) = delete;
    CampaignLock& operator=(const CampaignLock&) = delete;

    // Takes the lock without waiting. False when another connection holds it. Database errors
    // throw.
    [[nodiscard]] bool acquire();
    // True while the lock is held. After a reconnect (the server dropped the lock with the old
    // connection) it is taken again; when the run's own earlier session still holds it, that
    // session is ended first. False when another session holds it.
    [[nodiscard]] bool stillHeld();
    // Before a request: true when the lock is held now. An answer of the session within the
    // last FreshMs shows it is the lock's (at pacing 0, the previous contact's verdict);
    // otherwise the server is asked first, which also notices a lost connection (and, as
    // stillHeld(), takes the lock again). Database errors throw. FreshMs is shorter than any
    // wait worth the name: a session ended while the run waited (and a campaign another run
    // took meanwhile) is always noticed before the next request.
    [[nodiscard]] bool heldNow();
    static constexpr qint64 FreshMs = 50;

    // The lock's name for a database, a company and a campaign: at most 64 characters (MySQL's
    // limit), and another for any other database, company or campaign.
    [[nodiscard]] static QString nameFor(const QString& database, qint32 empresa, qint32 campanha);

private:
    bool take(int waitSeconds);
    // Beside a name that would exceed 64 characters in the form of releases that let names do
    // so, that form's name too, where the server takes it (MariaDB): a program of such a
    // release may run the same campaign. False when another session holds it.
    bool takeOverLong(int waitSeconds);
    void release();

    DbConnection& m_connection;
    DbConnection::SettingsHold m_hold;
    QString m_name;
    QString m_own;      // random, held beside m_name by the same session
    QString m_overLong; // see takeOverLong(); empty when it is m_name
    bool m_overLongHeld = false;
    bool m_held = false;
    quint64 m_generation = 0;
    qint64 m_connectionId = 0; // the server's id of the connection that holds the lock
};
