#include "MainWindowSink.h"

#include "ModalWatch.h"
#include "RunDisplay.h"
#include "gateway/ConnectionStatus.h"
#include "u_principal.h"
#include "ui/Dialogs.h"

#include <QMetaObject>
#include <chrono>
#include <future>

namespace {

// How often a wait looks at the pause and close flags, at least.
constexpr std::chrono::milliseconds Poll(100);

} // namespace

MainWindowSink::MainWindowSink(TfrmPrincipal& window, RunDisplay& display, const ModalWatch& modals)
    : m_window(window), m_display(display), m_modals(modals),
      m_handled(std::make_shared<std::atomic<quint64>>(0)) {}

MainWindowSink::~MainWindowSink() = default;

void MainWindowSink::post(std::function<void()> f) const {
    ++m_posted;
    // The window is the context: once it is gone, what is still queued is dropped with it.
    QMetaObject::invokeMethod(
        &m_window,
        [f = std::move(f), handled = m_handled] {
            f();
            ++*handled;
        },
        Qt::QueuedConnection);
}

void MainWindowSink::wake() {
    // Taken so that a wait between its look at the flags and its sleep is not missed.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_woken.notify_all();
}

bool MainWindowSink::sleepUntil(QDeadlineTimer deadline, const std::function<bool()>& done) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The run's own work while it waits (its database session), without the lock: it
        // may take a round trip. Before the look at the flags, so no wake is missed.
        lock.unlock();
        idle();
        lock.lock();
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        m_woken.wait_for(lock, deadline.isForever() ? Poll : std::min(left, Poll));
    }
}

void MainWindowSink::appendLog(const QString& line) {
    post([&window = m_window, line] { window.logLine(line); });
}

void MainWindowSink::clearLog() {
    post([&window = m_window] { window.clearLog(); });
}

// The run clears the log when it is long: counted once the lines sent so far are in it, as
// they were when the run wrote them itself.
int MainWindowSink::logLineCount() const {
    (void)sleepUntil(QDeadlineTimer::Forever,
                     [this] { return *m_handled >= m_posted || closed(); });
    return m_window.logLineCount();
}

void MainWindowSink::setPendingCount(int count) {
    post([&window = m_window, count] { window.setPendingCount(count); });
}

void MainWindowSink::startProgress(int maximum) {
    post([&display = m_display, maximum] { display.startProgress(maximum); });
}

void MainWindowSink::resumeProgress(int pending) {
    post([&display = m_display, pending] { display.resumeProgress(pending); });
}

void MainWindowSink::advanceProgress() {
    post([&display = m_display] { display.advanceProgress(); });
}

void MainWindowSink::setBatchPauses(int every, quint32 pauseMs) {
    post([&display = m_display, every, pauseMs] { display.setBatchPauses(every, pauseMs); });
}

// As a connection check answering "N" would: "Iniciar disparo" asks to connect first.
void MainWindowSink::numberDisconnected() {
    post([&window = m_window] {
        window._conectado = false;
        window.setStatusText(connectionStatusText(false));
    });
}

void MainWindowSink::notify(const QString& body, const QString& tipo) {
    post([&window = m_window, body, tipo] { window.Aviso(body, tipo); });
}

template <typename T> T MainWindowSink::askWindow(std::function<T()> ask, T ifClosed) const {
    auto answer = std::make_shared<std::promise<T>>();
    std::future<T> answered = answer->get_future();
    post([ask = std::move(ask), answer] { answer->set_value(ask()); });
    while (answered.wait_for(Poll) != std::future_status::ready) {
        if (closed())
            return ifClosed;
        idle();
    }
    try {
        return answered.get();
    } catch (const std::future_error&) {
        // The window went away with the question still queued.
        return ifClosed;
    }
}

void MainWindowSink::showMessage(const QString& text) {
    (void)askWindow<bool>(
        [&window = m_window, text] {
            ShowMessage(&window, text);
            return true;
        },
        false);
}

// A closed window answers as the box closed without a choice does: leave them out.
DoubtChoice MainWindowSink::askAboutDoubts(const QStringList& contacts) {
    return askWindow<DoubtChoice>(
        [&window = m_window, contacts] { return AskAboutDoubts(&window, contacts); },
        DoubtChoice::Skip);
}

void MainWindowSink::holdWhileModal() const {
    (void)sleepUntil(QDeadlineTimer::Forever, [this] { return !m_modals.anyShown() || closed(); });
}

bool MainWindowSink::pauseRequested() const {
    holdWhileModal();
    return m_window._pausar;
}

bool MainWindowSink::pausedNow() const {
    return m_window._pausar && !m_modals.anyShown();
}

bool MainWindowSink::closed() const {
    return m_window.isClosed();
}

void MainWindowSink::processEvents() {
    holdWhileModal();
}

// Only the window closing ends the pacing wait early.
void MainWindowSink::wait(quint32 msec) {
    (void)sleepUntil(QDeadlineTimer(qint64(msec)), [this] { return closed(); });
    post([&display = m_display] { display.waitDone(); });
}

void MainWindowSink::batchPause(quint32 msec) {
    post([&display = m_display, msec] { display.beginBatchPause(qint64(msec)); });
    (void)sleepUntil(QDeadlineTimer(qint64(msec)), [this] { return closed(); });
    post([&display = m_display] { display.endBatchPause(); });
}

// Unlike the pacing wait, "Parar serviço" ends this one.
void MainWindowSink::holdSending(quint32 msec, qint64 leftMs) {
    if (pausedNow() || closed())
        return;
    post([&display = m_display, ms = qMax<qint64>(leftMs, msec)] { display.beginHold(ms); });
    (void)sleepUntil(QDeadlineTimer(qint64(msec)), [this] { return pausedNow() || closed(); });
    post([&display = m_display] { display.endHold(); });
}
