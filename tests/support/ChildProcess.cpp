// Test support: child processes that die with the test, and a run's exit code and outputs.

#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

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

quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

bool waitUntilListening(QProcess& process, quint16 port, int timeoutMs, QString* why) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process.state() == QProcess::NotRunning) {
            if (why)
                *why = QStringLiteral("it ended: ") + QString::fromUtf8(process.readAll());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(1000))
            return true;
        QThread::msleep(20);
    }
    if (why)
        *why = QStringLiteral("it did not listen within %1 ms").arg(timeoutMs);
    return false;
}

void stopChild(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
