#pragma once

#include "ProgressLine.h"
#include "dispatch/DispatchSink.h"

#include <QMetaObject>

class DesktopNotifier;
class InterruptWatcher;

// A dispatch run reporting to the terminal: log lines on standard output, progress on
// standard error, notifications on standard error (and on the desktop when there is one).
// SIGINT or SIGTERM is the pause: the contact in hand finishes, a wait is cut short. A
// failed write to standard output pauses the run the same way. Text from the database goes
// out on one line, without control characters. `quiet` leaves out the log lines and the
// progress line: only notes (errors, warnings, the outcome) remain.
class TerminalSink final : public DispatchSink {
public:
    TerminalSink(InterruptWatcher& interrupts, DesktopNotifier& notifier, bool quiet = false);
    ~TerminalSink() override;
    TerminalSink(const TerminalSink&) = delete;
    TerminalSink& operator=(const TerminalSink&) = delete;

    void appendLog(const QString& line) override;
    void clearLog() override;
    [[nodiscard]] int logLineCount() const override { return m_logLines; }
    void setPendingCount(int count) override;
    void startProgress(int maximum) override;
    void advanceProgress() override;
    void notify(const QString& body, const QString& tipo) override;
    void showMessage(const QString& text) override;
    [[nodiscard]] bool pauseRequested() const override;
    [[nodiscard]] bool closed() const override { return false; }
    void processEvents() override;
    void wait(quint32 msec) override;
    void batchPause(quint32 msec) override;
    void holdSending(quint32 msec, qint64 leftMs) override;
    void announceHold(const QString& line) override;
    void announceSummary(const QString& line) override;
    void setBatchPauses(int every, quint32 pauseMs) override;
    // Lists the contacts in doubt on standard error and answers with the choice given on the
    // command line (leave them out, unless told otherwise).
    [[nodiscard]] DoubtChoice askAboutDoubts(const QStringList& contacts) override;
    void setDoubtChoice(DoubtChoice choice) { m_doubtChoice = choice; }

    // A line on standard error that does not tear the progress line.
    void note(const QString& line);

    // Why standard output failed, when it did (the run then paused itself).
    [[nodiscard]] const QString& outputFailure() const { return m_outputFailure; }

    // Contacts handled in this run, and found pending at its start.
    [[nodiscard]] int handled() const { return m_progress.done(); }
    [[nodiscard]] int pending() const { return m_pending; }

private:
    // `holdLeftMs` > 0: a wait while sending is not allowed, that long until it is.
    void sleep(quint32 msec, qint64 holdLeftMs = 0);
    void printLog(const QString& line);

    InterruptWatcher& m_interrupts;
    DesktopNotifier& m_notifier;
    ProgressLine m_progress;
    int m_logLines = 0;
    int m_pending = 0;
    DoubtChoice m_doubtChoice = DoubtChoice::Skip;
    bool m_quiet;
    QString m_outputFailure;
    QMetaObject::Connection m_onInterrupt;
};
