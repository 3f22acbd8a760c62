#include "RequestLog.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

using namespace Qt::StringLiterals;

RequestLog::RequestLog(const QString& path) : m_file(path) {
    if (!path.isEmpty())
        (void)m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void RequestLog::append(const QHttpServerRequest& request, int connection, const QString& answer) {
    if (!m_file.isOpen())
        return;
    QJsonArray headers;
    for (const auto& [name, value] : request.headers())
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    const QMetaEnum methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
    const QJsonObject line{
        {u"method"_s, QString::fromLatin1(methods.valueToKey(int(request.method()))).toUpper()},
        {u"path"_s, request.url().path()},
        {u"query"_s, request.url().query(QUrl::FullyEncoded)},
        {u"headers"_s, headers},
        // What tells a repeated send from a new one (a proxy's retry): empty when not sent.
        {u"idempotencyKey"_s, QString::fromLatin1(request.value("Idempotency-Key"))},
        {u"body"_s, QString::fromUtf8(request.body())},
        {u"connection"_s, connection},
        {u"answer"_s, answer},
    };
    m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_file.flush();
}
