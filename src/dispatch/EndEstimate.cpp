#include "EndEstimate.h"

#include "Clock.h"
#include "Pacing.h"
#include "SendingRules.h"

namespace endestimate {

namespace {

constexpr qint64 DaySeconds = 24 * 60 * 60;

// The day's count against the limit, moved along the server's days as the time goes on.
class LimitDay {
public:
    LimitDay(const dailylimit::Day& today, int limit)
        : m_limit(limit), m_sent(today.sent), m_nextStart(today.nextStart) {}

    // Whether the limit holds sending back at `when`.
    [[nodiscard]] bool reached(const QDateTime& when) {
        if (m_limit <= 0)
            return false;
        while (m_nextStart.isValid() && when >= m_nextStart) {
            m_sent = 0;
            m_nextStart = m_nextStart.addSecs(DaySeconds);
        }
        return m_sent >= m_limit;
    }
    // When the count starts over: the next server day, or a minute on without one (as the
    // gate looks again).
    [[nodiscard]] QDateTime startsOver(const QDateTime& when) const {
        return m_nextStart.isValid() && m_nextStart > when ? m_nextStart : when.addSecs(60);
    }
    void count() { ++m_sent; }

private:
    int m_limit;
    int m_sent;
    QDateTime m_nextStart;
};

// The end without rules: every wait and pause back to back.
QDateTime unrestricted(int sends, const Pacing& pacing, const QDateTime& now) {
    const qint64 pauses = pacing.batchEvery > 0 ? sends / pacing.batchEvery : 0;
    return now.addMSecs(qint64(sends) * pacing.messageWaitMs + pauses * pacing.batchPauseMs);
}

} // namespace

QDateTime estimate(int sends, const Pacing& pacing, const SendingRules& rules,
                   const dailylimit::Day& today, const Clock& clock) {
    const QTimeZone zone = clock.zone();
    const QDateTime now = clock.now().toTimeZone(zone);
    if (sends <= 0)
        return {};
    if (!rules.restricted())
        return unrestricted(sends, pacing, now);
    const SendingWindow& window = rules.window;
    LimitDay day(today, rules.dailyLimit);
    QDateTime t = now;
    int inBatch = 0;
    for (int i = 0; i < sends; ++i) {
        // Held back until a moment both the hours and the limit allow.
        for (;;) {
            if (!window.allows(t))
                t = window.nextAllowed(t, zone);
            else if (day.reached(t))
                t = window.nextAllowed(day.startsOver(t).toTimeZone(zone), zone);
            else
                break;
            if (!t.isValid())
                return {};
        }
        day.count();
        t = t.addMSecs(pacing.messageWaitMs);
        if (pacing.batchEvery > 0 && ++inBatch == pacing.batchEvery) {
            t = t.addMSecs(pacing.batchPauseMs);
            inBatch = 0;
        }
    }
    return t;
}

} // namespace endestimate
