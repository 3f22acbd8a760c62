// Test support: one nginx of the test's own on loopback.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>

// One nginx for one test, run as an ordinary process in the foreground: its configuration,
// logs, pid file and temporary files live in a folder of its own (nothing under /var or /etc
// is touched), and it listens on 127.0.0.1 on a port found free at start. Stopped when it goes,
// and killed with the test however the test ends.
class NginxProcess {
public:
    static inline const QString Program = QStringLiteral("/usr/sbin/nginx");

    // `serverDirectives` fill its one server block after the listen line: proxyTo() for a
    // proxy in front of a gateway, or any other directives (return, location, ...).
    explicit NginxProcess(QString serverDirectives);
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    // Listens with TLS on this certificate and key (PEM files); call before start().
    void setTls(const QString& certificateFile, const QString& keyFile);

    // Starts it and waits until it accepts connections; false (with the reason, and its error
    // log, in errorString) when it does not.
    [[nodiscard]] bool start();
    // Stops it (a fast shutdown); start() may follow on the same port.
    void stop();

    [[nodiscard]] quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT", or https with TLS.
    [[nodiscard]] QString url() const;
    [[nodiscard]] QString errorString() const { return m_error; }
    // What it has written to its error log so far.
    [[nodiscard]] QString errorLog() const;

    // Directives that pass every request on to `upstream` (a base URL such as the gateway
    // simulator's), waiting at most `readTimeout` for its reply (nginx answers 504 then).
    [[nodiscard]] static QString
    proxyTo(const QString& upstream,
            std::chrono::milliseconds readTimeout = std::chrono::seconds(60));

private:
    [[nodiscard]] bool writeConfig();

    QString m_directives;
    QString m_certificate;
    QString m_key;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
