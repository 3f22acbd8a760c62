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
    // The seconds until the next send, shown while waiting (0: none).
    void setWaitLeft(qint64 seconds);
    // Prints a log line on standard output without tearing the progress line.
    void printLog(const QString& line);
    // Prints a line on standard error, likewise.
    void printNote(const QString& line);

    [[nodiscard]] int done() const { return m_done; }
    [[nodiscard]] int total() const { return m_total; }

    // The line as drawn, for `done` of `total` after `elapsedMs` (exposed for its format).
    [[nodiscard]] static QString render(int done, int total, qint64 elapsedMs, qint64 waitLeft);

private:
    void clear();
    void draw();

    bool m_enabled;
    bool m_drawn = false;
    int m_total = 0;
    int m_done = 0;
    qint64 m_waitLeft = 0;
    QElapsedTimer m_clock;
};
