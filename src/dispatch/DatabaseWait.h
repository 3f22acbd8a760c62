#pragma once

#include "storage/DbConnection.h"

class DispatchSink;

// For the length of a run, a database server out of reach is waited for instead of ending the
// run at once: the statement tries again with growing waits, up to the connection's limit.
// The log says once that the database is down and that the run retries, and again when it is
// back. The waits go through the sink's hold, which the user's pause (or a closed window)
// ends at once; a statement the pause cut short (DbConnection::interrupt()) fails instead of
// connecting again.
class DatabaseWait final : public DbOutageWait {
public:
    // Set on `connection` until destroyed.
    DatabaseWait(DbConnection& connection, DispatchSink& sink);
    ~DatabaseWait() override;
    DatabaseWait(const DatabaseWait&) = delete;
    DatabaseWait& operator=(const DatabaseWait&) = delete;

    [[nodiscard]] bool waitForServer(const QString& why, quint32 waitMs, qint64 leftMs,
                                     bool first) override;
    void serverBack() override;
    [[nodiscard]] bool goOnAfterInterrupt() override;

private:
    [[nodiscard]] bool stopped() const;

    DbConnection& m_connection;
    DispatchSink& m_sink;
};
