#pragma once

#include "ProgressLine.h"
#include "dispatch/DispatchSink.h"

#include <QMetaObject>

class DesktopNotifier;
class InterruptWatcher;

// A dispatch run reporting to the terminal: log lines on standard output, progress on
// standard error, notifications on standard error (and on the desktop when there is one).
// SIGINT or SIGTERM is the pause: the contact in hand finishes, a wait is cut short.
class TerminalSink final : public DispatchSink {
public:
    TerminalSink(InterruptWatcher& interrupts, DesktopNotifier& notifier);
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
    // Lists the contacts in doubt on standard error and answers with the choice given on the
    // command line (leave them out, unless told otherwise).
    [[nodiscard]] DoubtChoice askAboutDoubts(const QStringList& contacts) override;
    void setDoubtChoice(DoubtChoice choice) { m_doubtChoice = choice; }

    // A line on standard error that does not tear the progress line.
    void note(const QString& line) { m_progress.printNote(line); }

    // Contacts handled in this run, and found pending at its start.
    [[nodiscard]] int handled() const { return m_progress.done(); }
    [[nodiscard]] int pending() const { return m_pending; }

private:
    InterruptWatcher& m_interrupts;
    DesktopNotifier& m_notifier;
    ProgressLine m_progress;
    int m_logLines = 0;
    int m_pending = 0;
    DoubtChoice m_doubtChoice = DoubtChoice::Skip;
    QMetaObject::Connection m_onInterrupt;
};
