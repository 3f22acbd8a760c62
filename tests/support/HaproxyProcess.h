// Test support: one HAProxy of the test's own on loopback.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// One HAProxy for one test, run as an ordinary process in the foreground (-db): its
// configuration lives in a folder of its own, it listens on 127.0.0.1 on a port found free at
// start and passes every request on to one server. Stopped when it goes, and killed with the
// test however the test ends.
class HaproxyProcess {
public:
    static inline const QString Program = QStringLiteral("/usr/sbin/haproxy");

    // Passes requests on to `upstream` (a base URL such as the gateway simulator's);
    // `backendDirectives` go into its backend section (retry-on, http-request ...).
    HaproxyProcess(QString upstream, QString backendDirectives);
    ~HaproxyProcess();
    HaproxyProcess(const HaproxyProcess&) = delete;
    HaproxyProcess& operator=(const HaproxyProcess&) = delete;

    // Starts it and waits until it accepts connections; false (with the reason and what it
    // printed in errorString) when it does not.
    [[nodiscard]] bool start();
    void stop();

    // "http://127.0.0.1:PORT".
    [[nodiscard]] QString url() const;
    [[nodiscard]] QString errorString() const { return m_error; }

private:
    [[nodiscard]] bool writeConfig();

    QString m_upstream;
    QString m_directives;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
