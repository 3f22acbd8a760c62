// Test support: one HAProxy of the test's own on loopback.

#include "HaproxyProcess.h"

#include "ChildProcess.h"

#include <QFile>
#include <QUrl>

using namespace Qt::StringLiterals;

HaproxyProcess::HaproxyProcess(QString upstream, QString backendDirectives)
    : m_upstream(std::move(upstream)), m_directives(std::move(backendDirectives)) {}

HaproxyProcess::~HaproxyProcess() {
    stop();
}

QString HaproxyProcess::url() const {
    return u"http://127.0.0.1:%1"_s.arg(m_port);
}

bool HaproxyProcess::writeConfig() {
    const QUrl upstream(m_upstream);
    const QString config = u"global\n"
                           u"    maxconn 64\n"
                           u"defaults\n"
                           u"    mode http\n"
                           u"    timeout connect 2s\n"
                           u"    timeout client 30s\n"
                           u"    timeout server 30s\n"
                           u"    retries 3\n"
                           u"frontend gateway\n"
                           u"    bind 127.0.0.1:%1\n"
                           u"    default_backend simulator\n"
                           u"backend simulator\n"
                           u"%2\n"
                           u"    server sim %3:%4\n"_s.arg(m_port)
                               .arg(m_directives, upstream.host())
                               .arg(upstream.port());
    QFile file(m_dir.filePath(u"haproxy.cfg"_s));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
        m_error = u"cannot write %1: %2"_s.arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool HaproxyProcess::start() {
    if (!m_dir.isValid()) {
        m_error = u"no temporary folder: "_s + m_dir.errorString();
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        if (m_port == 0 || !writeConfig()) {
            m_error = m_error.isEmpty() ? u"no free port"_s : m_error;
            return false;
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        dieWithTest(m_process);
        m_process.start(Program, {u"-db"_s, u"-f"_s, m_dir.filePath(u"haproxy.cfg"_s)});
        if (!m_process.waitForStarted(10000)) {
            m_error = u"%1: %2"_s.arg(Program, m_process.errorString());
            return false;
        }
        if (waitUntilListening(m_process, m_port, 10000))
            return true;
        const QString said = QString::fromUtf8(m_process.readAll());
        stop();
        m_error = u"haproxy did not start: "_s + said;
        // Only a port taken meanwhile is worth another try.
        if (!said.contains(u"Address already in use"_s) && !said.contains(u"cannot bind"_s))
            break;
    }
    return false;
}

void HaproxyProcess::stop() {
    stopChild(m_process);
}
