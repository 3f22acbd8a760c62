#pragma once

#include <string>

// The process's standard streams as a terminal sees them.
namespace terminal {

enum class Stream { Input, Output, Error };

// Whether `stream` is a terminal (not a file or a pipe).
[[nodiscard]] bool isTerminal(Stream stream);

// The first line of standard input, without its line break, read byte by byte so that nothing
// after it is taken. With `hideTyping`, a terminal does not echo what is typed meanwhile.
[[nodiscard]] std::string readInputLine(bool hideTyping);

} // namespace terminal
