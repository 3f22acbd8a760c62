#pragma once

#include <QtGlobal>

class DbConnection;

// How a run paces its sends, from the company's row (cliente): the wait after each message, and
// a longer pause after every batch of messages. Values are held to the run's bounds (see
// DispatchEngine): a negative setting waits nothing, a huge one waits the longest allowed.
struct Pacing {
    quint32 messageWaitMs = 0;
    int batchEvery = 0; // messages per batch; 0: no batch pause
    quint32 batchPauseMs = 0;

    // Reads disparos_tempo (seconds), disparos_quebra and disparos_tempo_quebra (minutes) of
    // company `empresa` as the database holds them now: what a run paces by and what a preview
    // estimates with. No such company: no pacing. Database errors propagate.
    [[nodiscard]] static Pacing read(DbConnection& connection, qint32 empresa);
};
