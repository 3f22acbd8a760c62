#include "DispatchThread.h"

#include "MainWindowSink.h"
#include "common/AppError.h"
#include "gateway/GatewayClient.h"
#include "storage/uBotDAO.h"
#include "u_principal.h"

#include <QMetaObject>
#include <QObject>

// Everything of the run's side, made and destroyed on the thread: a database connection
// belongs to the thread that made it.
struct DispatchThread::Worker {
    explicit Worker(DispatchThread& thread)
        : dao(thread.m_ini, thread.m_protector, TBotDAO::MessageFn{}), gateway(dao.ini()),
          sink(thread.m_window, thread.m_display, thread.m_modals),
          engine(dao, sink,
                 [this](const QString& fone, const QString& texto, const QString& img,
                        const QString& tipo) {
                     return gateway.enviar(dao.fone, fone, texto, img, tipo);
                 }) {}

    QObject context; // what the window queues the runs to
    TBotDAO dao;
    GatewayClient gateway;
    MainWindowSink sink;
    DispatchEngine engine;
};

DispatchThread::DispatchThread(TfrmPrincipal& window, RunDisplay& display, const ModalWatch& modals,
                               IniLocation ini, SecretProtector& protector)
    : m_window(window), m_display(display), m_modals(modals), m_ini(std::move(ini)),
      m_protector(protector) {}

DispatchThread::~DispatchThread() {
    stop();
}

void DispatchThread::run() {
    std::optional<Worker> worker;
    try {
        worker.emplace(*this);
    } catch (const std::exception& e) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = errorText(e);
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (worker)
            m_worker = &*worker;
    }
    m_ready.notify_all();
    if (!worker)
        return;
    exec();
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_worker = nullptr;
}

void DispatchThread::startRun(const Login& login, Finished finished) {
    if (!isRunning()) {
        wait(); // a thread that could not set up has ended: it is tried again
        m_failure.clear();
        start();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return m_worker != nullptr || !m_failure.isEmpty(); });
    if (!m_worker) {
        QMetaObject::invokeMethod(
            &m_window, [finished, error = m_failure] { finished(std::nullopt, error); },
            Qt::QueuedConnection);
        return;
    }
    m_busy = true;
    QMetaObject::invokeMethod(
        &m_worker->context,
        [this, login, finished = std::move(finished)] { runOnWorker(login, finished); },
        Qt::QueuedConnection);
}

void DispatchThread::runOnWorker(const Login& login, const Finished& finished) {
    Worker& w = *m_worker;
    std::optional<DispatchOutcome> outcome;
    QString error;
    try {
        // Settings saved during the last run take effect now; another database logs out, and
        // the login below is the window's anyway.
        (void)w.dao.applySavedSettings({});
        w.dao.codigo_cliente = login.codigoCliente;
        w.dao.cnpj = login.cnpj;
        w.dao.nome = login.nome;
        w.dao.fone = login.fone;
        w.dao.disparo_atual = login.disparoAtual;
        w.engine.prepare();
        outcome = w.engine.run(w.dao.chosenCampaign());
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
    // Here the statement the run waits on is to be cut short as well, so that a run waiting on
    // a frozen database server pauses at once.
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
