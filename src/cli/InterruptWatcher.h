#pragma once

#include "platform/Interrupts.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Turns SIGINT and SIGTERM into a Qt signal for as long as it lives: the handler only writes
// the signal's number into a pipe, and the event loop reads it there. While it lives the
// signals no longer end the process; the previous handlers come back when it goes. One at a
// time.
//
// A signal also cuts short a database statement waiting at that moment, and a few seconds
// later (SIGALRM) any statement still waiting or yet to come, so that a frozen database
// server cannot hold the pause for its time limits.
class InterruptWatcher final : public QObject {
    Q_OBJECT
public:
    InterruptWatcher();
    ~InterruptWatcher() override;
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // True once a signal has arrived, also before the event loop has seen it (a statement
    // it cut short fails while the loop waits).
    [[nodiscard]] bool interrupted() const;

signals:
    // Each SIGINT or SIGTERM, as the event loop sees it.
    void interruptedNow(int signalNumber);

private:
    void readPipe();

    interrupts::Catcher m_catcher;
    std::unique_ptr<QSocketNotifier> m_notifier; // on the catcher's pipe: goes before it
};
