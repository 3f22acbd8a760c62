#pragma once

#include "dispatch/DispatchSink.h"
#include "dispatch/RunEstimate.h"

#include <functional>

class TfrmPrincipal;

// A dispatch run reporting to the main window: its log, count, progress bar, notifications
// and pause flag. Once the window is closed the run is told so and touches nothing more. The
// bar also shows about how long the rest takes, and the time left in a batch pause or a hold.
class MainWindowSink final : public DispatchSink {
public:
    explicit MainWindowSink(TfrmPrincipal& window) : m_window(window) {}

    void appendLog(const QString& line) override;
    void clearLog() override;
    [[nodiscard]] int logLineCount() const override;
    void setPendingCount(int count) override;
    void startProgress(int maximum) override;
    void resumeProgress(int pending) override;
    void advanceProgress() override;
    void notify(const QString& body, const QString& tipo) override;
    void showMessage(const QString& text) override;
    [[nodiscard]] bool pauseRequested() const override;
    [[nodiscard]] bool closed() const override;
    void processEvents() override;
    void wait(quint32 msec) override;
    void batchPause(quint32 msec) override;
    void holdSending(quint32 msec, qint64 leftMs) override;
    void setBatchPauses(int every, quint32 pauseMs) override;
    [[nodiscard]] DoubtChoice askAboutDoubts(const QStringList& contacts) override;
    // The run has returned: the bar keeps its position and loses the estimate.
    void runEnded();

private:
    // Sleeps `msec`, less when the user pauses or the window closes.
    void sleepUnlessPaused(quint32 msec);
    // Shows the progress and the estimate on the bar.
    void showProgress();
    // Counts `leftMs` down on the bar, second by second, while `wait` runs.
    void countDown(qint64 leftMs, void (RunEstimate::*show)(qint64),
                   const std::function<void()>& wait);

    TfrmPrincipal& m_window;
    RunEstimate m_estimate;
};
