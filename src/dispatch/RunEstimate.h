#pragma once

#include <QString>
#include <functional>
#include <optional>

// How far a dispatch has come and about how long the rest will take: the contacts handled,
// the time per contact measured so far (the waits after each contact counted, batch pauses and
// holds left out) and the batch pauses still ahead. The terminal's progress line and the main
// window show the same estimate from it.
class RunEstimate {
public:
    // A monotonic clock in milliseconds.
    using Ticks = std::function<qint64()>;

    explicit RunEstimate(Ticks ticks = steadyTicks());

    // A run with `total` contacts begins: nothing handled yet.
    void start(int total);
    // A run goes on after an earlier one stopped: what was handled stays handled, `pendingNow`
    // contacts are ahead, and the time per contact is measured anew (the stop is no part of it).
    void resume(int pendingNow);
    void advance();
    // The run pauses `pauseMs` after every `every` contacts sent (0: never), counted from the
    // start or resume of the run.
    void setBatchPauses(int every, qint64 pauseMs);
    // A batch pause or a hold begins or ends: its time is left out of the time per contact.
    void beginBatchPause();
    void endBatchPause();
    // The wait after the contacts handled so far is over: the time per contact is measured up
    // to here, so the estimate counts the pacing as well as the sending.
    void markCycle();
    // Seconds until the next send (0: not waiting), until sending is allowed again (0: it is),
    // until a batch pause ends (0: none going on).
    void setWaitLeft(qint64 seconds) { m_waitLeft = seconds; }
    void setHoldLeft(qint64 seconds) { m_holdLeft = seconds; }
    void setBreakLeft(qint64 seconds) { m_breakLeft = seconds; }

    [[nodiscard]] int done() const { return m_done; }
    [[nodiscard]] int total() const { return m_total; }

    struct State {
        int done = 0;
        int total = 0;
        int cycles = 0;       // contacts of this run whose waits are over ...
        qint64 cyclesMs = 0;  // ... and the time they took, batch pauses left out
        int pausesAhead = 0;  // batch pauses still to come ...
        qint64 pauseMs = 0;   // ... each this long
        qint64 waitLeft = 0;  // seconds to the next send (0: not waiting)
        qint64 holdLeft = 0;  // seconds until sending is allowed again (0: it is)
        qint64 breakLeft = 0; // seconds until a batch pause ends (0: none going on)
    };
    [[nodiscard]] State state() const;

    // The milliseconds the rest should take; nothing before a contact's waits are over, or
    // once every contact is handled.
    [[nodiscard]] static std::optional<qint64> leftMs(const State& state);
    // What follows the counts: " - faltam cerca de H:MM:SS", then what the run waits for.
    // Empty when there is nothing to say.
    [[nodiscard]] static QString describe(const State& state);
    // The batch pauses still ahead of a run that pauses after every `every` contacts, with
    // `done` of `total` handled, and whether the pause after the last one handled is still to
    // come.
    [[nodiscard]] static int pausesAhead(int done, int total, int every,
                                         bool pauseAfterDonePending);
    // "H:MM:SS".
    [[nodiscard]] static QString duration(qint64 seconds);

    [[nodiscard]] static Ticks steadyTicks();

private:
    Ticks m_ticks;
    int m_total = 0;
    int m_done = 0;
    int m_base = 0; // handled before this run started
    qint64 m_waitLeft = 0;
    qint64 m_holdLeft = 0;
    qint64 m_breakLeft = 0;
    int m_cycles = 0;
    qint64 m_cyclesMs = 0;
    int m_batchEvery = 0;
    qint64 m_batchPauseMs = 0;
    qint64 m_startedAt = 0;
    qint64 m_pausedMs = 0;
    qint64 m_pauseStartedAt = 0;
    bool m_inBatchPause = false;
};
