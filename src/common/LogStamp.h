#pragma once

#include <QString>

// The local date and time now in a strftime `format`; cheaper than QDateTime's formatting,
// which counts when it is done for every contact of a dispatch.
[[nodiscard]] QString localTimeText(const char* format);

// The local date and time as the log shows it: "DD/MM/YYYY HH:NN:SS".
[[nodiscard]] QString logStamp();

// A log line with its time stamp: "DD/MM/YYYY HH:NN:SS - " followed by `text`.
[[nodiscard]] QString stampedLine(const QString& text);
