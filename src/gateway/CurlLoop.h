#pragma once

#include <QTimer>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

class QEventLoop;
class QSocketNotifier;

// Runs one libcurl transfer at a time on the calling thread's Qt event loop: curl's sockets
// are watched by socket notifiers and its time-outs by a timer, so waiting costs nothing but
// the wake-ups. The connections stay open between transfers for the next one to reuse; one
// that the server closed (or wrote to) while idle is shut before the next transfer, so curl
// opens a fresh connection rather than writing a request into a dead one.
class CurlLoop {
public:
    CurlLoop();
    ~CurlLoop();
    CurlLoop(const CurlLoop&) = delete;
    CurlLoop& operator=(const CurlLoop&) = delete;

    // The one transfer handle, reused so that its caches stay warm. Set its options (after
    // curl_easy_reset) before each run().
    [[nodiscard]] CURL* handle() const { return m_easy; }

    // Runs the handle's transfer to its end in a local event loop that excludes user input: windows
    // repaint, timers run, no click or key is handled. Returns the transfer's result, or nothing
    // when stop() ended it first (its connection is then closed, never reused).
    [[nodiscard]] std::optional<CURLcode> run();

    // Ends the running transfer. Call it from an event during run(), never from a curl callback.
    void stop();

private:
    struct Watch;

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketp);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    static curl_socket_t onOpen(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onClose(void* self, curl_socket_t socket);

    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    // True when an idle connection was found closed by its peer (and is now shut down here).
    bool shutStaleConnections();

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> m_watches;
    std::unordered_set<curl_socket_t> m_connections; // the sockets curl opened and still holds
    CURL* m_easy = nullptr;
    QEventLoop* m_loop = nullptr;
    bool m_running = false;
    std::optional<CURLcode> m_result;
};
