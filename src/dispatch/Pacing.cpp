/*
 * Turns the company's pacing settings into bounded millisecond waits.
 */
#include "Pacing.h"

#include "DispatchEngine.h"
#include "storage/DbQuery.h"

using namespace Qt::StringLiterals;

namespace {

quint32 boundedMs(qint64 value, qint64 max, qint64 unitMs) {
    // Bounded before it is multiplied, so the result fits 32 bits: the longest batch pause, 1440
    // minutes, gives 86400000 ms. A negative value gives 0.
    return quint32(qBound<qint64>(0, value, max) * unitMs);
}

} // namespace

Pacing Pacing::of(const DbQuery& config) {
    Pacing pacing;
    pacing.messageWaitMs = boundedMs(config.asInteger(u"disparos_tempo"_s),
                                     DispatchEngine::MaxMessageWaitSeconds, 1000);
    pacing.batchEvery = qMax(0, int(config.asInteger(u"disparos_quebra"_s)));
    pacing.batchPauseMs = boundedMs(config.asInteger(u"disparos_tempo_quebra"_s),
                                    DispatchEngine::MaxBatchPauseMinutes, 60000);
    return pacing;
}
