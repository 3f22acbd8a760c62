#include "RunLines.h"

using namespace Qt::StringLiterals;

namespace runlines {

QString summary(const DispatchEngine::Counts& c) {
    // Duplicates and invalid numbers only when there are any: most runs have none.
    QString line = u"Resumo: %1 enviados"_s.arg(c.sent);
    if (c.duplicates > 0)
        line += u" (%1 duplicados)"_s.arg(c.duplicates);
    line += u", %1 sem WhatsApp"_s.arg(c.noWhatsApp);
    if (c.invalid > 0)
        line += u", %1 inválidos"_s.arg(c.invalid);
    line += u", %1 com erro, %2 pendentes"_s.arg(c.givenUp).arg(c.stillPending() - c.inDoubt);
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
