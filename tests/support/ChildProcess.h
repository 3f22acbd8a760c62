// Test support: child processes that die with the test, and a run's exit code and outputs.
#pragma once

#include <QString>
#include <QtGlobal>

class QProcess;

// What a finished child process gave: its exit code (-1 when it was still running at the time
// limit and was killed, -2 when it crashed) and its two outputs as UTF-8 text.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Waits up to `timeoutMs` for `process` to end and gathers what it gave; one still running
// then is killed.
Run finishRun(QProcess& process, int timeoutMs);

// Makes the processes `process` starts from now on die with the test: the kernel kills them
// (SIGKILL) when the test process ends, however it ends (a crash, qFatal, ctest's time-out),
// so none outlives the test holding ctest's output pipes open. Linux only; elsewhere nothing.
void dieWithTest(QProcess& process);

// A loopback port nobody listens on now (0 when none could be had). Another process may take it
// before the server started on it does: a caller tries another then.
[[nodiscard]] quint16 freeLoopbackPort();

// Waits up to `timeoutMs` until `process` accepts connections on the loopback `port`. False when
// it ended first or did not listen in time; `why` then says which (and what it printed).
[[nodiscard]] bool waitUntilListening(QProcess& process, quint16 port, int timeoutMs,
                                      QString* why = nullptr);

// Ends a child server: SIGTERM, then SIGKILL after 5 s. Nothing when it is not running.
void stopChild(QProcess& process);
