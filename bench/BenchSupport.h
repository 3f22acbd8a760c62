#pragma once
// Small helpers the benchmarks share: memory figures from /proc, a median, the private
// database server a benchmark runs on, and kestrova-cli started quietly.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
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

// A folder of the benchmark's own with a private MariaDB server in it, stopped when this goes
// (also when the benchmark gives up half-way). The dispatch journal goes into the folder too,
// not into the user's data folder.
class BenchServer {
public:
    BenchServer() {
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
        m_started = QProcess::execute(script(), {QStringLiteral("start"), serverDir()}) == 0;
    }
    ~BenchServer() {
        if (m_started)
            QProcess::execute(script(), {QStringLiteral("stop"), serverDir()});
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] const QTemporaryDir& dir() const { return m_dir; }
    [[nodiscard]] QString filePath(const QString& name) const { return m_dir.filePath(name); }
    [[nodiscard]] QString serverDir() const { return filePath(QStringLiteral("mariadb")); }

private:
    static QString script() {
        return QStringLiteral(KESTROVA_SOURCE_DIR "/scripts/mariadb-private.sh");
    }
    QTemporaryDir m_dir;
    bool m_started = false;
};

// Sets `tool` up to run kestrova-cli as a benchmark needs it: its own configuration folder, no
// session bus (no desktop notifications), its error output discarded and, unless asked to keep
// it, its standard output too.
inline void quietCli(QProcess& tool, const QString& configHome, bool keepOutput = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    tool.setProcessEnvironment(env);
    if (!keepOutput)
        tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
}

} // namespace bench
