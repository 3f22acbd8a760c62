#include "TerminalSink.h"

#include "CliExit.h"
#include "Console.h"
#include "InterruptWatcher.h"
#include "common/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

TerminalSink::TerminalSink(InterruptWatcher& interrupts, DesktopNotifier& notifier, bool quiet)
    : m_interrupts(interrupts), m_notifier(notifier), m_progress(quiet), m_quiet(quiet) {
    m_onInterrupt = QObject::connect(&m_interrupts, &InterruptWatcher::interruptedNow,
                                     [this] { printLog(QStringLiteral("Pausando campanha....")); });
}

TerminalSink::~TerminalSink() {
    QObject::disconnect(m_onInterrupt);
}

// A log line that cannot be written stops the run as a pause does: the contact in hand is
// recorded first, and the command then ends with the error.
void TerminalSink::printLog(const QString& line) {
    if (m_quiet || !m_outputFailure.isEmpty())
        return;
    try {
        m_progress.printLog(console::oneLine(line));
    } catch (const CliExit& failure) {
        m_outputFailure = failure.message();
    }
}

void TerminalSink::appendLog(const QString& line) {
    printLog(line);
    ++m_logLines;
}

void TerminalSink::note(const QString& line) {
    m_progress.printNote(console::oneLine(line));
}

// What was printed stays printed; only the count the run keeps its log short by starts over.
void TerminalSink::clearLog() {
    m_logLines = 0;
}

void TerminalSink::setPendingCount(int count) {
    m_pending = count;
}

void TerminalSink::startProgress(int maximum) {
    m_progress.start(maximum);
}

void TerminalSink::advanceProgress() {
    m_progress.advance();
}

// The desktop gets the whole body; standard error its first line, since the run has said the
// rest (its summary) already.
void TerminalSink::notify(const QString& body, const QString& tipo) {
    note(body.section(QLatin1Char('\n'), 0, 0));
    notifyUser(m_notifier, body, tipo);
}

void TerminalSink::showMessage(const QString& text) {
    note(text);
}

DoubtChoice TerminalSink::askAboutDoubts(const QStringList& contacts) {
    note(QStringLiteral("Contatos em dúvida (o envio saiu, mas a resposta do gateway não "
                        "voltou): ") +
         contacts.join(QStringLiteral(", ")));
    if (m_doubtChoice == DoubtChoice::Skip)
        note(QStringLiteral(
            "Eles ficam de fora deste disparo. Use --reenviar-duvidosos para reenviá-los ou "
            "--marcar-duvidosos-enviados para registrá-los como enviados."));
    return m_doubtChoice;
}

bool TerminalSink::pauseRequested() const {
    return m_interrupts.interrupted() || !m_outputFailure.isEmpty();
}

void TerminalSink::processEvents() {
    QCoreApplication::processEvents();
}

void TerminalSink::wait(quint32 msec) {
    sleep(msec);
    m_progress.markCycle();
}

void TerminalSink::batchPause(quint32 msec) {
    m_progress.beginBatchPause();
    sleep(msec);
    m_progress.endBatchPause();
    m_progress.markCycle();
}

// Not a cycle of the run: the time per contact is measured without it.
void TerminalSink::holdSending(quint32 msec, qint64 leftMs) {
    m_progress.beginBatchPause();
    sleep(msec, qMax<qint64>(leftMs, msec));
    m_progress.endBatchPause();
}

// Quiet, the line goes to standard error with the warnings: a scheduled job that waits for
// the sending hours says why in its journal, and how its run ended.
void TerminalSink::announceHold(const QString& line) {
    if (!m_quiet) {
        appendLog(line);
        return;
    }
    note(line);
    ++m_logLines;
}

void TerminalSink::announceSummary(const QString& line) {
    announceHold(line);
}

void TerminalSink::setBatchPauses(int every, quint32 pauseMs) {
    m_progress.setBatchPauses(every, qint64(pauseMs));
}

// Sleeps in an event loop until the time is up or a signal arrives; on a terminal the
// progress line counts the seconds down (to the next send, or while sending is not allowed,
// to the moment it is).
void TerminalSink::sleep(quint32 msec, qint64 holdLeftMs) {
    QCoreApplication::processEvents();
    if (msec == 0 || pauseRequested())
        return;
    const QDeadlineTimer deadline(qint64(msec), Qt::PreciseTimer);
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&m_interrupts, &InterruptWatcher::interruptedNow, &loop, &QEventLoop::quit);
    QTimer tick;
    const qint64 beyond = holdLeftMs > 0 ? holdLeftMs - qint64(msec) : 0;
    auto show = [&] {
        const qint64 seconds = (deadline.remainingTime() + beyond + 999) / 1000;
        if (holdLeftMs > 0)
            m_progress.setHoldLeft(seconds);
        else
            m_progress.setWaitLeft(seconds);
    };
    QObject::connect(&tick, &QTimer::timeout, show);
    // The run's own work while it waits (its database session).
    QTimer keepAlive;
    QObject::connect(&keepAlive, &QTimer::timeout, [this] { idle(); });
    if (idleEveryMs() > 0)
        keepAlive.start(int(qBound(qint64(250), idleEveryMs() / 2, qint64(60000))));
    end.start(int(msec));
    if (console::stderrIsTerminal()) {
        show();
        tick.start(1000);
    }
    loop.exec();
    m_progress.setWaitLeft(0);
    m_progress.setHoldLeft(0);
}
