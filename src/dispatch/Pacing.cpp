/*
 * Reads a company's three pacing settings with one query and converts the two durations to
 * milliseconds within the engine's limits.
 */
#include "Pacing.h"

#include "DispatchEngine.h"
#include "storage/DbConnection.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

quint32 boundedMs(qint64 value, qint64 max, qint64 unitMs) {
    // Clamped before multiplying, so a huge setting cannot overflow the product: with a max of 60
    // and a unit of 1000, 100000 gives 60000. max times unitMs must fit in 32 bits.
    return quint32(qBound<qint64>(0, value, max) * unitMs);
}

} // namespace

Pacing Pacing::read(DbConnection& connection, qint32 empresa) {
    QSqlQuery q =
        connection.execute(u"select disparos_tempo, disparos_quebra, "
                           u"disparos_tempo_quebra from cliente where codigo = :cliente"_s,
                           {{u"cliente"_s, empresa}}, true);
    Pacing pacing;
    if (!q.next())
        return pacing;
    pacing.messageWaitMs =
        boundedMs(q.value(0).toLongLong(), DispatchEngine::MaxMessageWaitSeconds, 1000);
    pacing.batchEvery = qMax(0, int(q.value(1).toLongLong()));
    pacing.batchPauseMs =
        boundedMs(q.value(2).toLongLong(), DispatchEngine::MaxBatchPauseMinutes, 60000);
    return pacing;
}
