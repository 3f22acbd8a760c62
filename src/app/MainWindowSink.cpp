#include "MainWindowSink.h"

#include "common/Delay.h"
#include "u_principal.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void MainWindowSink::appendLog(const QString& line) {
    m_window.logLine(line);
}

void MainWindowSink::clearLog() {
    m_window.clearLog();
}

int MainWindowSink::logLineCount() const {
    return m_window.logLineCount();
}

void MainWindowSink::setPendingCount(int count) {
    m_window.setPendingCount(count);
}

void MainWindowSink::startProgress(int maximum) {
    m_estimate.start(maximum);
    showProgress();
}

// The bar runs on from the contacts handled in this window: its maximum grows to them plus the
// contacts pending now.
void MainWindowSink::resumeProgress(int pending) {
    m_estimate.resume(pending);
    showProgress();
}

void MainWindowSink::advanceProgress() {
    m_estimate.advance();
    showProgress();
}

void MainWindowSink::setBatchPauses(int every, quint32 pauseMs) {
    m_estimate.setBatchPauses(every, qint64(pauseMs));
}

void MainWindowSink::runEnded() {
    if (!closed())
        m_window.setProgressNote({});
}

void MainWindowSink::showProgress() {
    if (closed())
        return;
    m_window.setProgressRange(m_estimate.total());
    m_window.setProgressPosition(m_estimate.done());
    m_window.setProgressNote(RunEstimate::describe(m_estimate.state()));
}

void MainWindowSink::countDown(qint64 leftMs, void (RunEstimate::*show)(qint64),
                               const std::function<void()>& wait) {
    const QDeadlineTimer deadline(leftMs);
    const auto tick = [&] {
        (m_estimate.*show)((deadline.remainingTime() + 999) / 1000);
        showProgress();
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, tick);
    tick();
    timer.start(1000);
    wait();
    (m_estimate.*show)(0);
}

void MainWindowSink::notify(const QString& body, const QString& tipo) {
    m_window.Aviso(body, tipo);
}

void MainWindowSink::showMessage(const QString& text) {
    ShowMessage(&m_window, text);
}

bool MainWindowSink::pauseRequested() const {
    return m_window._pausar;
}

bool MainWindowSink::closed() const {
    return m_window.isClosed();
}

void MainWindowSink::processEvents() {
    QCoreApplication::processEvents();
}

DoubtChoice MainWindowSink::askAboutDoubts(const QStringList& contacts) {
    return AskAboutDoubts(&m_window, contacts);
}

// Closing the window quits the program, which also ends the wait.
void MainWindowSink::wait(quint32 msec) {
    Delay(msec);
    m_estimate.markCycle();
    showProgress();
}

// As long as the pacing wait, but the bar counts it down: the window is waiting, not stuck.
void MainWindowSink::batchPause(quint32 msec) {
    m_estimate.beginBatchPause();
    countDown(msec, &RunEstimate::setBreakLeft, [msec] { Delay(msec); });
    m_estimate.endBatchPause();
    m_estimate.markCycle();
    showProgress();
}

// Unlike the pacing wait, "Parar serviço" ends this one. The click only sets the window's
// flag, so the flag is looked at a few times a second; the wait sleeps in between.
void MainWindowSink::holdSending(quint32 msec, qint64 leftMs) {
    QCoreApplication::processEvents();
    if (pauseRequested() || closed())
        return;
    m_estimate.beginBatchPause();
    countDown(qMax<qint64>(leftMs, msec), &RunEstimate::setHoldLeft,
              [this, msec] { sleepUnlessPaused(msec); });
    m_estimate.endBatchPause();
    showProgress();
}

void MainWindowSink::sleepUnlessPaused(quint32 msec) {
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pauseRequested() || closed())
            loop.quit();
    });
    end.start(int(msec));
    poll.start(250);
    loop.exec();
}
