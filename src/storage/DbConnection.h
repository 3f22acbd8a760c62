#pragma once

#include "DbConnectionError.h"
#include "DbInterrupt.h"
#include "DbSettings.h"
#include "DbTls.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

using SqlParams = std::vector<std::pair<QString, QVariant>>;

class CallWait;
class KeptStatement;
class OwnThread;

// What waits while the server is out of reach, for the statements run while it is set (a
// dispatch's): a statement whose connection broke, or that cannot connect, tries again after
// growing waits (1, 2, 4, 8 ... s) until the outage has lasted its limit (2 minutes), and only
// then fails.
class DbOutageWait {
public:
    virtual ~DbOutageWait() = default;
    // The server is out of reach (`why`, the client's or server's text). Waits `waitMs` before
    // the next attempt, `leftMs` being left before the statement gives up; `first` tells the
    // first wait of an outage. False ends the waiting: the statement fails at once.
    [[nodiscard]] virtual bool waitForServer(const QString& why, quint32 waitMs, qint64 leftMs,
                                             bool first) = 0;
    // A statement reached the server again after one or more waits.
    virtual void serverBack() = 0;
    // The connection's wait was cut short (DbConnection::interrupt()). True: the statement
    // goes on (connecting again when the cut broke the connection); false: it fails at once.
    [[nodiscard]] virtual bool goOnAfterInterrupt() { return false; }
};

