// Test support: kestrova-cli, or another command-line program, run as a child process.

#include "CliRunner.h"

#include <csignal>

using namespace Qt::StringLiterals;

CliProcess::CliProcess(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment, const QByteArray& input) {
    // Must come before start(): the modifier it sets acts only on processes started afterwards.
    dieWithTest(m_process);
    m_process.setProcessEnvironment(environment);
    m_process.start(program, arguments);
    // Written once the process runs; a program that never reads it does not hold the test up.
    if (!input.isEmpty())
        m_process.write(input);
    // Input already queued is still sent first; the child then sees end of file, so one that reads
    // to the end can finish.
    m_process.closeWriteChannel();
}

CliProcess::~CliProcess() {
    if (running())
        killNow();
}

bool CliProcess::started(int timeoutMs) {
    return m_process.waitForStarted(timeoutMs);
}

void CliProcess::signal(int number) const {
    ::kill(pid_t(m_process.processId()), number);
}

void CliProcess::killNow() {
    m_process.kill();
    m_process.waitForFinished(10000);
}

QString CliProcess::out() {
    gather();
    return QString::fromUtf8(m_out);
}

QString CliProcess::err() {
    gather();
    return QString::fromUtf8(m_err);
}

// Counts the newlines in all output since the start, not since the last call: "a\nb" is one line.
bool CliProcess::waitForLines(int lines, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        gather();
        if (m_out.count('\n') >= lines)
            return true;
        if (!running() || deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(20);
    }
}

Run CliProcess::finish(int timeoutMs) {
    Run run;
    const bool ended = m_process.waitForFinished(timeoutMs);
    // Checked before the exit status, since a program that never ran would otherwise pass for a
    // normal exit with code 0.
    if (m_process.error() == QProcess::FailedToStart) {
        run.err = u"could not start %1: %2"_s.arg(m_process.program(), m_process.errorString());
        return run;
    }
    // waitForFinished() is also false for a child that had already ended; running() tells that
    // from a timeout, which leaves the code at -1.
    if (ended || !running())
        run.code = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    else
        killNow();
    gather();
    run.out = QString::fromUtf8(m_out);
    run.err = QString::fromUtf8(m_err);
    return run;
}

// Reading empties QProcess's buffers, so the bytes accumulate here and each caller gets the whole
// output. They stay undecoded because a read may end inside a UTF-8 character.
void CliProcess::gather() {
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
}

Run runCli(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment, const QByteArray& input, int timeoutMs) {
    return CliProcess(program, arguments, environment, input).finish(timeoutMs);
}
