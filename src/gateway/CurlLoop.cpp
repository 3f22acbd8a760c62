#include "CurlLoop.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// True when an idle connection can be read from, or has failed: its peer closed it (end of
// stream, reset) or sent something unasked (a TLS close alert); either way it is done.
bool peerHasSpoken(curl_socket_t socket) {
#ifdef _WIN32
    WSAPOLLFD poll{socket, POLLRDNORM, 0};
    return WSAPoll(&poll, 1, 0) != 0;
#else
    pollfd one{socket, POLLIN | POLLRDHUP, 0};
    return ::poll(&one, 1, 0) != 0;
#endif
}

void shutDown(curl_socket_t socket) {
#ifdef _WIN32
    ::shutdown(socket, SD_BOTH);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
}

} // namespace

struct CurlLoop::Watch {
    QSocketNotifier read;
    QSocketNotifier write;
    Watch(curl_socket_t socket, CurlLoop& loop)
        : read(static_cast<qintptr>(socket), QSocketNotifier::Read),
          write(static_cast<qintptr>(socket), QSocketNotifier::Write) {
        QObject::connect(&read, &QSocketNotifier::activated, &read,
                         [&loop, socket] { loop.act(socket, CURL_CSELECT_IN); });
        QObject::connect(&write, &QSocketNotifier::activated, &write,
                         [&loop, socket] { loop.act(socket, CURL_CSELECT_OUT); });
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
    QObject::connect(&m_timer, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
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
    QEventLoop loop;
    m_loop = &loop;
    curl_multi_add_handle(m_multi, easy);
    // Starts the transfer at once rather than on the next turn of the event loop.
    act(CURL_SOCKET_TIMEOUT, 0);
    if (!m_result && m_running)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_loop = nullptr;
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
        loop->m_timer.stop();
    else
        loop->m_timer.start(static_cast<int>(timeoutMs));
    return 0;
}

curl_socket_t CurlLoop::onOpen(void* self, curlsocktype, curl_sockaddr* address) {
#ifdef _WIN32
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
#else
    // Close-on-exec: a browser process started meanwhile must not inherit the connection.
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
#endif
    if (socket != CURL_SOCKET_BAD)
        static_cast<CurlLoop*>(self)->m_connections.insert(socket);
    return socket;
}

int CurlLoop::onClose(void* self, curl_socket_t socket) {
    auto* loop = static_cast<CurlLoop*>(self);
    loop->m_connections.erase(socket);
    if (const auto it = loop->m_watches.find(socket); it != loop->m_watches.end()) {
        it->second->read.setEnabled(false);
        it->second->write.setEnabled(false);
    }
#ifdef _WIN32
    return ::closesocket(socket);
#else
    return ::close(socket);
#endif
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
    it->second->read.setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    it->second->write.setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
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

bool CurlLoop::shutStaleConnections() {
    bool found = false;
    for (const curl_socket_t socket : m_connections) {
        if (peerHasSpoken(socket)) {
            shutDown(socket); // curl's own check then finds it closed and drops it
            found = true;
        }
    }
    return found;
}
