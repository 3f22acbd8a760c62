#pragma once

#include "Outcomes.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What a dispatch run says about itself in the log and its notifications, beside the line of
// each contact.
namespace runlines {

// "Resumo: neste disparo 5 enviados, …; na campanha 15 enviados, …": the run's own contacts,
// then the whole campaign as it stands after the run (left out when it could not be read).
[[nodiscard]] QString summary(const campaignreport::OutcomeCounts& run,
                              const std::optional<campaignreport::OutcomeCounts>& campaign);

// A notification's body: its own `first` line, then the campaign's totals
// ("Na campanha: 15 enviados, …") when they could be read.
[[nodiscard]] QString withTotals(const QString& first,
                                 const std::optional<campaignreport::OutcomeCounts>& campaign);

// "Disparo pausado: X enviados, Y pendentes." after the user's pause: the run's contacts sent,
// and those it left pending.
[[nodiscard]] QString paused(const campaignreport::OutcomeCounts& run);

// "Disparo terminado com pendências: <the run's counts>. A campanha não foi encerrada.", with
// "; o banco de dados ainda mostra N contatos pendentes que este disparo já tinha processado"
// before the last sentence when the server lost `lost` outcomes the run had.
[[nodiscard]] QString endedWithPending(const campaignreport::OutcomeCounts& run, qint64 lost = 0);

// "Pausa entre lotes de N min; recomeça às HH:MM:SS." at a batch pause of `pauseMs` that
// begins at `now` (local time of the run's clock).
[[nodiscard]] QString batchPause(quint32 pauseMs, const QDateTime& now);

} // namespace runlines
