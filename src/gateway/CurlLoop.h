#pragma once

#include <QTimer>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

class QEventLoop;
class QSocketNotifier;

// Runs one libcurl transfer at a time on the calling thread's Qt event loop: curl's sockets
// are watched by socket notifiers and its time-outs by a timer, so waiting costs nothing but
// the wake-ups. The first few milliseconds of a transfer are waited for with poll() on curl's
// sockets alone: a gateway nearby has answered by then, at a fraction of the cost of turns of
// the event loop, and no window misses a frame for it. The connections stay open between transfers
// for the next one to reuse; one that the server closed (or wrote to) while idle is shut before the
// next transfer, so curl opens a fresh connection rather than writing a request into a dead one.
class CurlLoop {
public:
    CurlLoop();
    ~CurlLoop();
    CurlLoop(const CurlLoop&) = delete;
    CurlLoop& operator=(const CurlLoop&) = delete;

    // The one transfer handle, reused so that its caches stay warm. Set its options (after
    // curl_easy_reset) before each run().
    [[nodiscard]] CURL* handle() const { return m_easy; }

    using Clock = std::chrono::steady_clock;

    // Runs the handle's transfer to its end in a local event loop that excludes user input: windows
    // repaint, timers run, no click or key is handled. Returns the transfer's result, or nothing
    // when stop() ended it first or the deadline passed (its connection is then closed, never
    // reused).
    [[nodiscard]] std::optional<CURLcode> run();

    // Ends the running transfer. Call it from an event during run(), never from a curl callback.
    void stop();

    // When the running transfer is given up. May be moved while it runs (from a callback too).
    void setDeadline(Clock::time_point at);
    // Whether the last run ended because its deadline passed.
    [[nodiscard]] bool timedOut() const { return m_timedOut; }

private:
    struct Watch;

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketp);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    static curl_socket_t onOpen(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onClose(void* self, curl_socket_t socket);

    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    // Switches the notifiers on while the event loop runs, off otherwise.
    void applyWatches();
    // Waits up to BriefWait for the transfer on curl's sockets only (no events are handled).
    void waitBriefly();
    // Curl's time-out or the deadline, whichever comes first, as the timer of the event loop.
    void armTimer();
    // Acts on curl's time-out and on the deadline when they are due.
    void onTimeout();
    static constexpr std::chrono::milliseconds BriefWait{5};
    // True when an idle connection was found closed by its peer (and is now shut down here).
    bool shutStaleConnections();

    CURLM* m_multi = nullptr;
    // Set only while the event loop runs: on the quick path no Qt timer is touched (each start
    // or stop wakes the event dispatcher).
    QTimer m_timer;
    std::optional<Clock::time_point> m_curlTimeout; // when curl wants to be called
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_timedOut = false;
    std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> m_watches;
    std::unordered_set<curl_socket_t> m_connections; // the sockets curl opened and still holds
    CURL* m_easy = nullptr;
    QEventLoop* m_loop = nullptr;
    bool m_running = false;
    std::optional<CURLcode> m_result;
};
