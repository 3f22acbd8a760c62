/*
 * Estimates how long a run still takes from its pace so far. start() or resume() sets the
 * baseline, advance() counts a contact, and markCycle() takes the time since the baseline, less
 * the batch pauses, as the cost of the contacts handled. Pauses stay out of that average and are
 * added back by their number. state() gathers the figures that leftMs() and describe() work from.
 */
#include "RunEstimate.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

RunEstimate::RunEstimate(Ticks ticks) : m_ticks(std::move(ticks)) {}

RunEstimate::Ticks RunEstimate::steadyTicks() {
    // The timer starts when this function is called and lives inside the returned function, so
    // ticks are milliseconds since then.
    return [clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }()] { return clock.elapsed(); };
}

void RunEstimate::start(int total) {
    m_done = 0;
    resume(total);
}

void RunEstimate::resume(int pendingNow) {
    // Contacts handled earlier still count in the progress, but the pace and the batches are
    // measured from here.
    m_base = m_done;
    m_total = m_done + pendingNow;
    m_cycles = m_done;
    m_cyclesMs = 0;
    m_waitLeft = 0;
    m_holdLeft = 0;
    m_breakLeft = 0;
    m_pausedMs = 0;
    m_inBatchPause = false;
    m_startedAt = m_ticks();
}

void RunEstimate::advance() {
    ++m_done;
}

void RunEstimate::setBatchPauses(int every, qint64 pauseMs) {
    m_batchEvery = every > 0 && pauseMs > 0 ? every : 0;
    m_batchPauseMs = pauseMs;
}

void RunEstimate::beginBatchPause() {
    m_inBatchPause = true;
    m_pauseStartedAt = m_ticks();
}

void RunEstimate::endBatchPause() {
    // Without a pause begun, m_pauseStartedAt would be stale, so nothing is added.
    if (m_inBatchPause)
        m_pausedMs += m_ticks() - m_pauseStartedAt;
    m_inBatchPause = false;
}

void RunEstimate::markCycle() {
    m_cycles = m_done;
    m_cyclesMs = m_ticks() - m_startedAt - m_pausedMs;
}

int RunEstimate::pausesAhead(int done, int total, int every, bool pauseAfterDonePending) {
    if (every <= 0 || done > total)
        return 0;
    // With 20 contacts in batches of 5 and 7 done, 4 - 1 = 3 pauses are ahead. At 10 done the
    // division gives 2, and the pause due right then makes it 3.
    int ahead = total / every - done / every;
    if (pauseAfterDonePending && done > 0 && done % every == 0)
        ++ahead;
    return ahead;
}

RunEstimate::State RunEstimate::state() const {
    State s;
    s.done = m_done;
    s.total = m_total;
    s.cycles = m_cycles - m_base;
    s.cyclesMs = m_cyclesMs;
    // Batches count from the start of this run. The pause after the contact just handled is
    // still ahead while its waits are not over and it has not begun.
    s.pausesAhead = pausesAhead(m_done - m_base, m_total - m_base, m_batchEvery,
                                m_cycles < m_done && !m_inBatchPause);
    s.pauseMs = m_batchPauseMs;
    s.waitLeft = m_waitLeft;
    s.holdLeft = m_holdLeft;
    s.breakLeft = m_breakLeft;
    return s;
}

std::optional<qint64> RunEstimate::leftMs(const State& s) {
    // Until a first cycle is measured there is no pace, and the division below would be by zero.
    if (s.cycles <= 0 || s.done >= s.total)
        return std::nullopt;
    // For example, 4 cycles in 20000 ms with 6 contacts left give 30000 ms, and two pauses of
    // 60000 ms make it 150000. A pause under way counts through breakLeft, in seconds.
    return s.cyclesMs * (s.total - s.done) / s.cycles + qint64(s.pausesAhead) * s.pauseMs +
           s.breakLeft * 1000;
}

QString RunEstimate::duration(qint64 seconds) {
    return u"%1:%2:%3"_s.arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RunEstimate::describe(const State& s) {
    QString text;
    if (const auto left = leftMs(s))
        text += u" - faltam cerca de "_s + duration(*left / 1000);
    const bool finishing = s.done >= s.total;
    // One wait is shown at a time: a hold goes before a batch pause, and that before the wait
    // between messages.
    if (s.holdLeft > 0)
        text += u" - envio suspenso; recomeça em "_s + duration(s.holdLeft);
    else if (s.breakLeft > 0)
        text += (finishing ? u" - finalizando o disparo em "_s
                           : u" - pausa entre lotes; recomeça em "_s) +
                duration(s.breakLeft);
    else if (s.waitLeft > 0)
        text += finishing ? u" - finalizando o disparo em %1 s"_s.arg(s.waitLeft)
                          : u" - próximo envio em %1 s"_s.arg(s.waitLeft);
    return text;
}
