#pragma once

#include <QString>

// Outside text (names and titles from the database, the gateway's replies, file names) made
// safe to show where it could pass for something else: every control character (escape
// codes, line breaks, tabs, C1 controls), the line and paragraph separators and every
// bidirectional control (embeddings and overrides U+202A–U+202E, isolates U+2066–U+2069,
// the marks U+200E, U+200F and U+061C) becomes a space. So a name cannot start a line of its
// own in a log, nor reorder the text around it.
namespace displaytext {

[[nodiscard]] bool isBidiControl(char16_t c);

// For one line: nothing of the above is kept.
[[nodiscard]] QString oneLine(QString text);
// The same, line feeds kept (text that is several lines by design).
[[nodiscard]] QString keepingLineBreaks(QString text);

} // namespace displaytext
