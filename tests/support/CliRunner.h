// Test support: kestrova-cli, or another command-line program, run as a child process.
#pragma once

#include "ChildProcess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// kestrova-cli (or another command-line program) as a child process of the test: started at
// once with its arguments, environment and standard input (closed after `input`), its two
// outputs gathered as they come, killed when it is still running as the object goes.
class CliProcess {
public:
    CliProcess(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QByteArray& input = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    [[nodiscard]] bool started(int timeoutMs = 10000);
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    void signal(int number) const;
    // SIGKILL, and the end waited for.
    void killNow();
    [[nodiscard]] bool running() const { return m_process.state() != QProcess::NotRunning; }

    // Standard output and standard error so far.
    [[nodiscard]] QString out();
    [[nodiscard]] QString err();

    // Waits until standard output holds `lines` lines; false when the process ended first or
    // the time ran out.
    [[nodiscard]] bool waitForLines(int lines, int timeoutMs = 30000);
    // Waits until `done` holds or the process ends; false when the time ran out.
    template <typename Predicate>
    [[nodiscard]] bool waitUntil(Predicate done, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done() && running()) {
            if (deadline.hasExpired())
                return false;
            m_process.waitForFinished(10);
        }
        return true;
    }
    [[nodiscard]] bool endsWithin(int timeoutMs) { return m_process.waitForFinished(timeoutMs); }

    // Its exit code (-2: it crashed) and everything it printed; killed, with code -1, when it
    // is still running after `timeoutMs`. Code -1 too when it could not start (`err` says why).
    Run finish(int timeoutMs = 90000);

private:
    void gather();

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// Runs `program` to its end, at most `timeoutMs` (then killed: code -1).
Run runCli(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           const QByteArray& input = {}, int timeoutMs = 60000);
