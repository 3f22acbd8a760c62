/*
 * Answers the connection's question whether to keep trying a lost server: yes until the sink
 * reports a pause or a closed window, with the waiting itself done in the sink's hold.
 */
#include "DatabaseWait.h"

#include "DispatchSink.h"
#include "common/LogStamp.h"

using namespace Qt::StringLiterals;

namespace {

// "2 minutos", "90 segundos": how long the run goes on trying.
QString duration(qint64 ms) {
    // Rounds up, so 1 ms reads as 1 second; 120000 ms gives "2 minutos", while 90000 ms stays "90
    // segundos".
    const qint64 seconds = (ms + 999) / 1000;
    if (seconds >= 60 && seconds % 60 == 0)
        return seconds == 60 ? u"1 minuto"_s : u"%1 minutos"_s.arg(seconds / 60);
    return seconds == 1 ? u"1 segundo"_s : u"%1 segundos"_s.arg(seconds);
}

} // namespace

DatabaseWait::DatabaseWait(DbConnection& connection, DispatchSink& sink)
    : m_connection(connection), m_sink(sink) {
    m_connection.setOutageWait(this);
}

DatabaseWait::~DatabaseWait() {
    // The connection must outlive this object, and is left without a pointer to it.
    m_connection.setOutageWait(nullptr);
}

bool DatabaseWait::stopped() const {
    return m_sink.pauseRequested() || m_sink.closed();
}

bool DatabaseWait::waitForServer(const QString& why, quint32 waitMs, qint64 leftMs, bool first) {
    if (stopped())
        return false;
    if (first)
        m_sink.announceHold(stampedLine(
            u"O banco de dados não responde (%1). Tentando de novo por até %2; o disparo "
            u"continua quando ele voltar."_s.arg(why, duration(leftMs))));
    m_sink.holdSending(waitMs, waitMs);
    // Asked again because a pause may have come during the hold.
    return !stopped();
}

bool DatabaseWait::goOnAfterInterrupt() {
    return !stopped();
}

void DatabaseWait::serverBack() {
    m_sink.announceHold(stampedLine(u"O banco de dados voltou a responder; o disparo continua."_s));
}
