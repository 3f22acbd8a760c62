#include "RunDisplay.h"

#include "u_principal.h"

#include <utility>

namespace {

const QString PausedNote = QStringLiteral(" - disparo pausado");

} // namespace

RunDisplay::RunDisplay(TfrmPrincipal& window) : m_window(window) {
    QObject::connect(&m_ticks, &QTimer::timeout, &m_window, [this] { tick(); });
}

void RunDisplay::startProgress(int maximum) {
    m_paused = false;
    m_estimate.start(maximum);
    showProgress();
}

void RunDisplay::resumeProgress(int pending) {
    m_paused = false;
    m_estimate.resume(pending);
    showProgress();
}

void RunDisplay::advanceProgress() {
    m_estimate.advance();
    showProgressSoon();
}

void RunDisplay::setBatchPauses(int every, qint64 pauseMs) {
    m_estimate.setBatchPauses(every, pauseMs);
}

void RunDisplay::waitDone() {
    m_estimate.markCycle();
    showProgressSoon();
}

// As long as the pacing wait, but the bar counts it down: the window is waiting, not stuck.
void RunDisplay::beginBatchPause(qint64 ms) {
    m_estimate.beginBatchPause();
    countDown(ms, &RunEstimate::setBreakLeft);
}

void RunDisplay::endBatchPause() {
    stopCountDown();
    m_estimate.endBatchPause();
    m_estimate.markCycle();
    showProgress();
}

void RunDisplay::beginHold(qint64 ms) {
    m_estimate.beginBatchPause();
    countDown(ms, &RunEstimate::setHoldLeft);
}

void RunDisplay::endHold() {
    stopCountDown();
    m_estimate.endBatchPause();
    showProgress();
}

void RunDisplay::pauseRequested() {
    stopCountDown();
    m_paused = true;
    showProgress();
}

void RunDisplay::runEnded(bool paused) {
    stopCountDown();
    if (m_showQueued)
        showProgress();
    m_paused = paused;
    if (!m_window.isClosed())
        m_window.setProgressNote(m_paused ? PausedNote : QString());
}

void RunDisplay::showProgressSoon() {
    if (std::exchange(m_showQueued, true))
        return;
    QMetaObject::invokeMethod(
        &m_window,
        [this] {
            if (m_showQueued)
                showProgress();
        },
        Qt::QueuedConnection);
}

void RunDisplay::showProgress() {
    m_showQueued = false;
    if (m_window.isClosed())
        return;
    m_window.setProgressRange(m_estimate.total());
    m_window.setProgressPosition(m_estimate.done());
    // Paused, the waits still ending are not counted down.
    m_window.setProgressNote(m_paused ? PausedNote : RunEstimate::describe(m_estimate.state()));
}

void RunDisplay::countDown(qint64 ms, void (RunEstimate::*show)(qint64)) {
    stopCountDown();
    if (m_paused)
        return;
    m_deadline = QDeadlineTimer(ms);
    m_show = show;
    tick();
    m_ticks.start(1000);
}

void RunDisplay::stopCountDown() {
    m_ticks.stop();
    if (m_show)
        (m_estimate.*m_show)(0);
    m_show = nullptr;
}

void RunDisplay::tick() {
    if (!m_show)
        return;
    (m_estimate.*m_show)((m_deadline.remainingTime() + 999) / 1000);
    showProgress();
}
