#pragma once

#include "DispatchEngine.h"

#include <QDateTime>
#include <QString>

// What a dispatch run says about itself in the log and its notifications, beside the line of
// each contact.
namespace runlines {

// "Resumo: X enviados, Y sem WhatsApp, Z com erro, W pendentes", with " (D duplicados)" after
// the sent and ", I inválidos" after those without WhatsApp when there are any, and ", V em
// dúvida" when any contact is in doubt. Counts the run's own contacts.
[[nodiscard]] QString summary(const DispatchEngine::Counts& counts);

// A notification's body: its own `first` line, the run's summary on the second.
[[nodiscard]] QString withSummary(const QString& first, const QString& summary);

// "Disparo pausado: X enviados, Y pendentes." after the user's pause: sent in this run, and the
// campaign's contacts still pending.
[[nodiscard]] QString paused(const DispatchEngine::Counts& counts);

// "Pausa entre lotes de N min; recomeça às HH:MM:SS." at a batch pause of `pauseMs` that
// begins at `now` (local time of the run's clock).
[[nodiscard]] QString batchPause(quint32 pauseMs, const QDateTime& now);

} // namespace runlines
