#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Requests from outside to stop (Ctrl+C, a service manager's stop), turned into something an
// event loop reads.
namespace interrupts {

// Work done inside the signal handler: only what is safe there (atomics, cutting a socket).
using Hook = void (*)() noexcept;

// While started, an interrupt (SIGINT, SIGTERM) no longer ends the process: its number goes
// into a pipe whose read end an event loop watches, `onInterrupt` runs at once inside the
// handler, and `graceSeconds` later `onGraceOver` runs (SIGALRM) unless the catcher has gone
// by then. The previous handlers come back when it goes. One at a time in a process.
class Catcher {
public:
    Catcher() = default;
    ~Catcher();
    Catcher(const Catcher&) = delete;
    Catcher& operator=(const Catcher&) = delete;

    // Starts catching. Returns an empty text, or why it could not (the system's words).
    [[nodiscard]] QString start(Hook onInterrupt, Hook onGraceOver, unsigned graceSeconds);
    // The pipe's read end, to watch for reading; -1 before start().
    [[nodiscard]] qintptr readHandle() const;
    // The numbers of the interrupts waiting in the pipe, taken out of it.
    [[nodiscard]] QList<int> take();
    // True once an interrupt has arrived since start(), also before the pipe is read.
    [[nodiscard]] bool interrupted() const;
    // Whether a catcher is started in this process.
    [[nodiscard]] static bool anyStarted();

private:
    bool m_started = false;
};

// A write to a closed pipe or socket fails with an error from now on, instead of ending the
// process (SIGPIPE).
void ignoreBrokenPipe();

} // namespace interrupts
