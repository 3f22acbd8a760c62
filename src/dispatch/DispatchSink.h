#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// What to do with contacts whose earlier send went out but whose answer never came back.
enum class DoubtChoice {
    Skip,     // leave them out of this run; they stay pending and in doubt
    Resend,   // send them again
    MarkSent, // record them as sent without sending
};

// What a dispatch run reports to and asks of its surroundings: the main window, the
// terminal companion and the tests each plug in their own.
class DispatchSink {
public:
    virtual ~DispatchSink() = default;

    virtual void appendLog(const QString& line) = 0;
    virtual void clearLog() = 0;
    [[nodiscard]] virtual int logLineCount() const = 0;
    // The number of pending contacts found when the run started.
    virtual void setPendingCount(int count) = 0;
    // Progress from 0 to `maximum`; the position starts at 0.
    virtual void startProgress(int maximum) = 0;
    // A run goes on where an earlier run of the same campaign paused or stopped, with
    // `pending` contacts now: the progress goes on from what was handled, the log keeps its
    // lines. A sink that keeps no progress starts it anew.
    virtual void resumeProgress(int pending) { startProgress(pending); }
    virtual void advanceProgress() = 0;
    // A desktop notification; must never fail.
    virtual void notify(const QString& body, const QString& tipo) = 0;
    // A modal message the user confirms.
    virtual void showMessage(const QString& text) = 0;
    // The pause flag, read before every contact.
    [[nodiscard]] virtual bool pauseRequested() const = 0;
    // True once the window the run reports to is gone: the run ends without touching it.
    [[nodiscard]] virtual bool closed() const = 0;
    // One pass over pending events.
    virtual void processEvents() = 0;
    // The pacing wait. Like every wait of a run, the user's pause ends it early: nothing is in
    // flight while the run waits.
    virtual void wait(quint32 msec) = 0;
    // The pause after a batch of contacts; a sink that shows a time left tells it apart.
    virtual void batchPause(quint32 msec) { wait(msec); }
    // A wait while messages may not go out (outside the sending hours or days, or the daily
    // limit reached): `msec` of the `leftMs` until they may. A sink that shows a time left
    // shows `leftMs`.
    virtual void holdSending(quint32 msec, qint64 leftMs) {
        Q_UNUSED(leftMs);
        wait(msec);
    }
    // Why messages may not go out now and when they may again, as a log line. A sink that
    // leaves the log out still says this: a run may wait hours for it.
    virtual void announceHold(const QString& line) { appendLog(line); }
    // The counts of the run as it ends, as a log line; a sink that leaves the log out still
    // says this.
    virtual void announceSummary(const QString& line) { appendLog(line); }
    // Told once when the contacts start: the run pauses `pauseMs` after every `every`
    // contacts sent (0: never).
    virtual void setBatchPauses(int every, quint32 pauseMs) {
        Q_UNUSED(every);
        Q_UNUSED(pauseMs);
    }
    // The run found the company's number no longer connected to WhatsApp (and pauses): a sink
    // that shows the connection shows it as off line.
    virtual void numberDisconnected() {}
    // Asked once per run when contacts are in doubt; `contacts` are "nome[telefone]".
    [[nodiscard]] virtual DoubtChoice askAboutDoubts(const QStringList& contacts) = 0;

    // Work a run needs done while it waits (keeping its database session alive), on the run's
    // thread, first after `everyMs`, then after the time each turn returns; empty: none.
    // Every wait of a sink (the pacing, the holds, a question or message box the run waits
    // on) calls idle() while it lasts, at least every idleEveryMs().
    void setIdleWork(std::function<qint64()> work, qint64 everyMs) {
        m_idleWork = std::move(work);
        m_idleEveryMs = everyMs;
        m_idleSince.start();
    }
    [[nodiscard]] qint64 idleEveryMs() const { return m_idleWork ? m_idleEveryMs : 0; }

protected:
    // From a wait: runs the idle work when it is due.
    void idle() const {
        if (!m_idleWork || !m_idleSince.hasExpired(m_idleEveryMs))
            return;
        m_idleEveryMs = m_idleWork();
        m_idleSince.start();
    }

private:
    std::function<qint64()> m_idleWork;
    mutable qint64 m_idleEveryMs = 0;
    mutable QElapsedTimer m_idleSince;
};
