#include "MainWindowSink.h"

#include "ModalWatch.h"
#include "RunDisplay.h"
#include "gateway/ConnectionStatus.h"
#include "u_principal.h"
#include "ui/Dialogs.h"

#include <QMetaObject>
#include <chrono>
#include <deque>
#include <future>
#include <limits>
#include <utility>

namespace {

// How often a wait looks at the pause and close flags, at least.
constexpr std::chrono::milliseconds Poll(100);

constexpr quint64 Nobody = std::numeric_limits<quint64>::max();

// Whether `line` becomes exactly one line of the window's log: the log breaks a text into
// lines at line and paragraph breaks (and at the marks of a frame).
bool oneLogLine(const QString& line) {
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1)
            return false;
    }
    return true;
}

} // namespace

// What the run and the window's thread share: the events handled, whom to wake when, and the
// log as the window had it after the last line or clearing it handled.
struct MainWindowSink::Handshake {
    std::mutex mutex;
    std::condition_variable woken;
    std::atomic<quint64> handled{0};
    // The run sleeps until `handled` reaches this; Nobody: nobody waits for the window.
    std::atomic<quint64> wakeAt{Nobody};
    // Lines sent that may become more than one line of the log, not handled yet.
    std::atomic<int> unsureLines{0};
    // Under `mutex`: the window's line count after the last line or clearing it handled, the
    // lines sent up to it, and the clearings handled.
    int windowLines = 0;
    quint64 linesShown = 0;
    quint64 clearsShown = 0;

    // The events not handled yet, in order, and whether a call to handle them is queued to
    // the window (or handling them now): the window is called once for a burst of them.
    std::mutex queueMutex;
    std::deque<std::function<void()>> queue;
    bool draining = false;

    void wake() {
        // Taken so that a wait between its look at the flags and its sleep is not missed.
        const std::lock_guard<std::mutex> lock(mutex);
        woken.notify_all();
    }
    // True when the window is to be called to handle the queue.
    [[nodiscard]] bool enqueue(std::function<void()> f) {
        const std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(std::move(f));
        return !std::exchange(draining, true);
    }
    // On the window's thread: the events, one at a time, until none is left. One that shows a
    // modal window (a question of the run) holds the rest until it is answered; the run waits
    // for the answer and sends nothing meanwhile.
    void drain() {
        for (;;) {
            std::function<void()> f;
            {
                const std::lock_guard<std::mutex> lock(queueMutex);
                if (queue.empty()) {
                    draining = false;
                    return;
                }
                f = std::move(queue.front());
                queue.pop_front();
            }
            f();
            if (++handled >= wakeAt.load())
                wake();
        }
    }
    void logChanged(int lines, quint64 sent, quint64 clears) {
        const std::lock_guard<std::mutex> lock(mutex);
        windowLines = lines;
        linesShown = sent;
        clearsShown = clears;
    }
};

MainWindowSink::MainWindowSink(TfrmPrincipal& window, RunDisplay& display, const ModalWatch& modals)
    : m_window(window), m_display(display), m_modals(modals),
      m_shake(std::make_shared<Handshake>()), m_mutex(m_shake->mutex), m_woken(m_shake->woken) {
    // A modal window closing lets the run go on at once.
    m_modalsChanged =
        QObject::connect(&modals, &ModalWatch::countChanged, [shake = m_shake] { shake->wake(); });
}

MainWindowSink::~MainWindowSink() {
    QObject::disconnect(m_modalsChanged);
}

void MainWindowSink::post(std::function<void()> f) const {
    ++m_posted;
    // The window is the context: once it is gone, what is still queued is dropped with it.
    if (m_shake->enqueue(std::move(f)))
        QMetaObject::invokeMethod(
            &m_window, [shake = m_shake] { shake->drain(); }, Qt::QueuedConnection);
}

void MainWindowSink::wake() {
    m_shake->wake();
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

void MainWindowSink::waitForWindow(quint64 behind, quint64 until) const {
    if (m_posted - m_shake->handled <= behind)
        return;
    m_shake->wakeAt = m_posted - until;
    (void)sleepUntil(QDeadlineTimer::Forever,
                     [this, until] { return m_posted - m_shake->handled <= until || closed(); });
    m_shake->wakeAt = Nobody;
}

void MainWindowSink::appendLog(const QString& line) {
    const quint64 sent = ++m_linesPosted;
    const bool unsure = !oneLogLine(line);
    if (unsure)
        ++m_shake->unsureLines;
    post([&window = m_window, line, shake = m_shake, sent, unsure, clears = m_clearsPosted] {
        window.logLine(line);
        shake->logChanged(window.logLineCount(), sent, clears);
        if (unsure)
            --shake->unsureLines;
    });
}

void MainWindowSink::clearLog() {
    m_linesAtClear = m_linesPosted;
    post([&window = m_window, shake = m_shake, sent = m_linesPosted, clears = ++m_clearsPosted] {
        window.clearLog();
        shake->logChanged(window.logLineCount(), sent, clears);
    });
}

// The run clears the log when it is long: counted as if the lines sent so far were in it, as
// they would be if the run wrote them itself. The window's count after the last line it
// handled, plus the lines it has still to show; a line that may break into several is waited
// for.
int MainWindowSink::logLineCount() const {
    if (m_shake->unsureLines > 0)
        waitForWindow(0, 0);
    else
        waitForWindow(Backlog, Backlog / 2);
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shake->clearsShown < m_clearsPosted)
        return int(m_linesPosted - m_linesAtClear);
    return m_shake->windowLines + int(m_linesPosted - m_shake->linesShown);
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

bool MainWindowSink::closed() const {
    return m_window.isClosed();
}

void MainWindowSink::processEvents() {
    holdWhileModal();
}

// "Parar serviço" and the window closing end every wait at once: nothing is in flight while
// the run waits, and the run looks at the pause before its next step (once no modal window is
// open).
bool MainWindowSink::stopWaiting() const {
    return m_window._pausar || closed();
}

void MainWindowSink::wait(quint32 msec) {
    (void)sleepUntil(QDeadlineTimer(qint64(msec)), [this] { return stopWaiting(); });
    post([&display = m_display] { display.waitDone(); });
}

void MainWindowSink::batchPause(quint32 msec) {
    if (stopWaiting())
        return;
    post([&display = m_display, msec] { display.beginBatchPause(qint64(msec)); });
    (void)sleepUntil(QDeadlineTimer(qint64(msec)), [this] { return stopWaiting(); });
    post([&display = m_display] { display.endBatchPause(); });
}

void MainWindowSink::holdSending(quint32 msec, qint64 leftMs) {
    if (stopWaiting())
        return;
    post([&display = m_display, ms = qMax<qint64>(leftMs, msec)] { display.beginHold(ms); });
    (void)sleepUntil(QDeadlineTimer(qint64(msec)), [this] { return stopWaiting(); });
    post([&display = m_display] { display.endHold(); });
}