// The program's one MySQL connection. Settings are applied one by one (a setting never
// applied stays unset); the connection opens on demand at the first statement and stays
// open. When the server drops it (restart, time-out), the next statement connects again with
// the same settings; a statement that cannot have reached the server is retried once.
//
// Connecting, reading and writing have time limits (15 s, 30 s, 30 s), so a frozen server or
// a silent network ends in an error instead of a wait without end. KESTROVA_DB_TIMEOUT
// (seconds) sets all three, for slow links and for tests. While a DbOutageWait is set, a
// server out of reach is waited for up to 2 minutes (KESTROVA_DB_OUTAGE, seconds, for tests).
//
// The host "localhost", in any spelling, is reached over TCP at the port, as every other host
// is: the client library would otherwise take the lower-case spelling for its local socket
// and leave the port unused.
//
// interrupt(), from another thread, cuts short what the connection waits on: the statement
// fails as a lost connection and the next one connects afresh.
//
// Errors are DbError: a server out of reach, a refusal (named with the right that is missing
// and what to ask the database's administrator for), or any other.
//
// Statements run on the caller's thread, unless the connection is told to use a thread of its
// own (a window's): see useOwnThread().
class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    void setHostName(const QString& host) { m_settings.host = host; }
    void setPort(int port) { m_settings.port = port; }
    void setDatabase(const QString& database) { m_settings.database = database; }
    void setUser(const QString& user) { m_settings.user = user; }
    void setPassword(const QString& password) { m_settings.password = password; }
    // How the link is encrypted; a setting that cannot be used fails every connect, saying why.
    void setTls(DbTls tls) { m_settings.tls = std::move(tls); }
    const DbTls& tls() const { return m_settings.tls; }
    // The file the settings came from, named when connecting fails.
    void setSettingsFile(const QString& path) { m_settings.settingsFile = path; }

    const std::optional<QString>& hostName() const { return m_settings.host; }
    const std::optional<int>& port() const { return m_settings.port; }
    const std::optional<QString>& database() const { return m_settings.database; }
    const std::optional<QString>& user() const { return m_settings.user; }
    bool hasPassword() const { return m_settings.password.has_value(); }

    // The settings in use, all of them.
    [[nodiscard]] DbSettings settings() const;
    // Called when new settings take effect, with the ones they replace.
    using Switched = std::function<void(const DbSettings& before, const DbSettings& now)>;
    // Replaces all the settings at once. When they differ from the ones in use, the open
    // connection is closed, so the next statement connects with them, and `switched` runs.
    // While a SettingsHold lives, other settings wait, the latest of them, until the last hold
    // is gone (the open session and what the server keeps for it stay as they are); false
    // then.
    bool switchTo(DbSettings settings, Switched switched = {});

    // Keeps the settings in use, and with them the open session, while it lives: a run that
    // holds locks in the session takes it. Settings given meanwhile take effect at its end.
    class SettingsHold {
    public:
        explicit SettingsHold(DbConnection& connection);
        ~SettingsHold();
        SettingsHold(const SettingsHold&) = delete;
        SettingsHold& operator=(const SettingsHold&) = delete;

    private:
        DbConnection& m_connection;
    };
    // New settings are waiting for the last SettingsHold to go.
    [[nodiscard]] bool switchPending() const { return m_pending.has_value(); }

    // From now on connecting, every statement and disconnecting run on a thread owned by the
    // connection, one at a time, while the calling thread waits in a local event loop: a window
    // goes on painting and handling input while the server answers. Rows come back read out,
    // so the query execute() returns is read without the connection. An outage wait is asked
    // on the calling thread (and runs no statement of this connection meanwhile). Set up
    // before the first statement; off by default.
    void useOwnThread();
    // Told when a call on the own thread begins and ends its wait (a window's busy pointer);
    // nullptr: nobody.
    void setCallWait(CallWait* wait) { m_callWait.store(wait); }

    // Connects with `settings` on a connection of its own, closed again at once, to see
    // whether they work. Throws DbError with the text a failed connect of the program's
    // connection has.
    static void tryConnect(const DbSettings& settings);

    [[nodiscard]] bool isConnected() const;
    void disconnect();

    // Runs `sql` with `params` bound by name (":name") and returns the executed query, its
    // rows still to be read. Throws AppError with the server's or client's own text.
    // `retrySafe` says the statement may run twice (a SELECT, an idempotent UPDATE): it is
    // then retried also when the connection broke while the statement ran.
    [[nodiscard]] QSqlQuery execute(const QString& sql, const SqlParams& params, bool retrySafe);

    // Runs `sql` (no parameters, no rows) once, on connection `generation` only: never after a
    // reconnect and never again, for a statement that must not reach another session than
    // the one it was meant for (ending a session by its id). Throws AppError when that
    // connection is gone or the statement fails.
    void executeOnce(const QString& sql, quint64 generation);

    // Runs a statement that returns no rows, as execute() does, on a server-side prepared
    // statement kept for its SQL text while the connection lasts: a statement run again and
    // again (one per contact of a dispatch) costs one round trip instead of three.
    void run(const QString& sql, const SqlParams& params, bool retrySafe);

    // Runs the statements in one transaction: all of them take effect or none. Each must be
    // safe to run twice; the whole transaction is retried once when the connection broke.
    void executeTogether(const std::vector<std::pair<QString, SqlParams>>& statements);

    // Sets what waits while the server is out of reach; nullptr (the default): statements fail
    // at once.
    void setOutageWait(DbOutageWait* wait) { m_outageWait = wait; }

    // The server's time limit for an idle session (its wait_timeout, in seconds), read when the
    // session opened; 0 before the first one, or when the server did not say.
    [[nodiscard]] qint64 idleLimitSeconds() const { return m_idleLimitSeconds; }
    // A cheap statement on the open session, so that a server that drops idle sessions keeps
    // it (and what it holds: named locks). Does nothing when no session is open or a statement
    // of this connection is under way (a wait inside it); a session found gone is dropped, so
    // the next statement connects again. Never throws, never connects, never waits for an
    // outage.
    void keepAlive() noexcept;

    // Counts the connections made so far: it changes when a lost connection was replaced, and
    // with it everything the server kept for the old one (named locks, session settings).
    [[nodiscard]] quint64 generation() const { return m_generation; }
    // Milliseconds since a statement last had its answer from the server on this connection
    // (any thread may ask); the largest value when none has yet.
    [[nodiscard]] qint64 msSinceAnswer() const;

    // Cuts short, from any thread, what this connection waits on: the socket of a statement
    // waiting on the server is shut down, and the statement fails as a lost connection
    // (DbError, Kind::Unreachable), unless the outage wait says to go on; with interruptible
    // connects, a connect waiting for the server fails likewise. A cut asked while no statement
    // runs ends the next one only while an outage wait is set and says not to go on (a run's
    // pause may be asked just before its next statement); otherwise it is forgotten. The
    // connection must outlive the call.
    void interrupt() noexcept { m_interrupt.interrupt(); }
    // Forgets a cut asked while no statement ran: the next statement runs (a paused run's
    // closing counts, read after the pause that asked for the cut).
    void forgetInterrupt() noexcept { (void)m_interrupt.take(); }
    // Lets interrupt() cut a connect short as well: each connect first waits for the server's
    // greeting on a TCP connection of its own, which a cut ends (the client library's connect
    // cannot be reached from outside). Costs a round trip more per connect; off by default.
    void setInterruptibleConnects(bool on) { m_interruptibleConnects = on; }
    // Off: a signal (interruptFromSignal) never cuts this connection's statements, which then
    // only interrupt() ends: a helper connection on a thread of its own, whose statement a
    // Ctrl+C must not take for the run's. On by default.
    void setCutBySignals(bool on) { m_cutBySignals = on; }

    // Told, on the calling thread, once per connection object, when a link to a server on
    // another computer opens in clear (DbTls::clearLinkWarning): the window's log, the CLI's
    // standard error. Unset: nobody is told.
    void setClearLinkNotice(std::function<void(const QString&)> notice) {
        m_clearLinkNotice = std::move(notice);
    }

    // Ends a statement that is waiting on the server, from a signal handler (async-signal-safe):
    // the connection's socket is shut down, the statement fails at once, and from then on no
    // statement of this process runs, reconnects or retries, so the process can stop promptly.
    // Does nothing while no statement runs, unless `evenBetweenStatements`.
    static void interruptFromSignal(bool evenBetweenStatements = false) noexcept;

