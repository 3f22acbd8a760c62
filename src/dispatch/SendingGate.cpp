#include "SendingGate.h"

#include "DailyLimit.h"
#include "DispatchSink.h"
#include "WaitVariation.h"
#include "common/LogStamp.h"

using namespace Qt::StringLiterals;

void SendingGate::load(const ErpIni& ini) {
    m_rules = SendingRules::read(ini, m_overrides);
}

QString SendingGate::Hold::message() const {
    return reason + u"; recomeça em "_s + resumeAt.toString(u"dd/MM/yyyy HH:mm"_s) + u'.';
}

std::optional<SendingGate::Hold> SendingGate::check(DbConnection& connection,
                                                    qint32 empresa) const {
    // Without rules nothing is asked of the clock: a run at full speed pays nothing for them.
    if (!m_rules.restricted())
        return std::nullopt;
    const QDateTime now = m_clock->now();
    const SendingWindow& window = m_rules.window;
    if (!window.allows(now)) {
        const QString reason = window.allowsDay(now.date()) ? u"Fora do horário de envio"_s
                                                            : u"Fora dos dias de envio"_s;
        return Hold{reason, window.nextAllowed(now, m_clock->zone())};
    }
    if (m_rules.dailyLimit <= 0)
        return std::nullopt;
    const dailylimit::Day today = dailylimit::today(connection, empresa);
    if (today.sent >= m_rules.dailyLimit) {
        // The count starts over when the server's day does; sending goes on at the first
        // allowed moment after that. A clock a little ahead of the server's looks again soon.
        QDateTime midnight = today.nextStart.toTimeZone(m_clock->zone());
        if (midnight <= now)
            midnight = now.addSecs(60);
        return Hold{u"Limite diário de %1 mensagens atingido"_s.arg(m_rules.dailyLimit),
                    window.nextAllowed(midnight, m_clock->zone())};
    }
    return std::nullopt;
}

bool SendingGate::waitUntilAllowed(DbConnection& connection, qint32 empresa,
                                   DispatchSink& sink) const {
    // One line for each time sending resumes: on the way there the reason may change (the
    // weekend ends, but the hours have not begun) without anything new to say.
    QDateTime announced;
    while (const std::optional<Hold> hold = check(connection, empresa)) {
        if (hold->resumeAt != announced) {
            sink.announceHold(stampedLine(hold->message()));
            announced = hold->resumeAt;
        }
        const qint64 left = qMax<qint64>(1, m_clock->now().msecsTo(hold->resumeAt));
        sink.holdSending(quint32(qMin(left, MaxHoldStepMs)), left);
        if (sink.pauseRequested() || sink.closed())
            return false;
    }
    return true;
}

quint32 SendingGate::messageWait(quint32 msec) const {
    return waitvariation::vary(msec, m_rules.variation, *m_random);
}
