/*
 * Reads the clock once and formats it with strftime; the stamp and the stamped line are built on
 * that one function.
 */
#include "LogStamp.h"

#include "platform/LocalTime.h"

#include <ctime>

QString localTimeText(const char* format) {
    const std::tm local = localclock::calendarAt(std::time(nullptr));
    char text[64];
    // A result that does not fit in 64 bytes with its terminator makes strftime return 0, which
    // gives an empty text.
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return QString::fromLatin1(text, qsizetype(n));
}

QString logStamp() {
    return localTimeText("%d/%m/%Y %H:%M:%S");
}

QString stampedLine(const QString& text) {
    return logStamp() + QStringLiteral(" - ") + text;
}
