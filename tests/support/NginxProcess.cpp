// Test support: one nginx of the test's own on loopback.

#include "NginxProcess.h"

#include "ChildProcess.h"

#include <QFile>

using namespace Qt::StringLiterals;

NginxProcess::NginxProcess(QString serverDirectives) : m_directives(std::move(serverDirectives)) {}

NginxProcess::~NginxProcess() {
    // The process has to end before the members go, because m_dir then removes the folder nginx
    // writes to.
    stop();
}

void NginxProcess::setTls(const QString& certificateFile, const QString& keyFile) {
    m_certificate = certificateFile;
    m_key = keyFile;
}

QString NginxProcess::url() const {
    return u"%1://127.0.0.1:%2"_s.arg(m_certificate.isEmpty() ? u"http"_s : u"https"_s).arg(m_port);
}

QString NginxProcess::proxyTo(const QString& upstream, std::chrono::milliseconds readTimeout) {
    return u"location / {\n"
           u"    proxy_pass %1;\n"
           u"    proxy_read_timeout %2ms;\n"
           u"}\n"_s.arg(upstream)
               .arg(readTimeout.count());
}

QString NginxProcess::errorLog() const {
    QFile file(m_dir.filePath(u"error.log"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool NginxProcess::writeConfig() {
    const auto path = [this](const QString& name) { return m_dir.filePath(name); };
    // Without a certificate this stays empty and the listen line gets no ssl. It is added after
    // the substitution, as are the directives, so a percent sign in them is left alone. Qt reads
    // %10 as ten, not as %1 and a zero.
    QString tls;
    if (!m_certificate.isEmpty())
        tls = u"    ssl_certificate %1;\n    ssl_certificate_key %2;\n"_s.arg(m_certificate, m_key);
    // One process, no workers: nothing changes user, and a signal to it ends it all.
    const QString config = u"daemon off;\n"
                           u"master_process off;\n"
                           u"worker_processes 1;\n"
                           u"pid %1;\n"
                           u"error_log %2 info;\n"
                           u"events { worker_connections 64; }\n"
                           u"http {\n"
                           u"    access_log %3;\n"
                           u"    client_body_temp_path %4;\n"
                           u"    proxy_temp_path %5;\n"
                           u"    fastcgi_temp_path %6;\n"
                           u"    uwsgi_temp_path %7;\n"
                           u"    scgi_temp_path %8;\n"
                           u"    server {\n"
                           u"    listen 127.0.0.1:%9%10;\n"_s
                               .arg(path(u"nginx.pid"_s), path(u"error.log"_s),
                                    path(u"access.log"_s), path(u"client_body"_s), path(u"proxy"_s),
                                    path(u"fastcgi"_s), path(u"uwsgi"_s), path(u"scgi"_s))
                               .arg(m_port)
                               .arg(m_certificate.isEmpty() ? QString() : u" ssl"_s) +
                           tls + m_directives + u"\n    }\n}\n"_s;
    QFile file(path(u"nginx.conf"_s));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
        m_error = u"cannot write %1: %2"_s.arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool NginxProcess::start() {
    if (!m_dir.isValid()) {
        m_error = u"no temporary folder: "_s + m_dir.errorString();
        return false;
    }
    const bool samePort = m_port != 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!samePort || attempt > 0)
            m_port = freeLoopbackPort();
        if (m_port == 0 || !writeConfig()) {
            m_error = m_error.isEmpty() ? u"no free port"_s : m_error;
            return false;
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        dieWithTest(m_process);
        // -e: its own error log from the first line on, before the configuration is read.
        m_process.start(Program,
                        {u"-p"_s, m_dir.path() + u'/', u"-c"_s, m_dir.filePath(u"nginx.conf"_s),
                         u"-e"_s, m_dir.filePath(u"error.log"_s)});
        if (!m_process.waitForStarted(10000)) {
            m_error = u"%1: %2"_s.arg(Program, m_process.errorString());
            return false;
        }
        if (waitUntilListening(m_process, m_port, 10000, &m_error))
            return true;
        stop();
        // Only a port taken meanwhile is worth another try.
        if (!errorLog().contains(u"Address already in use"_s))
            break;
    }
    m_error = u"nginx did not start: "_s + m_error + u'\n' + errorLog();
    return false;
}

void NginxProcess::stop() {
    stopChild(m_process);
}
