#pragma once

#include "RequestLog.h"
#include "SimOptions.h"

#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QSet>

class QTcpSocket;

// The simulated gateway: the check, the send and the connect page, answered from the rules
// of its options and the CNPJs connected so far.
class GatewaySimulator : public QObject {
    Q_OBJECT

public:
    explicit GatewaySimulator(SimOptions options, QObject* parent = nullptr);

    // Starts listening on 127.0.0.1. Returns the base URL ("http://127.0.0.1:PORT"), or an
    // empty text after writing the reason to `error`.
    [[nodiscard]] QString listen(QString& error);

private:
    struct Reply {
        int httpStatus = 200;
        QByteArray mimeType;
        QByteArray body;
        QByteArray location; // for redirects
    };

    void route();
    // Logs the request and picks its connection number.
    void received(const QHttpServerRequest& request, QTcpSocket* socket);
    // Answers after the configured delay, unless the client has gone meanwhile.
    void respond(QHttpServerResponder&& responder, Reply reply);

    [[nodiscard]] Reply check(const QHttpServerRequest& request) const;
    [[nodiscard]] Reply send(const QHttpServerRequest& request) const;
    [[nodiscard]] Reply connectPage(const QHttpServerRequest& request, bool connect);
    [[nodiscard]] Reply moved(const QHttpServerRequest& request) const;

    [[nodiscard]] static Reply json(const QByteArray& body, int httpStatus = 200);
    [[nodiscard]] static Reply canned(const CannedReply& canned);

    SimOptions m_options;
    RequestLog m_log;
    QHttpServer m_server;
    QSet<QString> m_connected;
    QHash<const QTcpSocket*, int> m_connections;
    int m_connectionCount = 0;
};
