#include "DbConnection.h"

#include "FetchedResult.h"
#include "IniKeys.h"
#include "KeptStatement.h"
#include "common/AppError.h"
#include "common/LocalHost.h"
#include "common/OwnThread.h"
#include "platform/Sockets.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <chrono>
#include <mysql.h>
#include <utility>

namespace {

using dberrors::Interrupted;

// The client library's handle of an open connection; nullptr when the driver does not give it.
MYSQL* clientHandle(const QSqlDatabase& db) {
    // The driver's handle is a MYSQL*; Qt 6 names the type after the struct behind the
    // typedef ("st_mysql*"), so the name is compared with the one this build sees.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), QMetaType::fromType<MYSQL*>().name()) == 0)
        return *static_cast<MYSQL* const*>(handle.data());
    return nullptr;
}

// Seconds for connecting, reading and writing: KESTROVA_DB_TIMEOUT when set, else the defaults.
int timeoutSeconds(int otherwise) {
    bool ok = false;
    const int all = qEnvironmentVariableIntValue("KESTROVA_DB_TIMEOUT", &ok);
    return ok && all > 0 ? all : otherwise;
}
int connectSeconds() {
    return timeoutSeconds(15);
}

QString timeoutOptions() {
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                          "MYSQL_OPT_WRITE_TIMEOUT=%2")
        .arg(connectSeconds())
        .arg(timeoutSeconds(30));
}

// The port the client library connects to when none is set.
constexpr quint16 DefaultPort = 3306;

// The longest of the growing waits for a server out of reach, for limits longer than the
// default.
constexpr quint32 MaxOutageWaitMs = 64 * 1000;

// How long a server out of reach is waited for: KESTROVA_DB_OUTAGE (seconds) when set, else
// 2 minutes.
qint64 outageLimitMs() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("KESTROVA_DB_OUTAGE", &ok);
    return qint64(ok && seconds >= 0 ? seconds : 120) * 1000;
}

// The client library takes "localhost", spelt so, for its local socket and leaves the port
// unused; the loopback address goes over TCP to the port, as the default "LOCALHOST" does.
QString hostToConnect(const QString& host) {
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("127.0.0.1")
               : host;
}

using dberrors::connectionLost;
using dberrors::messageOf;

} // namespace

// One statement's wait for a server out of reach: since when, and the next wait.
struct DbConnection::Outage {
    QElapsedTimer since; // invalid until the outage begins
    qint64 waitedMs = 0; // the waits asked for so far
    quint32 nextWaitMs = 1000;
};

DbConnection::DbConnection()
    : m_connectionName(QStringLiteral("kestrova-%1").arg(quintptr(this), 0, 16)) {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
}

DbConnection::~DbConnection() {
    const auto release = [this] {
        disconnectHere();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    };
    if (m_thread)
        m_thread->runBlocking(release);
    else
        release();
}

const QSqlDatabase& DbConnection::db() const {
    return m_db;
}

