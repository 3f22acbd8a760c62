#pragma once

#include "dispatch/DispatchSink.h"

#include <QDeadlineTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class ModalWatch;
class RunDisplay;
class TfrmPrincipal;

// A dispatch run on the window's worker thread reporting to the main window. Every event is
// queued to the window's thread, in the order the run gives them; the waits sleep here, so
// the window never waits for the run. Questions and messages are shown by the window while the
// run waits for their answer. Once the window is closed the run is told so: waits and
// questions end at once, and nothing more reaches the window.
//
// While a modal window is open on the window's thread, the run holds before its next contact
// (the pause flag and the pass over events wait for it to close), as it did when it ran inside
// the window's event loop: a pause clicked with its message box still open takes effect after
// the lines the click writes once the box is closed.
class MainWindowSink final : public DispatchSink {
public:
    MainWindowSink(TfrmPrincipal& window, RunDisplay& display, const ModalWatch& modals);
    ~MainWindowSink() override;

    void appendLog(const QString& line) override;
    void clearLog() override;
    // The lines in the window's log once everything sent before has reached it.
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
    void numberDisconnected() override;
    [[nodiscard]] DoubtChoice askAboutDoubts(const QStringList& contacts) override;

    // Ends the run's current wait early, to look at the pause and close flags now; safe from
    // any thread.
    void wake();
    // Runs `f` on the window's thread after every event sent before it.
    void post(std::function<void()> f) const;

private:
    // Sleeps until `deadline`, less when `done` says so; looks at it at least every 100 ms and
    // when woken. True when `done` ended the sleep.
    bool sleepUntil(QDeadlineTimer deadline, const std::function<bool()>& done) const;
    // The user's pause, once no modal window is open.
    [[nodiscard]] bool pausedNow() const;
    // Waits while a modal window is open on the window's thread.
    void holdWhileModal() const;
    // Runs `ask` on the window's thread and waits for its answer; `ifClosed` when the window
    // closes first.
    template <typename T> T askWindow(std::function<T()> ask, T ifClosed) const;

    TfrmPrincipal& m_window;
    RunDisplay& m_display;
    const ModalWatch& m_modals;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_woken;
    mutable quint64 m_posted = 0;
    // Events handled on the window's thread; shared with the events themselves.
    std::shared_ptr<std::atomic<quint64>> m_handled;
};
