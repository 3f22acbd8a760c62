// The connection's own thread: the public entry points hand their bodies to it when it is on.
#include "DbConnection.h"
#include "common/OwnThread.h"

void DbConnection::useOwnThread() {
    if (m_thread)
        return;
    // A connection belongs to the thread that made it: it is made again there.
    disconnectHere();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_thread = std::make_unique<OwnThread>(QStringLiteral("kestrova-db"));
    m_thread->runBlocking(
        [this] { m_db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName); });
}

void DbConnection::onOwnThread(const std::function<void()>& body) const {
    if (m_thread)
        m_thread->run(body, m_callWait.load());
    else
        body();
}

void DbConnection::onCaller(const std::function<void()>& f) const {
    if (m_thread)
        m_thread->onCaller(f);
    else
        f();
}

bool DbConnection::isConnected() const {
    bool connected = false;
    onOwnThread([&] { connected = isConnectedHere(); });
    return connected;
}

void DbConnection::disconnect() {
    onOwnThread([this] { disconnectHere(); });
}

void DbConnection::executeTogether(const std::vector<std::pair<QString, SqlParams>>& statements) {
    onOwnThread([&] { executeTogetherHere(statements); });
}

void DbConnection::executeOnce(const QString& sql, quint64 generation) {
    onOwnThread([&] { executeOnceHere(sql, generation); });
}
