#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>

class SqliteStatement;
struct sqlite3;

// One send as the journal keeps it.
struct JournalEntry {
    enum class State {
        Sending, // the request was about to go out; no answer recorded
        Outcome, // the gateway's verdict is known; the database has not taken it yet
        Applied, // the database took the verdict; kept until the campaign is finished and
                 // checked, so a failover that lost it gets it again
    };
    qint64 id = 0;
    State state = State::Sending;
    qint32 campanha = 0;
    qint32 disparo = 0;
    qint32 contato = 0;
    QString nome;
    QString telefone;
    QString enviado;            // Outcome: "S" sent, "C" given up
    bool notOnWhatsApp = false; // Outcome: the number is not on WhatsApp
    QDateTime writtenAt;        // when the entry was last written (local time)
};

// The dispatch's journal on the local disk (SQLite, one file per database): each send is
// written before its request goes out and again when its verdict comes back; once the
// database has recorded the outcome the entry is marked applied, and it goes when its
// campaign is finished and the server was seen to hold every outcome. So a verdict is never
// lost when the database cannot take it, the process dies or a failover loses rows, and a
// send whose answer never came back is known to be in doubt rather than simply pending.
//
// Durability: every write is committed to the file (WAL, synchronous=NORMAL) before the call
// returns, so a killed process loses nothing; a power loss may lose the last writes. The one
// exception is the mark of an applied entry, which goes in with the next write (one commit
// per send fewer): should the process die first, the entry's outcome is applied once more,
// and applying an outcome sets the same values again.
class DeliveryJournal {
public:
    // Opens (creating when needed) the journal at `path`; the folders it makes are 0700, the
    // files 0600. Throws AppError naming the file.
    explicit DeliveryJournal(const QString& path);
    ~DeliveryJournal();
    DeliveryJournal(const DeliveryJournal&) = delete;
    DeliveryJournal& operator=(const DeliveryJournal&) = delete;

    // The journal's file for a database: in the user's data folder ($XDG_DATA_HOME/kestrova),
    // named after the server, the port and the database.
    [[nodiscard]] static QString pathFor(const QString& host, int port, const QString& database);
    // The journal at `path` when the file exists; nothing otherwise (nothing is created).
    [[nodiscard]] static std::unique_ptr<DeliveryJournal> openExisting(const QString& path);

    [[nodiscard]] const QString& path() const { return m_path; }

    // Before the request: returns the entry's id.
    qint64 beginSend(qint32 campanha, qint32 disparo, qint32 contato, const QString& nome,
                     const QString& telefone);
    // The gateway's verdict for the entry.
    void recordOutcome(qint64 id, const QString& enviado, bool notOnWhatsApp);
    // A send that is not in doubt after all: its request never left, or an answer came back
    // that is no verdict (the contact is simply pending).
    void forget(qint64 id);
    // The database has recorded the entry's outcome. The mark goes in with the next write.
    void markApplied(qint64 id);
    // Writes the mark markApplied() left for later now (at the end of a run).
    void writeApplied();
    // The applied entries of the campaign, oldest first.
    [[nodiscard]] QList<JournalEntry> applied(qint32 campanha);
    // The message rows (disparo) that applied entries name.
    [[nodiscard]] QList<qint32> appliedRows();
    // Forgets the applied entries of message row `disparo`: its campaign is finished.
    void forgetApplied(qint32 disparo);
    // A send in doubt that the user resolved (resent or recorded as sent).
    void resolve(qint64 id) { forget(id); }

    // Verdicts the database has not taken yet, oldest first.
    [[nodiscard]] QList<JournalEntry> outcomes();
    [[nodiscard]] bool hasOutcomes();
    // Sends of the campaign whose answer never came back, oldest first.
    [[nodiscard]] QList<JournalEntry> doubts(qint32 campanha);
    // The same, of every campaign.
    [[nodiscard]] QList<JournalEntry> doubts();

private:
    QSqlQuery prepared(const QString& sql);
    void check(bool ok, const QSqlQuery& query, const char* what) const;
    std::unique_ptr<SqliteStatement> statement(const char* sql);
    void write(SqliteStatement& statement, const char* what);
    static QString now();
    QList<JournalEntry> select(QSqlQuery& query);

    QString m_path;
    QString m_connectionName;
    sqlite3* m_sqlite = nullptr; // the connection's own handle
    // Prepared once, used for every contact.
    std::unique_ptr<SqliteStatement> m_insert;
    std::unique_ptr<SqliteStatement> m_outcome;
    std::unique_ptr<SqliteStatement> m_delete;
    std::unique_ptr<SqliteStatement> m_markApplied;
    std::unique_ptr<SqliteStatement> m_begin;
    std::unique_ptr<SqliteStatement> m_commit;
    std::unique_ptr<SqliteStatement> m_rollback;
    std::optional<qint64> m_outcomeCount; // cached; this process is the only writer of a campaign
    std::optional<qint64> m_applied;      // applied, still to be marked
};
