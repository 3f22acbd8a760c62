#include "DbConnection.h"

#include "FetchedResult.h"
#include "IniKeys.h"
#include "KeptStatement.h"
#include "common/AppError.h"
#include "common/LocalHost.h"
#include "common/OwnThread.h"
#include "platform/Sockets.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <chrono>
#include <mysql.h>
#include <utility>

namespace {

const QString Interrupted = QStringLiteral("Operação no banco de dados interrompida.");
using dberrors::MysqlSays;

// The client library's handle of an open connection; nullptr when the driver does not give it.
MYSQL* clientHandle(const QSqlDatabase& db) {
    // The driver's handle is a MYSQL*; Qt 6 names the type after the struct behind the
    // typedef ("st_mysql*"), so the name is compared with the one this build sees.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), QMetaType::fromType<MYSQL*>().name()) == 0)
        return *static_cast<MYSQL* const*>(handle.data());
    return nullptr;
}

void throwIfInterrupted() {
    if (DbInterrupt::signalled())
        throw AppError(Interrupted);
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
        throw AppError(QStringLiteral("O driver MySQL do Qt (QMYSQL) não está instalado."));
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
        throw DbError(dberrors::kindOf(error), connectFailure(error), messageOf(error));
    }
    MYSQL* mysql = clientHandle(d);
    // What the client library could not be told is checked before any statement runs.
    const QString host = m_settings.host.value_or(QString());
    if (const QString problem = m_settings.tls.sessionProblem(mysql, {host, hostToConnect(host)});
        !problem.isEmpty()) {
        d.close();
        throw DbError(DbError::Kind::Other, connectFailure(problem, {}), problem);
    }
    if (!DbTls::encrypted(mysql) && !m_clearLinkNoticed && m_clearLinkNotice &&
        !isThisComputer(host.isEmpty() ? inikey::DefaultHost : host)) {
        m_clearLinkNoticed = true;
        onCaller([this, warning = DbTls::clearLinkWarning(serverAndPort())] {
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
    throwIfInterrupted();
    if (m_interrupt.asked())
        throw DbError(DbError::Kind::Unreachable, Interrupted, Interrupted);
    // The server spoke; or the connection failed, and the library's connect says why.
    if (got == sockets::FirstBytes::Came || got == sockets::FirstBytes::Failed)
        return;
    const QString silent =
        got == sockets::FirstBytes::Silent
            ? QStringLiteral("o servidor aceitou a conexão mas não respondeu em %1 segundos; "
                             "confira se ele está no ar e se responde a outros programas")
                  .arg(seconds)
            : QStringLiteral("o servidor não respondeu em %1 segundos; confira se ele está no "
                             "ar e se a rede chega até ele")
                  .arg(seconds);
    throw DbError(DbError::Kind::Unreachable, connectFailure(silent, {}), silent);
}

// Where the connection went, what the failure means when it is one the server explains
// (else what to check), where the settings come from, then the server's or client's own
// text. The password is never part of it.
QString DbConnection::connectFailure(const QSqlError& error) const {
    QString explained = m_settings.tls.failureExplanation(error.nativeErrorCode().toInt());
    if (explained.isEmpty())
        explained = dberrors::explanation(error, {m_settings.user.value_or(QString()), QString(),
                                                  m_settings.database.value_or(QString())});
    return connectFailure(explained, messageOf(error));
}

QString DbConnection::connectFailure(const QString& explained, const QString& serverText) const {
    QString text = QStringLiteral("Não foi possível conectar ao banco de dados MySQL no %1 "
                                  "(banco \"%2\", usuário \"%3\")")
                       .arg(serverAndPort(), m_settings.database.value_or(QString()),
                            m_settings.user.value_or(QString()));
    text += explained.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + explained;
    if (!m_settings.settingsFile.isEmpty()) {
        const QFileInfo file(m_settings.settingsFile);
        if (explained.isEmpty())
            text += QStringLiteral(" Confira se o servidor está no ar e as chaves HOST, PORT, "
                                   "DATABASE, USER e PASSWORD da seção [TORMEZA] de %1")
                        .arg(file.absoluteFilePath());
        else
            text += QStringLiteral(" As chaves estão na seção [TORMEZA] de %1")
                        .arg(file.absoluteFilePath());
        text += file.exists() ? QStringLiteral(".")
                              : QStringLiteral(" (o arquivo não existe: valem os padrões).");
    }
    if (!serverText.isEmpty())
        text += MysqlSays + serverText;
    return text;
}

QString DbConnection::serverAndPort() const {
    const QString host = m_settings.host.value_or(QString());
    return QStringLiteral("servidor %1, porta %2")
        .arg(host.isEmpty() ? QStringLiteral("(padrão)") : host,
             m_settings.port ? QString::number(*m_settings.port) : QStringLiteral("(padrão)"));
}

QString DbConnection::notAnswered() const {
    return QStringLiteral("O banco de dados MySQL no %1 não respondeu a tempo ou a conexão com "
                          "ele caiu: %2")
        .arg(serverAndPort(), dberrors::noAnswerAdvice());
}

// A statement's error as the caller gets it. A refusal says what was refused and what to ask
// for; the account it names comes from the server's text, or else from the server itself.
DbError DbConnection::failure(const QSqlError& error) {
    const QString serverText = messageOf(error);
    const DbError::Kind kind = dberrors::kindOf(error);
    if (connectionLost(error))
        return DbError(kind, notAnswered() + MysqlSays + serverText, serverText);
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
    const QString explained = dberrors::explanation(error, who);
    QString text = QStringLiteral("O banco de dados recusou o acesso");
    text += explained.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + explained;
    return DbError(kind, text + MysqlSays + serverText, serverText);
}

bool DbConnection::connectOrWait(Outage& outage) {
    try {
        ensureConnected();
        return true;
    } catch (const DbError& error) {
        if (error.kind() != DbError::Kind::Unreachable)
            throw;
        if (wasCut())
            return false;
        if (waitOut(outage, error.serverText()))
            return false;
        throw;
    }
}

bool DbConnection::goOnAfterCut() const {
    return m_outageWait && !DbInterrupt::signalled() && m_outageWait->goOnAfterInterrupt();
}

bool DbConnection::wasCut() {
    if (!m_interrupt.take())
        return false;
    if (!goOnAfterCut())
        throw cutShort();
    return true;
}

DbError DbConnection::cutShort() {
    disconnect();
    return DbError(DbError::Kind::Unreachable, Interrupted, Interrupted);
}

void DbConnection::stopIfCutBefore() {
    if (m_interrupt.take() && m_outageWait && !goOnAfterCut())
        throw cutShort();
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
        return runOnce(sql, params, retrySafe, false);
    QSqlQuery result;
    onOwnThread([&] {
        QSqlQuery query = runOnce(sql, params, retrySafe, false);
        result = fetchedresult::readOut(query);
    });
    return result;
}

void DbConnection::run(const QString& sql, const SqlParams& params, bool retrySafe) {
    onOwnThread([&] {
        QSqlQuery done = runOnce(sql, params, retrySafe, !params.empty());
        (void)done;
    });
}

KeptStatement* DbConnection::kept(const QString& sql, QSqlError& error) {
    if (const auto it = m_kept.find(sql); it != m_kept.end())
        return it->second.get();
    MYSQL* mysql = clientHandle(db());
    if (!mysql) {
        error = QSqlError(QStringLiteral("O driver MySQL do Qt não deu acesso à conexão."), {},
                          QSqlError::ConnectionError);
        return nullptr;
    }
    std::unique_ptr<KeptStatement> statement = KeptStatement::prepare(mysql, sql, error);
    if (!statement)
        return nullptr;
    return m_kept.emplace(sql, std::move(statement)).first->second.get();
}

QSqlQuery DbConnection::runOnce(const QString& sql, const SqlParams& params, bool retrySafe,
                                bool keep) {
    ++m_statementsUnderWay;
    const auto done = qScopeGuard([this] { --m_statementsUnderWay; });
    stopIfCutBefore();
    // A statement that must not run twice cannot be retried once it was sent, so make sure
    // the connection is alive before sending it (a server restart is only noticed on use).
    if (!retrySafe)
        dropIfDead();
    Outage outage;
    for (int attempt = 0;; ++attempt) {
        throwIfInterrupted();
        if (!connectOrWait(outage))
            continue;
        const DbInterrupt::Waiting waiting(m_interrupt, liveSocket(), true, m_cutBySignals);
        bool reachedServer = false;
        bool ok = false;
        QSqlError error;
        if (keep) {
            if (KeptStatement* statement = kept(sql, error)) {
                reachedServer = true;
                ok = statement->run(params, error);
            }
            if (ok) {
                answered();
                endOutage(outage);
                return QSqlQuery();
            }
        } else {
            QSqlQuery query(db());
            query.setForwardOnly(true);
            if (params.empty()) {
                // The text protocol takes any statement, also ones a prepared statement refuses.
                reachedServer = true;
                ok = query.exec(sql);
            } else if (query.prepare(sql)) {
                for (const auto& [name, value] : params)
                    query.bindValue(QLatin1Char(':') + name, value);
                reachedServer = true;
                ok = query.exec();
            }
            if (ok) {
                answered();
                endOutage(outage);
                return query;
            }
            error = query.lastError();
        }

        if (connectionLost(error)) {
            // Drop the dead connection so this or the next statement connects afresh: at once
            // the first time (the server may be back already), after a wait from then on.
            disconnect();
            const bool didNotRun =
                !reachedServer || error.nativeErrorCode() == QLatin1String("2006");
            // Cut short: nothing is wrong with the server; unless told to stop, at once again.
            if (wasCut()) {
                if (didNotRun || retrySafe)
                    continue;
            } else if ((didNotRun || retrySafe) && ((attempt == 0 && !outage.since.isValid()) ||
                                                    waitOut(outage, messageOf(error)))) {
                continue;
            }
        }
        throwIfInterrupted();
        throw failure(error);
    }
}

void DbConnection::executeTogetherHere(
    const std::vector<std::pair<QString, SqlParams>>& statements) {
    ++m_statementsUnderWay;
    const auto done = qScopeGuard([this] { --m_statementsUnderWay; });
    stopIfCutBefore();
    Outage outage;
    for (int attempt = 0;; ++attempt) {
        throwIfInterrupted();
        if (!connectOrWait(outage))
            continue;
        QSqlDatabase d = db();
        const DbInterrupt::Waiting waiting(m_interrupt, liveSocket(), true, m_cutBySignals);
        QSqlError error;
        if (d.transaction()) {
            for (const auto& [sql, params] : statements) {
                KeptStatement* statement = kept(sql, error);
                if (!statement || !statement->run(params, error))
                    break;
            }
            if (!error.isValid() && d.commit()) {
                answered();
                endOutage(outage);
                return;
            }
            if (!error.isValid())
                error = d.lastError();
            else
                d.rollback();
        } else {
            error = d.lastError();
        }
        // A broken transaction is rolled back by the server, or (when the break hit the
        // commit) may have taken effect: either way its statements may run again, once.
        if (connectionLost(error)) {
            disconnect();
            if (wasCut())
                continue;
            if ((attempt == 0 && !outage.since.isValid()) || waitOut(outage, messageOf(error)))
                continue;
        }
        throwIfInterrupted();
        throw failure(error);
    }
}

void DbConnection::executeOnceHere(const QString& sql, quint64 generation) {
    ++m_statementsUnderWay;
    const auto done = qScopeGuard([this] { --m_statementsUnderWay; });
    throwIfInterrupted();
    stopIfCutBefore();
    if (!isConnected() || m_generation != generation)
        throw AppError(QStringLiteral("A conexão com o banco de dados caiu antes do comando; ele "
                                      "não foi executado."));
    QSqlQuery query(db());
    {
        const DbInterrupt::Waiting waiting(m_interrupt, liveSocket(), true, m_cutBySignals);
        if (query.exec(sql))
            return;
    }
    const QSqlError error = query.lastError();
    if (connectionLost(error)) {
        disconnect();
        if (m_interrupt.take())
            throw cutShort();
    }
    throwIfInterrupted();
    throw AppError(messageOf(error));
}
