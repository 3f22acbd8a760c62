/*
 * Reads standard input through its descriptor, past any stream buffer. readInputLine() holds an
 * EchoOff while it reads, whose destructor puts the terminal back.
 */
#include "Terminal.h"

#include <optional>
#include <termios.h>
#include <unistd.h>

namespace terminal {

namespace {

// Turns the terminal's echo off for its lifetime.
class EchoOff {
public:
    // Fails when input is not a terminal: nothing is changed then, nor restored.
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
    // Must stay before m_active, whose initialiser fills it; the other order would clear the saved
    // settings.
    termios m_saved{};
    bool m_active;
};

int descriptor(Stream stream) {
    switch (stream) {
    case Stream::Input:
        return STDIN_FILENO;
    case Stream::Output:
        return STDOUT_FILENO;
    case Stream::Error:
        break;
    }
    return STDERR_FILENO;
}

} // namespace

bool isTerminal(Stream stream) {
    return isatty(descriptor(stream)) == 1;
}

std::string readInputLine(bool hideTyping) {
    std::optional<EchoOff> echoOff;
    if (hideTyping)
        echoOff.emplace();
    std::string line;
    char c = 0;
    // End of input or a read error also ends the line, keeping what came so far.
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    return line;
}

} // namespace terminal
