/*
 * Wraps socket and poll() calls, reporting failure as -1, false or an enum value. startConnect()
 * returns a non-blocking socket whose connection may still be under way; awaitFirstBytes() then
 * tells how it ended. No state is kept here: the caller owns the handles it gets and closes them.
 */
#include "Sockets.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sockets {

qintptr open(int family, int type, int protocol) noexcept {
    // Setting the flag in the same call leaves no moment in which a process started by another
    // thread could inherit the socket.
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int close(qintptr socket) noexcept {
    return ::close(int(socket));
}

bool waitReady(std::vector<Readiness>& sockets, int ms) {
    std::vector<pollfd> polled;
    polled.reserve(sockets.size());
    for (const Readiness& one : sockets)
        polled.push_back({int(one.socket),
                          short((one.wantRead ? POLLIN : 0) | (one.wantWrite ? POLLOUT : 0)), 0});
    // After a time-out or an error the entries keep the flags they came with, so they mean nothing
    // when this returns false.
    if (::poll(polled.data(), nfds_t(polled.size()), ms) <= 0)
        return false;
    for (size_t i = 0; i < sockets.size(); ++i) {
        const short got = polled[i].revents;
        sockets[i].readable = (got & (POLLIN | POLLHUP | POLLERR)) != 0;
        sockets[i].writable = (got & POLLOUT) != 0;
        sockets[i].failed = (got & POLLERR) != 0;
    }
    return true;
}

bool peerHasSpoken(qintptr socket) noexcept {
    pollfd one{int(socket), POLLIN | POLLRDHUP, 0};
    // A failed poll() gives -1, which counts as spoken too.
    return ::poll(&one, 1, 0) != 0;
}

qintptr duplicate(qintptr socket) noexcept {
    return socket < 0 ? -1 : ::fcntl(int(socket), F_DUPFD_CLOEXEC, 0);
}

qintptr startConnect(const QString& host, quint16 port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                      &found) != 0)
        return -1;
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      found->ai_protocol);
    // EINPROGRESS is the usual answer of a non-blocking connect(): the connection is still being
    // made.
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

namespace {

// poll() on one socket until `deadline`, going on after a signal: the revents, 0 when the time
// ran out.
short pollUntil(qintptr socket, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd one{int(socket), events, 0};
        // The time left is worked out again on each turn, so signals do not lengthen the wait.
        const int ready = ::poll(&one, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return one.revents;
        if (ready == 0 || errno != EINTR)
            return ready == 0 ? 0 : short(POLLERR);
    }
}

} // namespace

FirstBytes awaitFirstBytes(qintptr socket, int ms) {
    // One deadline covers both waits: of 5000 ms, a connection made after 3000 leaves 2000 for the
    // first bytes.
    const QDeadlineTimer deadline(ms);
    const short connected = pollUntil(socket, POLLOUT, deadline);
    int error = 0;
    socklen_t length = sizeof error;
    if (connected == 0)
        return FirstBytes::Unanswered;
    // A connection that failed makes the socket writable as well; SO_ERROR tells the two apart.
    if ((connected & (POLLERR | POLLHUP)) != 0 ||
        ::getsockopt(int(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return FirstBytes::Failed;
    return pollUntil(socket, POLLIN | POLLRDHUP, deadline) != 0 ? FirstBytes::Came
                                                                : FirstBytes::Silent;
}

void cutShort(qintptr socket) noexcept {
    ::shutdown(int(socket), SHUT_RDWR);
}

} // namespace sockets
