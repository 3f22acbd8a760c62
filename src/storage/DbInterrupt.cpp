#include "DbInterrupt.h"

#include "platform/Sockets.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace {

// The socket of the statement now waiting in the process (-1 when none), and whether a signal
// asked to stop. Plain atomics: a signal handler reads and sets them.
std::atomic<qintptr> waitingSocket{-1};
std::atomic<bool> stopped{false};
static_assert(std::atomic<qintptr>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

} // namespace

void DbInterrupt::interrupt() noexcept {
    try {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_asked = true;
        // Under the lock: the waiting call cannot let go of the socket (and the system give
        // its number to another) until it is shut down.
        if (m_socket >= 0)
            sockets::cutShort(m_socket);
    } catch (const std::system_error&) {
        // The lock failed: the statement waits out its time limit instead.
    }
}

bool DbInterrupt::take() noexcept {
    try {
        const std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_asked, false);
    } catch (const std::system_error&) {
        return false;
    }
}

bool DbInterrupt::asked() const noexcept {
    try {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_asked;
    } catch (const std::system_error&) {
        return false;
    }
}

DbInterrupt::Waiting::Waiting(DbInterrupt& interrupt, qintptr socket, bool duplicate, bool bySignal)
    : m_interrupt(interrupt), m_bySignal(bySignal) {
    if (socket < 0)
        return;
    m_handle = duplicate ? sockets::duplicate(socket) : socket;
    m_owned = duplicate && m_handle >= 0;
    if (m_handle < 0)
        return;
    try {
        const std::lock_guard<std::mutex> hold(m_interrupt.m_lock);
        m_interrupt.m_socket = m_handle;
        if (m_interrupt.m_asked)
            sockets::cutShort(m_handle);
    } catch (const std::system_error&) {
    }
    if (m_bySignal)
        waitingSocket.store(m_handle);
}

DbInterrupt::Waiting::~Waiting() {
    if (m_handle < 0)
        return;
    // Another connection's statement may have taken the place meanwhile: left as it is.
    qintptr mine = m_handle;
    if (m_bySignal)
        waitingSocket.compare_exchange_strong(mine, -1);
    try {
        const std::lock_guard<std::mutex> hold(m_interrupt.m_lock);
        m_interrupt.m_socket = -1;
    } catch (const std::system_error&) {
        // Still named to a cut: kept open rather than have its number go to another socket.
        return;
    }
    if (m_owned)
        (void)sockets::close(m_handle);
}

void DbInterrupt::fromSignal(bool evenBetweenStatements) noexcept {
    // Unless told otherwise, only a statement waiting on the server is cut short; between
    // statements the caller's own pause handling stops the process.
    const qintptr socket = waitingSocket.load();
    if (socket < 0 && !evenBetweenStatements)
        return;
    stopped.store(true);
    if (socket >= 0)
        sockets::cutShort(socket);
}

bool DbInterrupt::signalled() noexcept {
    return stopped.load();
}
