#include "CurlLoop.h"

#include "platform/Sockets.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <vector>

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Whole milliseconds from now to `at`, rounded up; 0 when it has passed.
int msUntil(CurlLoop::Clock::time_point at) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - CurlLoop::Clock::now());
    return int(std::clamp<long long>(left.count(), 0, std::numeric_limits<int>::max()));
}

} // namespace

// What curl wants to hear of one socket, and the event loop's notifiers for it. The notifiers
// are switched on only while the event loop runs: each switch wakes the event dispatcher.
struct CurlLoop::Watch {
    QSocketNotifier read;
    QSocketNotifier write;
    bool wantRead = false;
    bool wantWrite = false;
    Watch(curl_socket_t socket, CurlLoop& loop)
        : read(static_cast<qintptr>(socket), QSocketNotifier::Read),
          write(static_cast<qintptr>(socket), QSocketNotifier::Write) {
        read.setEnabled(false);
        write.setEnabled(false);
        QObject::connect(&read, &QSocketNotifier::activated, &read,
                         [&loop, socket] { loop.act(socket, CURL_CSELECT_IN); });
        QObject::connect(&write, &QSocketNotifier::activated, &write,
                         [&loop, socket] { loop.act(socket, CURL_CSELECT_OUT); });
    }
    void apply(bool inEventLoop) {
        const bool r = inEventLoop && wantRead;
        const bool w = inEventLoop && wantWrite;
        if (read.isEnabled() != r)
            read.setEnabled(r);
        if (write.isEnabled() != w)
            write.setEnabled(w);
    }
};

CurlLoop::CurlLoop() {
    initCurlOnce();
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlLoop::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlLoop::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // One request at a time: two idle connections cover a gateway and the one it redirects to.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 2L);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { onTimeout(); });
}

CurlLoop::~CurlLoop() {
    // Closes the kept connections through onClose, so the sets must still be here.
    curl_multi_cleanup(m_multi);
    curl_easy_cleanup(m_easy);
}

std::optional<CURLcode> CurlLoop::run() {
    CURL* const easy = m_easy;
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlLoop::onOpen);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlLoop::onClose);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    if (shutStaleConnections())
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);

    m_result.reset();
    m_running = true;
    m_timedOut = false;
    curl_multi_add_handle(m_multi, easy);
    // Starts the transfer at once rather than on the next turn of the event loop.
    act(CURL_SOCKET_TIMEOUT, 0);
    waitBriefly();
    if (!m_result && m_running) {
        QEventLoop loop;
        m_loop = &loop;
        armTimer();
        applyWatches();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_loop = nullptr;
        m_timer.stop();
        applyWatches();
    }
    m_deadline = Clock::time_point::max();
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(m_multi, easy);
    const bool stopped = !m_running;
    m_running = false;
    if (stopped)
        return std::nullopt;
    return m_result;
}

void CurlLoop::stop() {
    m_running = false;
    if (m_loop)
        m_loop->quit();
}

int CurlLoop::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<CurlLoop*>(self)->watch(socket, what);
    return 0;
}

int CurlLoop::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* loop = static_cast<CurlLoop*>(self);
    if (timeoutMs < 0)
        loop->m_curlTimeout.reset();
    else
        loop->m_curlTimeout = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (loop->m_loop)
        loop->armTimer();
    return 0;
}

void CurlLoop::setDeadline(Clock::time_point at) {
    m_deadline = at;
    if (m_loop)
        armTimer();
}

void CurlLoop::armTimer() {
    Clock::time_point next = m_deadline;
    if (m_curlTimeout && *m_curlTimeout < next)
        next = *m_curlTimeout;
    if (next == Clock::time_point::max()) {
        m_timer.stop();
        return;
    }
    m_timer.start(msUntil(next));
}

void CurlLoop::onTimeout() {
    const Clock::time_point now = Clock::now();
    if (now >= m_deadline) {
        m_timedOut = true;
        stop();
        return;
    }
    if (m_curlTimeout && now >= *m_curlTimeout) {
        m_curlTimeout.reset();
        act(CURL_SOCKET_TIMEOUT, 0);
    }
    if (m_loop && m_running && !m_result)
        armTimer();
}

curl_socket_t CurlLoop::onOpen(void* self, curlsocktype, curl_sockaddr* address) {
    // Not inherited: a browser process started meanwhile must not hold the connection.
    const qintptr opened = sockets::open(address->family, address->socktype, address->protocol);
    if (opened < 0)
        return CURL_SOCKET_BAD;
    const auto socket = curl_socket_t(opened);
    static_cast<CurlLoop*>(self)->m_connections.insert(socket);
    return socket;
}

int CurlLoop::onClose(void* self, curl_socket_t socket) {
    auto* loop = static_cast<CurlLoop*>(self);
    loop->m_connections.erase(socket);
    if (const auto it = loop->m_watches.find(socket); it != loop->m_watches.end()) {
        it->second->wantRead = false;
        it->second->wantWrite = false;
        it->second->apply(false);
    }
    return sockets::close(socket);
}

void CurlLoop::watch(curl_socket_t socket, int what) {
    auto it = m_watches.find(socket);
    if (it == m_watches.end()) {
        if (what == CURL_POLL_REMOVE)
            return;
        it = m_watches.emplace(socket, std::make_unique<Watch>(socket, *this)).first;
    }
    // A watch is kept, disabled, after curl lets go of its socket: the next socket with the
    // same number (often the same connection, reused) takes it up again.
    Watch& w = *it->second;
    w.wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    w.wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    w.apply(m_loop != nullptr);
}

void CurlLoop::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy && m_running) {
            m_result = message->data.result;
            if (m_loop)
                m_loop->quit();
        }
    }
}

void CurlLoop::waitBriefly() {
    const Clock::time_point until = std::min(Clock::now() + BriefWait, m_deadline);
    std::vector<sockets::Readiness> waiting;
    while (!m_result && m_running) {
        if (m_curlTimeout && Clock::now() >= *m_curlTimeout) {
            m_curlTimeout.reset();
            act(CURL_SOCKET_TIMEOUT, 0);
            continue;
        }
        waiting.clear();
        for (const auto& [socket, watch] : m_watches) {
            if (watch->wantRead || watch->wantWrite)
                waiting.push_back({socket, watch->wantRead, watch->wantWrite});
        }
        int waitMs = msUntil(until);
        if (waiting.empty() || waitMs <= 0)
            return;
        if (m_curlTimeout)
            waitMs = std::min(waitMs, msUntil(*m_curlTimeout));
        if (!sockets::waitReady(waiting, waitMs))
            return;
        for (const sockets::Readiness& one : waiting) {
            int events = 0;
            if (one.readable)
                events |= CURL_CSELECT_IN;
            if (one.writable)
                events |= CURL_CSELECT_OUT;
            if (one.failed)
                events |= CURL_CSELECT_ERR;
            if (events != 0)
                act(curl_socket_t(one.socket), events);
        }
    }
}

void CurlLoop::applyWatches() {
    for (const auto& [socket, watch] : m_watches)
        watch->apply(m_loop != nullptr);
}

bool CurlLoop::shutStaleConnections() {
    bool found = false;
    for (const curl_socket_t socket : m_connections) {
        // Readable or failed while idle: the peer closed it (end of stream, reset) or sent
        // something unasked (a TLS close alert); either way it is done.
        if (sockets::peerHasSpoken(socket)) {
            sockets::cutShort(socket); // curl's own check then finds it closed and drops it
            found = true;
        }
    }
    return found;
}
