#pragma once

#include "dispatch/DispatchSink.h"

#include <QDeadlineTimer>
#include <QMetaObject>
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
// The run does not wait for the window to catch up, except when it is far ahead: it may be
// Backlog events ahead of what the window has handled, and the window wakes it as it catches
// up. The log's line count the run clears the log by is worked out here from the lines sent
// and the count the window had at the last one it handled.
//
// While a modal window is open on the window's thread, the run holds before its next contact
// (the pause flag and the pass over events wait for it to close), so the log reads as if the
// run went on in the window's own event loop: a pause clicked with its message box still open
// takes effect after the lines the click writes once the box is closed.
class MainWindowSink final : public DispatchSink {
public:
    MainWindowSink(TfrmPrincipal& window, RunDisplay& display, const ModalWatch& modals);
    ~MainWindowSink() override;

    void appendLog(const QString& line) override;
    void clearLog() override;
    // The lines in the window's log once everything sent before has reached it; waits while
    // the window is more than Backlog events behind.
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

    // How many events the run may be ahead of the window: a few hundred contacts, a tenth of
    // a second at full speed; what is queued for the window stays small. Once that far
    // ahead, the run waits until the window is half as far behind, so that both go on
    // working between two wake-ups.
    static constexpr quint64 Backlog = 1024;

private:
    struct Handshake;
    // When the window is more than `behind` events behind, waits until it is `until` behind.
    void waitForWindow(quint64 behind, quint64 until) const;
    // Sleeps until `deadline`, less when `done` says so; looks at it at least every 100 ms and
    // when woken. True when `done` ended the sleep.
    bool sleepUntil(QDeadlineTimer deadline, const std::function<bool()>& done) const;
    // The user paused or the window closed: a wait ends.
    [[nodiscard]] bool stopWaiting() const;
    // Waits while a modal window is open on the window's thread.
    void holdWhileModal() const;
    // Runs `ask` on the window's thread and waits for its answer; `ifClosed` when the window
    // closes first.
    template <typename T> T askWindow(std::function<T()> ask, T ifClosed) const;

    TfrmPrincipal& m_window;
    RunDisplay& m_display;
    const ModalWatch& m_modals;
    // Shared with the queued events, which may outlive the sink.
    std::shared_ptr<Handshake> m_shake;
    std::mutex& m_mutex;
    std::condition_variable& m_woken;
    QMetaObject::Connection m_modalsChanged;
    mutable quint64 m_posted = 0;
    // Lines and clearings sent to the log, and how many lines were sent before the last
    // clearing.
    quint64 m_linesPosted = 0;
    quint64 m_clearsPosted = 0;
    quint64 m_linesAtClear = 0;
};
