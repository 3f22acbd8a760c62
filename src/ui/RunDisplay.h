#pragma once

#include "dispatch/RunEstimate.h"

#include <QDeadlineTimer>
#include <QTimer>

class TfrmPrincipal;

// The main window's view of a dispatch run, on the window's thread: the progress bar with
// about how long the rest takes, and the time left in a batch pause or a hold, counted down
// second by second while the run waits on its own thread. Nothing is shown once the window is
// closed. The contacts a run reports in a burst (at pacing 0, many between two passes of the
// window's loop) are shown once, after the burst: the bar repaints itself at every new value.
class RunDisplay {
public:
    explicit RunDisplay(TfrmPrincipal& window);

    void startProgress(int maximum);
    // The bar runs on from the contacts handled in this window: its maximum grows to them plus
    // the contacts pending now.
    void resumeProgress(int pending);
    void advanceProgress();
    void setBatchPauses(int every, qint64 pauseMs);
    // The pacing wait after a contact is over.
    void waitDone();
    // A batch pause of `ms` begins, or has ended.
    void beginBatchPause(qint64 ms);
    void endBatchPause();
    // A hold (sending not allowed for `ms` more) begins, or has ended.
    void beginHold(qint64 ms);
    void endHold();
    // "Parar serviço" while a run goes on: the bar says the run is paused, and stops counting
    // down; the run's waits end at once.
    void pauseRequested();
    // The run has returned: the bar keeps its position and loses the estimate; a run that
    // paused is still said to be.
    void runEnded(bool paused);

private:
    // Shows the progress and the estimate on the bar.
    void showProgress();
    // The same, once what is queued before has been handled: after a burst of contacts.
    void showProgressSoon();
    // Counts `ms` down on the bar with `show`, until stopCountDown().
    void countDown(qint64 ms, void (RunEstimate::*show)(qint64));
    void stopCountDown();
    void tick();

    TfrmPrincipal& m_window;
    RunEstimate m_estimate;
    QTimer m_ticks;
    QDeadlineTimer m_deadline;
    void (RunEstimate::*m_show)(qint64) = nullptr;
    bool m_paused = false;
    bool m_showQueued = false;
};
