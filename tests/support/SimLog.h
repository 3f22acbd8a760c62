// Test support: the gateway simulator's request log, read back.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The request log of a gateway simulator (one JSON object per request, see
// tools/gateway-sim/RequestLog.h) and what the suites ask of it.
namespace simlog {

// Where a send goes, after whatever path the gateway's address carries.
inline const QString SendPath = QStringLiteral("/api/whatsapp_envio");

// Every request of the log file at `path`, in the order they arrived (none when there is no
// file yet).
[[nodiscard]] QList<QJsonObject> read(const QString& path);

// The request's body read as a JSON object (empty when it is none).
[[nodiscard]] QJsonObject bodyOf(const QJsonObject& request);

[[nodiscard]] bool isSend(const QJsonObject& request);
// The requests to exactly `path`.
[[nodiscard]] QList<QJsonObject> requestsTo(const QList<QJsonObject>& requests,
                                            const QString& path);
// The send requests, and their bodies (de, para, texto, midia, tipoMidia, token), in order.
[[nodiscard]] QList<QJsonObject> sends(const QList<QJsonObject>& requests);
[[nodiscard]] QList<QJsonObject> sendBodies(const QList<QJsonObject>& requests);
// How many sends went to each number ("para").
[[nodiscard]] QHash<QString, int> sendsPerNumber(const QList<QJsonObject>& requests);

} // namespace simlog