private:
    struct Outage;
    // Runs `body` on the own thread when there is one (waiting in a local loop), else here.
    void onOwnThread(const std::function<void()>& body) const;
    // Runs `f`, from a body, on the thread that called the connection.
    void onCaller(const std::function<void()>& f) const;
    [[nodiscard]] bool isConnectedHere() const;
    void disconnectHere();
    [[nodiscard]] QSqlQuery runHere(const QString& sql, const SqlParams& params, bool retrySafe,
                                    bool keep);
    void executeTogetherHere(const std::vector<std::pair<QString, SqlParams>>& statements);
    void executeOnceHere(const QString& sql, quint64 generation);
    void ensureConnected();
    void take(DbSettings settings, const Switched& switched);

    // One attempt of a statement on the open connection: true when it ran; otherwise `error`
    // says why and `sent` whether the statement may have reached the server.
    using Attempt = std::function<bool(QSqlError& error, bool& sent)>;
    // The statements' one retry path. Connects when there is no connection, then runs
    // `attempt` while a cut can end its wait. When the connection broke and running the
    // attempt again is safe (`retrySafe`, or it did not reach the server), it runs again: at
    // once after the first break or after a cut the outage wait goes on after, else after the
    // outage wait's next wait. Otherwise the failure is thrown.
    void runRetrying(bool retrySafe, const Attempt& attempt);
    // Connects when there is no connection. False when the server is out of reach and the
    // caller is to try again (after a wait, or a cut it goes on after); throws when not.
    [[nodiscard]] bool connectOrWait(Outage& outage);
    // Waits for a server out of reach; false when the statement is to fail instead.
    [[nodiscard]] bool waitOut(Outage& outage, const QString& why);
    void endOutage(const Outage& outage);

    // Where a call asks whether it was cut short.
    enum class CutAt {
        Start,    // before a statement
        EachTry,  // before each attempt, and before a failure is thrown
        Greeting, // after the wait for the server's greeting
        Broken,   // its connection broke, or could not be made
    };
    // The one question whether the call under way was cut short. Returns false when it was
    // not; throws when the cut ends it; true when it goes on after a cut.
    // - A signal's stop (interruptFromSignal()) ends the call, AppError, at all but Broken.
    // - A cut of interrupt() is taken at Start and Broken, and ends the call (DbError,
    //   Kind::Unreachable; the connection dropped) unless the outage wait says to go on. At
    //   Start, with no outage wait set, it is forgotten: the statement runs.
    // - At Greeting, a cut ends the connect (DbError) and is left for Broken to take.
    [[nodiscard]] bool wasCut(CutAt at);

    [[nodiscard]] DbError failure(const QSqlError& error);
    // The kept prepared statement for `sql`, prepared now when there is none; nullptr when
    // preparing failed (`error` says why).
    [[nodiscard]] KeptStatement* kept(const QString& sql, QSqlError& error);
    void dropIfDead();
    [[nodiscard]] const QSqlDatabase& db() const;
    // The open connection's socket as the client library has it now; -1 when there is none.
    [[nodiscard]] qintptr liveSocket() const;
    // With interruptible connects, waits (at most the connect time limit) for the server to
    // greet a connection of its own; throws DbError when it does not, or when cut short.
    void awaitGreeting(const QString& host);

    QString m_connectionName;
    QSqlDatabase m_db; // the named connection, kept rather than looked up for each statement
    DbInterrupt m_interrupt;
    bool m_interruptibleConnects = false;
    bool m_cutBySignals = true;
    std::function<void(const QString&)> m_clearLinkNotice;
    bool m_clearLinkNoticed = false;
    quint64 m_generation = 0;
    std::atomic<qint64> m_answeredAt{std::numeric_limits<qint64>::min()}; // steady clock, ms
    void answered();
    qint64 m_idleLimitSeconds = 0;
    int m_statementsUnderWay = 0; // nested: an outage wait runs inside a statement
    DbSettings m_settings;        // what the next connection is made with
    DbOutageWait* m_outageWait = nullptr;
    int m_holds = 0; // live SettingsHolds
    struct Pending {
        DbSettings settings;
        Switched switched;
    };
    std::optional<Pending> m_pending;
    // Prepared statements of the open connection, by SQL text; emptied before it closes.
    std::unordered_map<QString, std::unique_ptr<KeptStatement>> m_kept;
    std::unique_ptr<OwnThread> m_thread; // where the statements run; none: the caller's
    // Set on the window's thread, read by whichever thread hands a call over.
    std::atomic<CallWait*> m_callWait = nullptr;
};
