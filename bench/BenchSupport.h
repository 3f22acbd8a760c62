#pragma once
// Small measuring helpers the benchmarks share: memory figures from /proc and a median.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstring>
#include <vector>

namespace bench {

// A "Key:   123 kB" line of a /proc status file, in kB; -1 when the file or key is missing.
inline long statusKb(const QString& path, const char* key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// This process's resident memory now, in kB.
inline long rssKb() {
    return statusKb(QStringLiteral("/proc/self/status"), "VmRSS:");
}

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