void DbConnection::answered() {
    m_answeredAt.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

qint64 DbConnection::msSinceAnswer() const {
    const qint64 at = m_answeredAt.load();
    if (at == std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::max();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() -
           at;
}

DbSettings DbConnection::settings() const {
    return m_settings;
}

bool DbConnection::switchTo(DbSettings settings, Switched switched) {
    if (m_holds > 0) {
        // The same settings again cancel any waiting ones: nothing is left to switch.
        if (settings == this->settings()) {
            m_pending.reset();
            return true;
        }
        m_pending = Pending{std::move(settings), std::move(switched)};
        return false;
    }
    take(std::move(settings), switched);
    return true;
}

void DbConnection::take(DbSettings settings, const Switched& switched) {
    if (settings == this->settings())
        return;
    disconnect();
    DbSettings before = std::exchange(m_settings, std::move(settings));
    if (switched)
        switched(before, m_settings);
}

DbConnection::SettingsHold::SettingsHold(DbConnection& connection) : m_connection(connection) {
    ++m_connection.m_holds;
}

DbConnection::SettingsHold::~SettingsHold() {
    if (--m_connection.m_holds > 0 || !m_connection.m_pending)
        return;
    Pending pending = std::move(*m_connection.m_pending);
    m_connection.m_pending.reset();
    try {
        m_connection.take(std::move(pending.settings), pending.switched);
    } catch (...) {
        // What runs on the switch only tidies up; the settings have been taken by then.
    }
}

void DbConnection::tryConnect(const DbSettings& settings) {
    DbConnection probe;
    probe.take(settings, {});
    probe.ensureConnected();
}

bool DbConnection::isConnectedHere() const {
    return db().isOpen();
}

void DbConnection::disconnectHere() {
    // The statements belong to the connection: released while it is still there.
    m_kept.clear();
    QSqlDatabase d = db();
    if (d.isOpen())
        d.close();
}

void DbConnection::ensureConnected() {
    QSqlDatabase d = db();
    if (d.isOpen())
        return;
    if (!d.isValid())
        throw AppError(dberrors::noDriver());
    // A setting never applied stays empty: the client library's own default then holds.
    d.setHostName(hostToConnect(m_settings.host.value_or(QString())));
    d.setPort(m_settings.port.value_or(-1));
    d.setDatabaseName(m_settings.database.value_or(QString()));
    d.setUserName(m_settings.user.value_or(QString()));
    d.setPassword(m_settings.password.value_or(QString()));
    // Without limits an unreachable host, a frozen server or a silent network would hold the
    // program for minutes or for ever.
    if (const QString problem = m_settings.tls.problem(); !problem.isEmpty())
        throw DbError(DbError::Kind::Other, problem, problem);
    QString options = timeoutOptions();
    if (const QString tls = m_settings.tls.connectOptions(); !tls.isEmpty())
        options += u';' + tls;
    d.setConnectOptions(options);
    if (m_interruptibleConnects)
        awaitGreeting(d.hostName());
    if (!d.open()) {
        const QSqlError error = d.lastError();
        d.close();
        throw DbError(dberrors::kindOf(error), dberrors::connectFailure(m_settings, error),
                      messageOf(error));
    }
    MYSQL* mysql = clientHandle(d);
    // What the client library could not be told is checked before any statement runs.
    const QString host = m_settings.host.value_or(QString());
    if (const QString problem = m_settings.tls.sessionProblem(mysql, {host, hostToConnect(host)});
        !problem.isEmpty()) {
        d.close();
        throw DbError(DbError::Kind::Other, dberrors::connectFailure(m_settings, problem, {}),
                      problem);
    }
    if (!DbTls::encrypted(mysql) && !m_clearLinkNoticed && m_clearLinkNotice &&
        !isThisComputer(host.isEmpty() ? inikey::DefaultHost : host)) {
        m_clearLinkNoticed = true;
        onCaller([this, warning = DbTls::clearLinkWarning(dberrors::serverAndPort(m_settings))] {
            m_clearLinkNotice(warning);
        });
    }
    ++m_generation;
    // How long the server lets this session sit idle (hosting often shortens it), for the
    // keep-alive of a run's waits.
    QSqlQuery limit(d);
    m_idleLimitSeconds = limit.exec(QStringLiteral("SELECT @@wait_timeout")) && limit.next()
                             ? limit.value(0).toLongLong()
                             : 0;
}

void DbConnection::keepAlive() noexcept {
    try {
        onOwnThread([this] {
            if (m_statementsUnderWay == 0)
                dropIfDead();
        });
    } catch (...) {
        // Nothing to do: the next statement finds out and connects again.
    }
}

qintptr DbConnection::liveSocket() const {
    if (!isConnected())
        return -1;
    MYSQL* mysql = clientHandle(db());
    return mysql ? qintptr(mysql_get_socket(mysql)) : -1;
}

// The client library's connect blocks in its own calls on a socket of its own, out of reach
// of a cut. So the server is first asked for a sign of life on a TCP connection of our own,
// whose wait a cut ends: a server frozen before the connect (the likely case, as it froze
// under the run) keeps the wait here. A server that freezes between its greeting and the
// end of the library's connect (a few round trips) is not caught: that connect runs to its
// time limit, and the cut takes effect at the statement after it.
void DbConnection::awaitGreeting(const QString& host) {
    // No host: the library's local socket, nothing on the network to wait for.
    if (host.isEmpty())
        return;
    const qintptr probe =
        sockets::startConnect(host, quint16(m_settings.port.value_or(DefaultPort)));
    // No address or no socket: the library's connect says why.
    if (probe < 0)
        return;
    const auto closeProbe = qScopeGuard([probe] { (void)sockets::close(probe); });
    const int seconds = connectSeconds();
    sockets::FirstBytes got;
    {
        const DbInterrupt::Waiting waiting(m_interrupt, probe, false, m_cutBySignals);
        got = sockets::awaitFirstBytes(probe, seconds * 1000);
    }
    (void)wasCut(CutAt::Greeting);
    // The server spoke; or the connection failed, and the library's connect says why.
    if (got == sockets::FirstBytes::Came || got == sockets::FirstBytes::Failed)
        return;
    const QString silent = dberrors::noGreeting(got == sockets::FirstBytes::Silent, seconds);
    throw DbError(DbError::Kind::Unreachable, dberrors::connectFailure(m_settings, silent, {}),
                  silent);
}

// A statement's error as the caller gets it. A refusal says what was refused and what to ask
// for; the account it names comes from the server's text, or else from the server itself.
DbError DbConnection::failure(const QSqlError& error) {
    const QString serverText = messageOf(error);
    const DbError::Kind kind = dberrors::kindOf(error);
    if (connectionLost(error))
        return DbError(kind, dberrors::notAnswered(m_settings) + dberrors::MysqlSays + serverText,
                       serverText);
    if (kind != DbError::Kind::Refused)
        return DbError(kind, serverText, serverText);
    dberrors::Account who{m_settings.user.value_or(QString()), dberrors::accountIn(serverText),
                          m_settings.database.value_or(QString())};
    if (who.account.isEmpty() && isConnected()) {
        QSqlQuery q(db());
        if (q.exec(QStringLiteral("SELECT CURRENT_USER()")) && q.next()) {
            const QString current = q.value(0).toString();
            const qsizetype at = current.lastIndexOf(u'@');
            if (at > 0)
                who.account =
                    QStringLiteral("'%1'@'%2'").arg(current.left(at), current.mid(at + 1));
        }
    }
    return DbError(kind, dberrors::refused(dberrors::explanation(error, who), serverText),
                   serverText);
}

bool DbConnection::connectOrWait(Outage& outage) {
    try {
        ensureConnected();
        return true;
    } catch (const DbError& error) {
        if (error.kind() != DbError::Kind::Unreachable)
            throw;
        if (wasCut(CutAt::Broken) || waitOut(outage, error.serverText()))
            return false;
        throw;
    }
}

bool DbConnection::wasCut(CutAt at) {
    if (at != CutAt::Broken && DbInterrupt::signalled())
        throw AppError(Interrupted);
    if (at == CutAt::EachTry)
        return false;
    if (at == CutAt::Greeting) {
        if (m_interrupt.asked())
            throw DbError(DbError::Kind::Unreachable, Interrupted, Interrupted);
        return false;
    }
    if (!m_interrupt.take())
        return false;
    // Between statements a cut matters to a run only (its outage wait set): a pause asked just
    // before the statement it means to stop. Otherwise nothing waited, and the statement runs.
    if (at == CutAt::Start && !m_outageWait)
        return true;
    // A signal's stop never goes on.
    if (m_outageWait && !DbInterrupt::signalled() && m_outageWait->goOnAfterInterrupt())
        return true;
    // The connection may be held by a frozen server: the next statement connects afresh.
    disconnect();
    throw DbError(DbError::Kind::Unreachable, Interrupted, Interrupted);
}

bool DbConnection::waitOut(Outage& outage, const QString& why) {
    if (!m_outageWait || DbInterrupt::signalled())
        return false;
    const bool first = !outage.since.isValid();
    if (first)
        outage.since.start();
    // Measured both ways: a wait may end early (or, in tests, not be waited at all).
    const qint64 left = outageLimitMs() - qMax(outage.since.elapsed(), outage.waitedMs);
    if (left <= 0)
        return false;
    const quint32 wait = quint32(qMin<qint64>(outage.nextWaitMs, left));
    bool goOn = false;
    onCaller([&] { goOn = m_outageWait->waitForServer(why, wait, left, first); });
    if (!goOn)
        return false;
    outage.waitedMs += wait;
    outage.nextWaitMs = qMin<quint32>(outage.nextWaitMs * 2, MaxOutageWaitMs);
    return !DbInterrupt::signalled();
}

void DbConnection::endOutage(const Outage& outage) {
    if (outage.since.isValid() && m_outageWait)
        onCaller([this] { m_outageWait->serverBack(); });
}

void DbConnection::interruptFromSignal(bool evenBetweenStatements) noexcept {
    DbInterrupt::fromSignal(evenBetweenStatements);
}

void DbConnection::dropIfDead() {
    if (!isConnected())
        return;
    const DbInterrupt::Waiting waiting(m_interrupt, liveSocket(), true, m_cutBySignals);
    QSqlQuery probe(db());
    if (!probe.exec(QStringLiteral("DO 1")) && connectionLost(probe.lastError()))
        disconnect();
}

QSqlQuery DbConnection::execute(const QString& sql, const SqlParams& params, bool retrySafe) {
    if (!m_thread)
        return runHere(sql, params, retrySafe, false);
    QSqlQuery result;
    onOwnThread([&] {
        QSqlQuery query = runHere(sql, params, retrySafe, false);
        result = fetchedresult::readOut(query);
    });
    return result;
}

void DbConnection::run(const QString& sql, const SqlParams& params, bool retrySafe) {
    onOwnThread([&] {
        QSqlQuery done = runHere(sql, params, retrySafe, !params.empty());
        (void)done;
    });
}

KeptStatement* DbConnection::kept(const QString& sql, QSqlError& error) {
    if (const auto it = m_kept.find(sql); it != m_kept.end())
        return it->second.get();
    MYSQL* mysql = clientHandle(db());
    if (!mysql) {
        error = QSqlError(dberrors::noClientHandle(), {}, QSqlError::ConnectionError);
        return nullptr;
    }
    std::unique_ptr<KeptStatement> statement = KeptStatement::prepare(mysql, sql, error);
    if (!statement)
        return nullptr;
    return m_kept.emplace(sql, std::move(statement)).first->second.get();
}

void DbConnection::runRetrying(bool retrySafe, const Attempt& attempt) {
    ++m_statementsUnderWay;
    const auto done = qScopeGuard([this] { --m_statementsUnderWay; });
    (void)wasCut(CutAt::Start);
    // A statement that must not run twice cannot be retried once it was sent, so make sure
    // the connection is alive before sending it (a server restart is only noticed on use).
    if (!retrySafe)
        dropIfDead();
    Outage outage;
    for (bool first = true;; first = false) {
        (void)wasCut(CutAt::EachTry);
        if (!connectOrWait(outage))
            continue;
        const DbInterrupt::Waiting waiting(m_interrupt, liveSocket(), true, m_cutBySignals);
        QSqlError error;
        bool sent = false;
        if (attempt(error, sent)) {
            answered();
            endOutage(outage);
            return;
        }
        if (connectionLost(error)) {
            // Drop the dead connection so this or the next statement connects afresh.
            disconnect();
            const bool mayRunAgain =
                retrySafe || !sent || error.nativeErrorCode() == QLatin1String("2006");
            // Cut short: nothing is wrong with the server; when going on, at once again.
            if (wasCut(CutAt::Broken)) {
                if (mayRunAgain)
                    continue;
            } else if (mayRunAgain &&
                       ((first && !outage.since.isValid()) || waitOut(outage, messageOf(error)))) {
                continue;
            }
        }
        (void)wasCut(CutAt::EachTry);
        throw failure(error);
    }
}

QSqlQuery DbConnection::runHere(const QString& sql, const SqlParams& params, bool retrySafe,
                                bool keep) {
    QSqlQuery result;
    runRetrying(retrySafe, [&](QSqlError& error, bool& sent) {
        if (keep) {
            KeptStatement* statement = kept(sql, error);
            sent = statement != nullptr;
            return statement && statement->run(params, error);
        }
        QSqlQuery query(db());
        query.setForwardOnly(true);
        bool ok = false;
        if (params.empty()) {
            // The text protocol takes any statement, also ones a prepared statement refuses.
            sent = true;
            ok = query.exec(sql);
        } else if (query.prepare(sql)) {
            for (const auto& [name, value] : params)
                query.bindValue(QLatin1Char(':') + name, value);
            sent = true;
            ok = query.exec();
        }
        if (ok) {
            result = std::move(query);
            return true;
        }
        error = query.lastError();
        return false;
    });
    return result;
}

void DbConnection::executeTogetherHere(
    const std::vector<std::pair<QString, SqlParams>>& statements) {
    // A broken transaction is rolled back by the server, or (when the break hit the commit)
    // may have taken effect: either way its statements may run again, once.
    runRetrying(true, [&](QSqlError& error, bool& sent) {
        QSqlDatabase d = db();
        sent = true;
        if (!d.transaction()) {
            error = d.lastError();
            return false;
        }
        for (const auto& [sql, params] : statements) {
            KeptStatement* statement = kept(sql, error);
            if (!statement || !statement->run(params, error))
                break;
        }
        if (!error.isValid() && d.commit())
            return true;
        if (!error.isValid())
            error = d.lastError();
        else
            d.rollback();
        return false;
    });
}

void DbConnection::executeOnceHere(const QString& sql, quint64 generation) {
    ++m_statementsUnderWay;
    const auto done = qScopeGuard([this] { --m_statementsUnderWay; });
    (void)wasCut(CutAt::Start);
    if (!isConnected() || m_generation != generation)
        throw AppError(dberrors::sessionGone());
    QSqlQuery query(db());
    {
        const DbInterrupt::Waiting waiting(m_interrupt, liveSocket(), true, m_cutBySignals);
        if (query.exec(sql))
            return;
    }
    const QSqlError error = query.lastError();
    if (connectionLost(error)) {
        disconnect();
        // Never run again: a cut ends it even where the outage wait would go on.
        if (wasCut(CutAt::Broken))
            throw DbError(DbError::Kind::Unreachable, Interrupted, Interrupted);
    }
    (void)wasCut(CutAt::EachTry);
    throw AppError(messageOf(error));
}
