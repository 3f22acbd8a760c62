// Test support: the delay proxy in front of a loopback server, which can also freeze.

#include "DelayProxy.h"

#include "ChildProcess.h"

#include <csignal>
#include <signal.h>

using namespace Qt::StringLiterals;

DelayProxy::DelayProxy(quint16 targetPort, int delayMs)
    : m_targetPort(targetPort), m_delayMs(delayMs) {}

DelayProxy::~DelayProxy() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool DelayProxy::start() {
    dieWithTest(m_process);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral(KESTROVA_DELAY_PROXY), u"--target"_s,
                          u"127.0.0.1:%1"_s.arg(m_targetPort), u"--delay-ms"_s,
                          QString::number(m_delayMs)};
    if (m_stripTls)
        arguments << u"--strip-tls"_s;
    m_process.start(u"python3"_s, arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = u"o proxy de atraso não iniciou: "_s + m_process.errorString();
        return false;
    }
    // It prints its port once it listens.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(15000)) {
            m_error = u"o proxy de atraso não disse sua porta: "_s +
                      QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
    }
    bool ok = false;
    m_port = quint16(m_process.readLine().trimmed().toUInt(&ok));
    if (!ok || m_port == 0) {
        m_error = u"o proxy de atraso disse uma porta inválida"_s;
        return false;
    }
    return true;
}

void DelayProxy::freeze() {
    signal(SIGUSR1);
}

void DelayProxy::thaw() {
    signal(SIGUSR2);
}

void DelayProxy::signal(int number) {
    if (const qint64 pid = m_process.processId(); pid > 0)
        ::kill(pid_t(pid), number);
}
