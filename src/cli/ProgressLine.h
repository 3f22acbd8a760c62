#pragma once

#include <QElapsedTimer>
#include <QString>

// The dispatch's progress on a terminal: one line on standard error, redrawn in place, with
// the bar, the counts and an estimate of the time left. Log lines on standard output pass
// above it. Draws nothing when standard error is not a terminal, or when it is `hidden`;
// on a terminal without escape codes (TERM=dumb) the line is redrawn with carriage returns
// and blanks only.
class ProgressLine {
public:
    explicit ProgressLine(bool hidden = false);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void start(int total);
    void advance();
    // The run pauses `pauseMs` after every `every` contacts (0: never), on top of the wait
    // after each contact.
    void setBatchPauses(int every, qint64 pauseMs);
    // A batch pause begins or ends: its time is left out of the time per contact.
    void beginBatchPause();
    void endBatchPause();
    // The wait after the contacts handled so far is over: the time per contact is measured
    // from here, so the estimate counts the pacing as well as the sending.
    void markCycle();
    // The seconds until the next send, shown while waiting (0: none).
    void setWaitLeft(qint64 seconds);
    // The seconds until sending is allowed again, shown while it is not (0: none).
    void setHoldLeft(qint64 seconds);
    // Prints a log line on standard output without tearing the progress line.
    void printLog(const QString& line);
    // Prints a line on standard error, likewise.
    void printNote(const QString& line);

    [[nodiscard]] int done() const { return m_done; }
    [[nodiscard]] int total() const { return m_total; }

    // What the line shows.
    struct State {
        int done = 0;
        int total = 0;
        int cycles = 0;      // contacts whose waits are over ...
        qint64 cyclesMs = 0; // ... and the time they took, batch pauses left out
        int pausesAhead = 0; // batch pauses still to come ...
        qint64 pauseMs = 0;  // ... each this long
        qint64 waitLeft = 0; // seconds to the next send (0: not waiting)
        qint64 holdLeft = 0; // seconds until sending is allowed again (0: it is)
    };
    [[nodiscard]] static QString render(const State& state);
    // The batch pauses still ahead of a run that pauses after every `every` contacts, with
    // `done` of `total` handled, and whether the pause after the last one handled is still to
    // come.
    [[nodiscard]] static int pausesAhead(int done, int total, int every,
                                         bool pauseAfterDonePending);

private:
    void clear();
    void draw();
    [[nodiscard]] State state() const;

    bool m_enabled;
    bool m_escapes;
    bool m_drawn = false;
    qsizetype m_drawnWidth = 0;
    int m_total = 0;
    int m_done = 0;
    qint64 m_waitLeft = 0;
    qint64 m_holdLeft = 0;
    int m_cycles = 0;
    qint64 m_cyclesMs = 0;
    int m_batchEvery = 0;
    qint64 m_batchPauseMs = 0;
    qint64 m_pausedMs = 0;
    bool m_inBatchPause = false;
    QElapsedTimer m_pauseClock;
    QElapsedTimer m_clock;
};
