#include "TerminalSink.h"

#include "Console.h"
#include "InterruptWatcher.h"
#include "common/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

TerminalSink::TerminalSink(InterruptWatcher& interrupts, DesktopNotifier& notifier)
    : m_interrupts(interrupts), m_notifier(notifier) {
    m_onInterrupt = QObject::connect(&m_interrupts, &InterruptWatcher::interruptedNow, [this] {
        m_progress.printLog(QStringLiteral("Pausando campanha...."));
    });
}

TerminalSink::~TerminalSink() {
    QObject::disconnect(m_onInterrupt);
}

void TerminalSink::appendLog(const QString& line) {
    m_progress.printLog(line);
    ++m_logLines;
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

void TerminalSink::notify(const QString& body, const QString& tipo) {
    m_progress.printNote(body);
    notifyAviso(m_notifier, body, tipo);
}

void TerminalSink::showMessage(const QString& text) {
    m_progress.printNote(text);
}

DoubtChoice TerminalSink::askAboutDoubts(const QStringList& contacts) {
    m_progress.printNote(QStringLiteral("Contatos em dúvida (o envio saiu, mas a resposta do "
                                        "gateway não voltou): ") +
                         contacts.join(QStringLiteral(", ")));
    if (m_doubtChoice == DoubtChoice::Skip)
        m_progress.printNote(QStringLiteral(
            "Eles ficam de fora deste disparo. Use --reenviar-duvidosos para reenviá-los ou "
            "--marcar-duvidosos-enviados para registrá-los como enviados."));
    return m_doubtChoice;
}

bool TerminalSink::pauseRequested() const {
    return m_interrupts.interrupted();
}

void TerminalSink::processEvents() {
    QCoreApplication::processEvents();
}

// Sleeps in an event loop until the time is up or a signal arrives; on a terminal the
// progress line counts the seconds down.
void TerminalSink::wait(quint32 msec) {
    QCoreApplication::processEvents();
    if (msec == 0 || m_interrupts.interrupted()) {
        m_progress.markCycle();
        return;
    }
    const QDeadlineTimer deadline(qint64(msec), Qt::PreciseTimer);
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&m_interrupts, &InterruptWatcher::interruptedNow, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { m_progress.setWaitLeft((deadline.remainingTime() + 999) / 1000); });
    end.start(int(msec));
    if (console::stderrIsTerminal()) {
        m_progress.setWaitLeft((msec + 999) / 1000);
        tick.start(1000);
    }
    loop.exec();
    m_progress.markCycle();
    m_progress.setWaitLeft(0);
}
