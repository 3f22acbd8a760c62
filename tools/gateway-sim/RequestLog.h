#pragma once

#include <QFile>
#include <QString>

class QHttpServerRequest;

// Appends every request received to a file, one JSON object per line: method, path, query,
// headers (a list of [name, value] pairs in the order and spelling received), idempotencyKey
// (the Idempotency-Key header, empty without one), body (the
// bytes received, read as UTF-8), connection (which TCP connection, counted from 1) and
// answer (what the simulator did with it: "reply", "drop" or "garbage").
// Each line is flushed at once, so a test can read the file while the simulator runs.
class RequestLog {
public:
    // An empty path logs nothing.
    explicit RequestLog(const QString& path);

    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    [[nodiscard]] QString errorString() const { return m_file.errorString(); }

    void append(const QHttpServerRequest& request, int connection, const QString& answer);

private:
    QFile m_file;
};
