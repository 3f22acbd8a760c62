#pragma once

#include "Clock.h"
#include "SendingRules.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

class DispatchSink;
class DbConnection;
class ErpIni;

// Whether a dispatch may send now (the sending hours and days, the day's count against the
// daily limit), the wait while it may not, and the variation of the wait after each message.
// The clock and the random source come from outside; by default the computer's.
class SendingGate {
public:
    // The longest single wait while sending is not allowed: the rules are checked again after
    // it, so a clock that jumped (a suspended computer, a corrected time) is noticed.
    static constexpr qint64 MaxHoldStepMs = 15 * 60 * 1000;

    void setClock(const Clock& clock) { m_clock = &clock; }
    [[nodiscard]] const Clock& clock() const { return *m_clock; }
    void setRandom(RandomSource& random) { m_random = &random; }
    // Values that stand in for ERP.INI's in the runs to come, by key (kestrova-cli's options).
    void setOverrides(QHash<QString, QString> overrides) { m_overrides = std::move(overrides); }

    // Reads the rules for a run. Throws AppError when one in ERP.INI is not valid.
    void load(const ErpIni& ini);
    [[nodiscard]] const SendingRules& rules() const { return m_rules; }

    // Why sending is not allowed, and when it will be.
    struct Hold {
        QString reason; // "Fora do horário de envio", …
        QDateTime resumeAt;
        // "<reason>; recomeça em DD/MM/AAAA HH:MM."
        [[nodiscard]] QString message() const;
    };
    // Nothing when a message may go out now for company `empresa` (whose sends count toward
    // its daily limit). Database errors (the day's count) propagate.
    [[nodiscard]] std::optional<Hold> check(DbConnection& connection, qint32 empresa) const;

    // Before each contact: while sending is not allowed, logs why and until when (once for
    // each time) and waits through the sink, a wait the user's pause ends. Returns
    // false when the pause (or a closed window) ended it, true once sending is allowed.
    [[nodiscard]] bool waitUntilAllowed(DbConnection& connection, qint32 empresa,
                                        DispatchSink& sink) const;

    // The wait after a message, varied by the run's share.
    [[nodiscard]] quint32 messageWait(quint32 msec) const;

private:
    const Clock* m_clock = &s_systemClock;
    RandomSource* m_random = &s_systemRandom;
    QHash<QString, QString> m_overrides;
    SendingRules m_rules;

    static inline const SystemClock s_systemClock{};
    static inline SystemRandom s_systemRandom{};
};
