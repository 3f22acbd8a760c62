/*
 * Words the log and notification texts of a run from the counts and the time handed in; it keeps
 * no state and writes nothing to the log itself.
 */
#include "RunLines.h"

using namespace Qt::StringLiterals;

namespace runlines {

QString summary(const DispatchEngine::Counts& c) {
    // stillPending() includes the contacts in doubt, so they are taken out here and named apart:
    // 10 still pending with 2 in doubt reads "8 pendentes, 2 em dúvida".
    QString line = u"Resumo: %1 enviados, %2 sem WhatsApp, %3 com erro, %4 pendentes"_s.arg(c.sent)
                       .arg(c.noWhatsApp)
                       .arg(c.givenUp)
                       .arg(c.stillPending() - c.inDoubt);
    if (c.inDoubt > 0)
        line += u", %1 em dúvida"_s.arg(c.inDoubt);
    return line;
}

QString withSummary(const QString& first, const QString& summary) {
    return first + u'\n' + summary;
}

QString paused(const DispatchEngine::Counts& c) {
    return u"Disparo pausado: %1 enviados, %2 pendentes."_s.arg(c.sent).arg(c.stillPending());
}

QString batchPause(quint32 pauseMs, const QDateTime& now) {
    // Whole minutes as configured; a pause is set in minutes.
    return u"Pausa entre lotes de %1 min; recomeça às %2."_s.arg(pauseMs / 60000)
        .arg(now.addMSecs(pauseMs).toString(u"HH:mm:ss"_s));
}

} // namespace runlines
