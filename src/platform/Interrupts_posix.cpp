/*
 * Turns SIGINT and SIGTERM into bytes in a pipe and limits the time to stop with an alarm. A
 * signal handler gets no context, so the pipe, hooks and grace time are shared state that start()
 * fills before it installs onSignal. An event loop watches readHandle() and empties the pipe with
 * take(); the destructor restores the old handlers before it closes the pipe.
 */
#include "Interrupts.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace interrupts {

namespace {

std::array<int, 2> pipeFds{-1, -1};
constexpr std::array<int, 3> Watched{SIGINT, SIGTERM, SIGALRM};
std::array<struct sigaction, 3> previous{};
std::atomic<bool> signalled{false};
std::atomic<Hook> interruptHook{nullptr};
std::atomic<Hook> graceOverHook{nullptr};
std::atomic<unsigned> grace{0};
// A lock inside a signal handler could deadlock with the code it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<Hook>::is_always_lock_free);

extern "C" void onSignal(int signalNumber) {
    // The interrupted code may be about to read errno, which write() or a hook can change.
    const int saved = errno;
    if (signalNumber == SIGALRM) {
        if (const Hook hook = graceOverHook.load())
            hook();
        errno = saved;
        return;
    }
    signalled.store(true);
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe drops the byte: enough of them are already waiting.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    if (const Hook hook = interruptHook.load())
        hook();
    // Each further interrupt restarts the countdown; a grace of 0 sets no alarm.
    alarm(grace.load());
    errno = saved;
}

} // namespace

QString Catcher::start(Hook onInterrupt, Hook onGraceOver, unsigned graceSeconds) {
    signalled.store(false);
    if (::pipe2(pipeFds.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    interruptHook.store(onInterrupt);
    graceOverHook.store(onGraceOver);
    grace.store(graceSeconds);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls (a database read, say) go on instead of failing.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Watched.size(); ++i)
        sigaction(Watched[i], &action, &previous[i]);
    m_started = true;
    return {};
}

Catcher::~Catcher() {
    if (!m_started)
        return;
    // Cancelled before the old handlers return, since SIGALRM's default action ends the process.
    alarm(0);
    for (size_t i = 0; i < Watched.size(); ++i)
        sigaction(Watched[i], &previous[i], nullptr);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds = {-1, -1};
    interruptHook.store(nullptr);
    graceOverHook.store(nullptr);
}

qintptr Catcher::readHandle() const {
    return m_started ? pipeFds[0] : -1;
}

QList<int> Catcher::take() {
    QList<int> numbers;
    unsigned char byte = 0;
    // The read end is non-blocking, so read() returns -1 on an empty pipe and ends the loop.
    while (m_started && ::read(pipeFds[0], &byte, 1) == 1)
        numbers.append(int(byte));
    return numbers;
}

bool Catcher::interrupted() const {
    return signalled.load();
}

bool Catcher::anyStarted() {
    return pipeFds[0] >= 0;
}

void ignoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace interrupts
