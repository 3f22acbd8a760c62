#include "SessionKeepAlive.h"

#include "DispatchSink.h"
#include "storage/DbConnection.h"

namespace {

constexpr qint64 MinIntervalMs = 1000;
constexpr qint64 MaxIntervalMs = 5 * 60 * 1000;

} // namespace

SessionKeepAlive::SessionKeepAlive(DbConnection& connection, DispatchSink& sink)
    : m_connection(connection), m_sink(sink) {
    // The interval follows the session: a reconnect may reach another server (a replica
    // promoted) with another limit, so it is looked up at every turn.
    m_sink.setIdleWork(
        [this] {
            m_connection.keepAlive();
            return intervalMs(m_connection.idleLimitSeconds());
        },
        intervalMs(m_connection.idleLimitSeconds()));
}

SessionKeepAlive::~SessionKeepAlive() {
    m_sink.setIdleWork({}, 0);
}

qint64 SessionKeepAlive::intervalMs(qint64 idleLimitSeconds) {
    if (idleLimitSeconds <= 0)
        return 60 * 1000;
    return qBound(MinIntervalMs, idleLimitSeconds * 1000 / 3, MaxIntervalMs);
}
