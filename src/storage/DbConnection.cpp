#include "DbConnection.h"

#include "common/AppError.h"

#include <QSqlError>

namespace {

// Client errors that mean the connection is gone (server restarted, killed, timed out).
bool connectionLost(const QSqlError& error) {
    static const QStringList codes{
        QStringLiteral("2006"), // server has gone away
        QStringLiteral("2013"), // lost connection during query
        QStringLiteral("2055"), // lost connection at reading/sending
        QStringLiteral("4031"), // disconnected by the server because of inactivity
        QStringLiteral("1927"), // connection was killed
        QStringLiteral("1053"), // server shutdown in progress
    };
    return codes.contains(error.nativeErrorCode());
}

// The server's own text when there is one, the client's otherwise.
QString messageOf(const QSqlError& error) {
    const QString server = error.databaseText().trimmed();
    return server.isEmpty() ? error.driverText().trimmed() : server;
}

} // namespace

DbConnection::DbConnection()
    : m_connectionName(QStringLiteral("kestrova-%1").arg(quintptr(this), 0, 16)) {
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
}

DbConnection::~DbConnection() {
    disconnect();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase DbConnection::db() const {
    return QSqlDatabase::database(m_connectionName, false);
}

bool DbConnection::isConnected() const {
    return db().isOpen();
}

void DbConnection::disconnect() {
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
    d.setHostName(m_host.value_or(QString()));
    d.setPort(m_port.value_or(-1));
    d.setDatabaseName(m_database.value_or(QString()));
    d.setUserName(m_user.value_or(QString()));
    d.setPassword(m_password.value_or(QString()));
    // Without a limit an unreachable host would freeze the window for minutes.
    d.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=15"));
    if (!d.open()) {
        const QString message = messageOf(d.lastError());
        d.close();
        throw AppError(message.isEmpty()
                           ? QStringLiteral("Não foi possível conectar ao banco de dados.")
                           : message);
    }
}

void DbConnection::dropIfDead() {
    if (!isConnected())
        return;
    QSqlQuery probe(db());
    if (!probe.exec(QStringLiteral("DO 1")) && connectionLost(probe.lastError()))
        disconnect();
}

QSqlQuery DbConnection::execute(const QString& sql, const SqlParams& params, bool retrySafe) {
    // A statement that must not run twice cannot be retried once it was sent, so make sure
    // the connection is alive before sending it (a server restart is only noticed on use).
    if (!retrySafe)
        dropIfDead();
    for (int attempt = 0;; ++attempt) {
        ensureConnected();
        QSqlQuery query(db());
        query.setForwardOnly(true);
        bool reachedServer = false;
        bool ok = false;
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
        if (ok)
            return query;

        const QSqlError error = query.lastError();
        if (connectionLost(error)) {
            // Drop the dead connection so this or the next statement connects afresh.
            disconnect();
            const bool didNotRun =
                !reachedServer || error.nativeErrorCode() == QLatin1String("2006");
            if (attempt == 0 && (didNotRun || retrySafe))
                continue;
        }
        throw AppError(messageOf(error));
    }
}
