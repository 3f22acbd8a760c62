#include "Console.h"

#include <cstdio>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace console {

namespace {

void write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Turns the terminal's echo off for its lifetime.
class EchoOff {
public:
    EchoOff() : m_active(tcgetattr(STDIN_FILENO, &m_saved) == 0) {
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active;
};

} // namespace

void out(const QString& text) {
    write(stdout, text);
}

void outLine(const QString& line) {
    write(stdout, line + QLatin1Char('\n'));
}

void errLine(const QString& line) {
    write(stderr, line + QLatin1Char('\n'));
}

void err(const QString& text) {
    write(stderr, text);
}

bool stdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

QString readSecretLine(const QString& prompt) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    std::string line;
    {
        std::optional<EchoOff> echoOff;
        if (terminal) {
            err(prompt);
            echoOff.emplace();
        }
        // Byte by byte: nothing after the first line is taken from standard input.
        char c = 0;
        while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
            line.push_back(c);
    }
    if (terminal)
        err(QStringLiteral("\n"));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace console
