#pragma once

#include "dispatch/RunEstimate.h"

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
    // up to here.
    void markCycle();
    // The seconds until the next send, shown while waiting (0: none).
    void setWaitLeft(qint64 seconds);
    // The seconds until sending is allowed again, shown while it is not (0: none).
    void setHoldLeft(qint64 seconds);
    // Prints a log line on standard output without tearing the progress line.
    void printLog(const QString& line);
    // Prints a line on standard error, likewise.
    void printNote(const QString& line);

    [[nodiscard]] int done() const { return m_estimate.done(); }
    [[nodiscard]] int total() const { return m_estimate.total(); }

    // What the line shows.
    using State = RunEstimate::State;
    [[nodiscard]] static QString render(const State& state);

private:
    void clear();
    void draw();

    bool m_enabled;
    bool m_escapes;
    bool m_drawn = false;
    qsizetype m_drawnWidth = 0;
    RunEstimate m_estimate;
};
