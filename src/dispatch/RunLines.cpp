#include "RunLines.h"

using namespace Qt::StringLiterals;

namespace runlines {

QString summary(const campaignreport::OutcomeCounts& run,
                const std::optional<campaignreport::OutcomeCounts>& campaign) {
    QString line = u"Resumo: neste disparo "_s + run.sentence();
    if (campaign)
        line += u"; na campanha "_s + campaign->sentence();
    return line;
}

QString withTotals(const QString& first,
                   const std::optional<campaignreport::OutcomeCounts>& campaign) {
    return campaign ? first + u"\nNa campanha: "_s + campaign->sentence() : first;
}

QString paused(const campaignreport::OutcomeCounts& run) {
    return u"Disparo pausado: %1 enviados, %2 pendentes."_s.arg(run.sent).arg(run.pending);
}

QString endedWithPending(const campaignreport::OutcomeCounts& run, qint64 lost) {
    QString text = u"Disparo terminado com pendências: "_s + run.sentence();
    if (lost > 0)
        text += u"; o banco de dados ainda mostra %1 contatos pendentes que este disparo já "
                u"tinha processado"_s.arg(lost);
    return text + u". A campanha não foi encerrada."_s;
}

QString batchPause(quint32 pauseMs, const QDateTime& now) {
    // Whole minutes as configured; a pause is set in minutes.
    return u"Pausa entre lotes de %1 min; recomeça às %2."_s.arg(pauseMs / 60000)
        .arg(now.addMSecs(pauseMs).toString(u"HH:mm:ss"_s));
}

} // namespace runlines
