#pragma once

#include <QtGlobal>

class DbConnection;
class DispatchSink;

// Keeps a run's database session alive through its waits: servers on shared hosting drop a
// session left idle for their wait_timeout (often a few seconds), and with it the campaign's
// lock, which another run could take meanwhile. While the object lives, the sink's waits run
// a cheap statement on the session well before that limit, as the server gave it when the
// session opened.
class SessionKeepAlive {
public:
    SessionKeepAlive(DbConnection& connection, DispatchSink& sink);
    ~SessionKeepAlive();
    SessionKeepAlive(const SessionKeepAlive&) = delete;
    SessionKeepAlive& operator=(const SessionKeepAlive&) = delete;

    // How often a session is kept alive whose server drops it after `idleLimitSeconds`
    // (0: unknown): a third of the limit, at least every second, at most every 5 minutes.
    [[nodiscard]] static qint64 intervalMs(qint64 idleLimitSeconds);

private:
    DbConnection& m_connection;
    DispatchSink& m_sink;
};
