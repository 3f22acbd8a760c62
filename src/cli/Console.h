#pragma once

#include <QString>

// The tool's standard streams: UTF-8 text, flushed at once so that a pipe or a log file sees
// each line as it happens.
namespace console {

void out(const QString& text); // standard output, as it is
void outLine(const QString& line);
void errLine(const QString& line);
// Standard error, as it is (for the progress line).
void err(const QString& text);

[[nodiscard]] bool stdoutIsTerminal();
[[nodiscard]] bool stderrIsTerminal();

// The first line of standard input, without its line break. On a terminal the user is asked
// for it on standard error, with `prompt`, and the typing is not echoed.
[[nodiscard]] QString readSecretLine(const QString& prompt);

} // namespace console
