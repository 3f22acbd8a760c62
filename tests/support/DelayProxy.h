// Test support: the delay proxy in front of a loopback server, which can also freeze.
#pragma once

#include <QProcess>
#include <QString>

// The delay proxy (tools/delay-proxy) in front of a server on 127.0.0.1: every byte is held
// `delayMs` in each direction, and freeze() stops all traffic, as a server that went silent
// without closing its connections does. Stopped when it goes, and killed with the test
// however the test ends.
class DelayProxy {
public:
    DelayProxy(quint16 targetPort, int delayMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // In front of a MySQL/MariaDB server: the TLS flag is taken out of the server's greeting,
    // as an attacker between client and server would. Call before start().
    void stripTls() { m_stripTls = true; }

    // Starts it and waits until it listens; false (with the reason in errorString) when not.
    [[nodiscard]] bool start();
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString errorString() const { return m_error; }

    // No byte goes either way until thaw(); connections stay open, new ones are accepted.
    void freeze();
    // What was held goes on, in order.
    void thaw();

private:
    void signal(int number);

    quint16 m_targetPort;
    int m_delayMs;
    bool m_stripTls = false;
    quint16 m_port = 0;
    QString m_error;
    QProcess m_process;
};
