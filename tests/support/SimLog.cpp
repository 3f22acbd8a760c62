// Test support: the gateway simulator's request log, read back.
#include "SimLog.h"

#include <QFile>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace simlog {

// Turns the simulator's log, one JSON object per line, into lists that keep the order of arrival,
// and sorts requests out by their "path" field. read() is the one function that touches the file;
// the others work on the list it gave. sendsPerNumber() builds on sendBodies(), which picks with
// isSend() and parses with bodyOf().
QList<QJsonObject> read(const QString& path) {
    QList<QJsonObject> requests;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            requests.append(QJsonDocument::fromJson(line).object());
    }
    return requests;
}

QJsonObject bodyOf(const QJsonObject& request) {
    // The log holds the body as a string, so its JSON is parsed a second time here.
    return QJsonDocument::fromJson(request.value(u"body"_s).toString().toUtf8()).object();
}

bool isSend(const QJsonObject& request) {
    // Compared by its end: with a gateway address ending in /x, the path /x/api/whatsapp_envio is
    // still a send.
    return request.value(u"path"_s).toString().endsWith(SendPath);
}

QList<QJsonObject> requestsTo(const QList<QJsonObject>& requests, const QString& path) {
    QList<QJsonObject> found;
    for (const QJsonObject& request : requests)
        if (request.value(u"path"_s).toString() == path)
            found.append(request);
    return found;
}

QList<QJsonObject> sends(const QList<QJsonObject>& requests) {
    QList<QJsonObject> found;
    for (const QJsonObject& request : requests)
        if (isSend(request))
            found.append(request);
    return found;
}

QList<QJsonObject> sendBodies(const QList<QJsonObject>& requests) {
    QList<QJsonObject> bodies;
    for (const QJsonObject& request : requests)
        if (isSend(request))
            bodies.append(bodyOf(request));
    return bodies;
}

QHash<QString, int> sendsPerNumber(const QList<QJsonObject>& requests) {
    QHash<QString, int> count;
    // A number not seen before starts at 0; a body without "para" counts under the empty string.
    for (const QJsonObject& body : sendBodies(requests))
        ++count[body.value(u"para"_s).toString()];
    return count;
}

} // namespace simlog
