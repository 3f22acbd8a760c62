#pragma once

class QProcess;

// Makes the processes `process` starts from now on die with the test: the kernel kills them
// (SIGKILL) when the test process ends, however it ends (a crash, qFatal, ctest's time-out),
// so none outlives the test holding ctest's output pipes open. Linux only; elsewhere nothing.
void dieWithTest(QProcess& process);
