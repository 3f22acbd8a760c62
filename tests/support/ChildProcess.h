#pragma once

#include <QString>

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
