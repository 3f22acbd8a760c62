#include "DispatchThread.h"

#include "common/AppError.h"
#include "dispatch/GatewaySender.h"
#include "gateway/GatewayClient.h"
#include "storage/uBotDAO.h"
#include "ui/MainWindowSink.h"

#include <QMetaObject>
#include <QObject>

// The run's data module, gateway client and engine, made and destroyed on the thread: a
// database connection belongs to the thread that made it.
struct DispatchThread::RunSide {
    RunSide(const IniLocation& ini, SecretProtector& protector, DispatchSink& sink)
        : dao(ini, protector, TBotDAO::MessageFn{}), gateway(dao.ini()),
          engine({dao.con, dao.qdisparos, dao.ini()}, sink, gatewaysender::of(gateway)) {
        engine.setConnectionCheck(gatewaysender::connectionCheck(gateway));
        // A pause reaches a connect waiting on a frozen server too.
        dao.con.setInterruptibleConnects(true);
    }

    TBotDAO dao;
    GatewayClient gateway;
    DispatchEngine engine;
};

struct DispatchThread::Worker {
    explicit Worker(DispatchThread& thread)
        : sink(thread.m_window, thread.m_display, thread.m_modals) {}

    QObject context; // what the window queues the runs to
    MainWindowSink sink;
    std::unique_ptr<RunSide> side; // made at the first run
};

DispatchThread::DispatchThread(TfrmPrincipal& window, RunDisplay& display, const ModalWatch& modals,
                               SecretProtector& protector)
    : m_window(window), m_display(display), m_modals(modals), m_protector(protector) {}

DispatchThread::~DispatchThread() {
    stop();
}

void DispatchThread::run() {
    Worker worker(*this);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_worker = &worker;
    }
    m_ready.notify_all();
    exec();
    std::unique_ptr<RunSide> side;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_worker = nullptr;
        side = std::move(worker.side);
    }
}

void DispatchThread::startRun(const IniLocation& ini, const DispatchRequest& request,
                              Finished finished) {
    if (!isRunning())
        start();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return m_worker != nullptr; });
    m_busy = true;
    QMetaObject::invokeMethod(
        &m_worker->context,
        [this, ini, request, finished = std::move(finished)] {
            runOnWorker(ini, request, finished);
        },
        Qt::QueuedConnection);
}

DispatchThread::RunSide& DispatchThread::sideFor(Worker& worker, const IniLocation& ini) {
    if (!worker.side || worker.side->dao.ini().path() != ini.readPath) {
        auto side = std::make_unique<RunSide>(ini, m_protector, worker.sink);
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(worker.side, side);
    }
    return *worker.side;
}

void DispatchThread::runOnWorker(const IniLocation& ini, const DispatchRequest& request,
                                 const Finished& finished) {
    Worker& w = *m_worker;
    std::optional<DispatchOutcome> outcome;
    QString error;
    try {
        RunSide& side = sideFor(w, ini);
        // Settings saved during the last run take effect now.
        (void)side.dao.applySavedSettings({});
        side.engine.prepare();
        DispatchRequest run = request;
        run.pacing = Pacing::read(side.dao.con, run.campaign.empresa);
        outcome = side.engine.run(run);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    w.sink.post([finished, outcome, error] { finished(outcome, error); });
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = false;
    if (m_stopping)
        quit();
}

void DispatchThread::requestStop() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_worker)
        return;
    m_worker->sink.wake();
    // A run waiting on a frozen database server pauses at once: the statement or connect it
    // waits on is cut short, and the run's outage wait, seeing the pause, does not try again.
    if (m_worker->side)
        m_worker->side->dao.con.interrupt();
}

void DispatchThread::stop() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // A run in progress ends the thread when it returns: quitting now would also end the
        // local event loop of a gateway request it waits on.
        if (!m_busy)
            quit();
    }
    requestStop();
    wait();
}
