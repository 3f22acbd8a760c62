#pragma once

#include <QtGlobal>
#include <mutex>

// Cuts short what a database connection waits on, from outside the thread that runs it: the
// socket of a statement waiting on the server, or of a connect waiting for the server's
// greeting, is shut down, so the call fails at once as a lost connection. A cut is also noted,
// so that the statement tells it from a fault of the server or the network.
//
// Two ways in: interrupt() cuts one connection's wait, from any thread (a window pausing the
// run of a worker thread); fromSignal() cuts whichever statement of the process waits, from a
// signal handler (Ctrl+C in the terminal), and stops every statement after it.
class DbInterrupt {
public:
    DbInterrupt() = default;
    DbInterrupt(const DbInterrupt&) = delete;
    DbInterrupt& operator=(const DbInterrupt&) = delete;

    // Any thread: the wait under way, if any, ends at once, and the cut is noted, also when
    // nothing waits (the next wait then ends as soon as it begins, unless the note is taken
    // before).
    void interrupt() noexcept;
    // Whether a cut was asked since the note was last taken; takes it.
    [[nodiscard]] bool take() noexcept;
    // Whether a cut was asked since the note was last taken.
    [[nodiscard]] bool asked() const noexcept;

    // While it lives, `socket` is the wait a cut ends (and a cut noted before ends it at once).
    // With `duplicate`, it is held through a handle of its own: a socket whose owner (the
    // client library) may close it meanwhile, when its number may go to another thread's
    // socket, which a cut must never touch. Without `bySignal`, a signal does not cut it
    // (the statements of a helper connection, which a Ctrl+C must not take for the run's).
    class Waiting {
    public:
        Waiting(DbInterrupt& interrupt, qintptr socket, bool duplicate, bool bySignal = true);
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        DbInterrupt& m_interrupt;
        qintptr m_handle = -1;
        bool m_owned = false;
        bool m_bySignal = true;
    };

    // A signal handler (async-signal-safe): the statement of the process waiting now, if any,
    // ends at once, and from then on signalled() is true. Does nothing while no statement
    // waits, unless `evenBetweenStatements`.
    static void fromSignal(bool evenBetweenStatements) noexcept;
    // Whether a signal stopped the process's statements.
    [[nodiscard]] static bool signalled() noexcept;

private:
    mutable std::mutex m_lock;
    qintptr m_socket = -1; // what a cut shuts down now; guarded by m_lock
    bool m_asked = false;  // guarded by m_lock
};
