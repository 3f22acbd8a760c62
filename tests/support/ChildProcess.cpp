#include "ChildProcess.h"

#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

void dieWithTest(QProcess& process) {
#ifdef Q_OS_LINUX
    // Runs in the child between fork and exec. The signal follows the thread that forked, which
    // in a test is the main thread, so it comes when the test process ends. A test that died
    // before prctl took effect has left the child to another parent: it goes at once.
    const pid_t test = getpid();
    process.setChildProcessModifier([test] {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test)
            _exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}

Run finishRun(QProcess& process, int timeoutMs) {
    Run run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
