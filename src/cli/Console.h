#pragma once

#include <QString>

class QJsonDocument;

// The tool's standard streams: UTF-8 text, flushed at once so that a pipe or a log file sees
// each line as it happens.
//
// A write to standard output that fails (full disk, closed pipe) throws CliExit with exit 1
// and a message for standard error; a failing standard error is ignored, there being no
// place left to say so. SIGPIPE must be ignored for a closed pipe to show up here.
namespace console {

void out(const QString& text); // standard output, as it is
// Standard output; control characters other than the line break become spaces.
void outLine(const QString& line);
// Standard error, likewise.
void errLine(const QString& line);
// Standard error, as it is (for the progress line).
void err(const QString& text);

// `text` for one line of a terminal: every control character (line breaks, tabs, escape
// sequences' ESC, C1 controls) and every bidirectional control becomes a space (as in the
// window's log and grids: displaytext::oneLine).
[[nodiscard]] QString oneLine(QString text);

// `document` as indented JSON text in which no control character stands raw: besides the
// escapes JSON requires, DEL and the C1 controls are written as \\u escapes too.
[[nodiscard]] QString jsonText(const QJsonDocument& document);

[[nodiscard]] bool stdinIsTerminal();
[[nodiscard]] bool stdoutIsTerminal();
[[nodiscard]] bool stderrIsTerminal();
// True when standard error is a terminal that takes escape codes (TERM set and not "dumb").
[[nodiscard]] bool stderrTakesEscapes();

// The first line of standard input, without its line break. On a terminal the user is asked
// for it on standard error, with `prompt`, and the typing is not echoed.
[[nodiscard]] QString readSecretLine(const QString& prompt);

} // namespace console
