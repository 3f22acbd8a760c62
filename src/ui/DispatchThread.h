#pragma once

#include "dispatch/DispatchEngine.h"
#include "storage/IniLocation.h"

#include <QString>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class ModalWatch;
class RunDisplay;
class SecretProtector;
class TfrmPrincipal;

// The main window's dispatch runs here, beside the window: one thread for the window's
// lifetime, started at the first run, with a data module, a database connection and a gateway
// client of its own and the one engine, kept across runs (a run of the campaign the last one
// paused goes on from there). The window's thread never waits for the run's statements or
// requests; what the run reports reaches it queued, in order (MainWindowSink).
class DispatchThread final : public QThread {
public:
    // The run's outcome, or the error that ended it before (a database error before the first
    // contact); called on the window's thread after every event of the run.
    using Finished = std::function<void(std::optional<DispatchOutcome>, const QString& error)>;

    // `protector` is the window data module's: the run's module reads the same ERP.INI.
    DispatchThread(TfrmPrincipal& window, RunDisplay& display, const ModalWatch& modals,
                   SecretProtector& protector);
    // Stops and joins the thread (see stop()).
    ~DispatchThread() override;

    // Starts a run of `request` (the window's login and chosen campaign; its pacing is read on
    // the run's connection as the run starts): the run's module takes the settings saved now
    // in `ini` (the window's ERP.INI, which a save may have moved to the user's file), then the
    // engine prepares and runs. Only while no run is going on.
    void startRun(const IniLocation& ini, const DispatchRequest& request, Finished finished);

    // The user paused or the window closed: the run's waits look at the flags now.
    void requestStop();

    // The window is going: ends the thread once the run in progress (told by the window's
    // closed flag) has returned, and waits for it.
    void stop();

protected:
    void run() override;

private:
    struct Worker;
    struct RunSide;
    // On the thread: one run, then the thread ends if stop() asked for it meanwhile.
    void runOnWorker(const IniLocation& ini, const DispatchRequest& request,
                     const Finished& finished);
    // The run's data module, gateway client and engine for `ini`, made anew when the window's
    // ERP.INI is another file now.
    RunSide& sideFor(Worker& worker, const IniLocation& ini);

    TfrmPrincipal& m_window;
    RunDisplay& m_display;
    const ModalWatch& m_modals;
    SecretProtector& m_protector;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    Worker* m_worker = nullptr; // while the thread's loop runs
    bool m_busy = false;        // a run is queued or going on
    bool m_stopping = false;
};
