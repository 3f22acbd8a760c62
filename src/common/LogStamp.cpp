#include "LogStamp.h"

#include <QDateTime>

QString logStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString stampedLine(const QString& text) {
    return logStamp() + QStringLiteral(" - ") + text;
}
