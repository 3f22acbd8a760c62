#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// Connected sockets, by their system handle (a file descriptor here, a SOCKET on Windows).
namespace sockets {

// A new socket, as socket(2) makes it from `family`, `type` and `protocol`, that processes
// started later do not inherit. -1 when the system refuses one.
[[nodiscard]] qintptr open(int family, int type, int protocol) noexcept;

// Closes `socket`. Returns 0, or -1 when the system failed to.
int close(qintptr socket) noexcept;

// One socket to wait on: what to wait for, and what came.
struct Readiness {
    qintptr socket = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false; // can be read, or was closed or failed: a read returns at once
    bool writable = false;
    bool failed = false;
};

// Waits up to `ms` milliseconds until one of `sockets` is ready as wanted, and fills in what
// came for each. Returns false when none was ready in time (or the wait failed).
[[nodiscard]] bool waitReady(std::vector<Readiness>& sockets, int ms);

// True when the idle connection `socket` can be read from, or has failed: its peer closed it
// (end of stream, reset) or sent something unasked. Does not wait.
[[nodiscard]] bool peerHasSpoken(qintptr socket) noexcept;

// A second handle on `socket`, that processes started later do not inherit; -1 when the system
// refuses one. It names the same socket for as long as it is open, however the first handle
// is closed, and its number reused, meanwhile.
[[nodiscard]] qintptr duplicate(qintptr socket) noexcept;

// Starts a TCP connection to `host` (a name or an address; the first address a name has) at
// `port`, without waiting for it: the connecting socket, or -1 when the host has no address or
// the system refuses a socket. Resolving a name may wait on the name service.
[[nodiscard]] qintptr startConnect(const QString& host, quint16 port);

// How a peer that speaks first answered a connection from startConnect().
enum class FirstBytes {
    Came,       // bytes came, or the connection ended or failed after it was made
    Silent,     // connected, but nothing came in time
    Unanswered, // the connection was not made in time
    Failed,     // the connection failed (refused, no route, cut short)
};

// Waits up to `ms` milliseconds for the connection to be made and then for its peer's first
// bytes. Does not read them. A socket cut short meanwhile (cutShort) ends the wait at once.
[[nodiscard]] FirstBytes awaitFirstBytes(qintptr socket, int ms);

// Shuts both directions of `socket` down: a call waiting on it returns at once with an error,
// and none can use it after. The handle itself stays open for its owner to close. Safe in a
// signal handler.
void cutShort(qintptr socket) noexcept;

} // namespace sockets
