// Test support: one gateway simulator of the test's own, and its request log.

#include "SimProcess.h"

#include "ChildProcess.h"
#include "SimLog.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

// Runs the simulator as a child process and learns its address from the first line it prints.
// url() has a value only after start() has read that line. The request log lies in the object's
// own temporary folder, so requests() can read it during the run and after kill(), until the
// object goes.
SimProcess::SimProcess(QStringList extraArguments) : m_arguments(std::move(extraArguments)) {}

SimProcess::~SimProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SimProcess::start() {
    // Port 0 lets the system pick a free port, which is why the address has to be read back.
    QStringList arguments{u"--port"_s, u"0"_s, u"--request-log"_s,
                          m_dir.filePath(u"requests.jsonl"_s)};
    // The test token is left out when the caller passes a --token of its own.
    if (!m_arguments.contains(u"--token"_s))
        arguments << u"--token"_s << Token;
    arguments += m_arguments;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dieWithTest(m_process);
    m_process.start(QStringLiteral(KESTROVA_GATEWAY_SIM), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Output can arrive in pieces, so this waits until a whole line is there, up to 10 s for each
    // piece.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000)) {
            m_error = u"the simulator printed no address"_s;
            return false;
        }
    }
    m_url = QString::fromUtf8(m_process.readLine()).trimmed();
    return m_url.startsWith(u"http");
}

void SimProcess::kill() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

QList<QJsonObject> SimProcess::requests() const {
    return simlog::read(m_dir.filePath(u"requests.jsonl"_s));
}

QList<std::pair<QString, QString>> headersNamed(const QJsonObject& request, const QString& name) {
    QList<std::pair<QString, QString>> found;
    // Headers are logged as an array of pairs, so a repeated header gives several entries.
    for (const QJsonValue& header : request.value(u"headers"_s).toArray()) {
        const QJsonArray pair = header.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            found.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return found;
}
