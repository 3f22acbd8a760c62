#pragma once

#include <QElapsedTimer>
#include <QString>

// The dispatch's progress on a terminal: one line on standard error, redrawn in place, with
// the bar, the counts and an estimate of the time left. Log lines on standard output pass
// above it. Draws nothing when standard error is not a terminal.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void start(int total);
    void advance();
    // The wait after the contacts handled so far is over: the time per contact is measured
    // from here, so the estimate counts the pacing as well as the sending.
    void markCycle();
    // The seconds until the next send, shown while waiting (0: none).
    void setWaitLeft(qint64 seconds);
    // Prints a log line on standard output without tearing the progress line.
    void printLog(const QString& line);
    // Prints a line on standard error, likewise.
    void printNote(const QString& line);

    [[nodiscard]] int done() const { return m_done; }
    [[nodiscard]] int total() const { return m_total; }

    // The line as drawn: `done` of `total`, `cycles` contacts with their waits measured in
    // `cyclesMs`, and `waitLeft` seconds to the next send.
    [[nodiscard]] static QString render(int done, int total, int cycles, qint64 cyclesMs,
                                        qint64 waitLeft);

private:
    void clear();
    void draw();

    bool m_enabled;
    bool m_drawn = false;
    int m_total = 0;
    int m_done = 0;
    qint64 m_waitLeft = 0;
    int m_cycles = 0;
    qint64 m_cyclesMs = 0;
    QElapsedTimer m_clock;
};
