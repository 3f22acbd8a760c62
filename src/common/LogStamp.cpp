#include "LogStamp.h"

#include <ctime>

// The local time as "dd/MM/yyyy HH:mm:ss"; strftime does in a few hundred instructions what
// QDateTime's formatting does in thousands, once per contact of a dispatch.
QString logStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
    return QString::fromLatin1(text, qsizetype(n));
}

QString stampedLine(const QString& text) {
    return logStamp() + QStringLiteral(" - ") + text;
}
