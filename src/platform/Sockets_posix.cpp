#include "Sockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sockets {

qintptr open(int family, int type, int protocol) noexcept {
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
    return ::poll(&one, 1, 0) != 0;
}

void cutShort(qintptr socket) noexcept {
    ::shutdown(int(socket), SHUT_RDWR);
}

} // namespace sockets
