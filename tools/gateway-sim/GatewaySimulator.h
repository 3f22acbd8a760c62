#pragma once

#include "RequestLog.h"
#include "SimOptions.h"

#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QSet>

class QTcpSocket;
class QTimer;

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
        QByteArray location;   // for redirects
        QByteArray retryAfter; // for a 429
    };

    // What is done with a request.
    enum class Answer { Reply, Drop, Garbage };

    // One TCP connection: its number in the log, the requests it is waiting on, and the timer
    // that closes it when idle.
    struct Connection {
        int number = 0;
        int waiting = 0;
        QTimer* idle = nullptr;
    };

    void route();
    // Logs the request and picks its connection number.
    void received(const QHttpServerRequest& request, QTcpSocket* socket, Answer answer);
    // Answers after `delayMs`, unless the client has gone meanwhile.
    void respond(QHttpServerResponder&& responder, Reply reply, int delayMs);
    void respond(QHttpServerResponder&& responder, Reply reply) {
        respond(std::move(responder), std::move(reply), m_options.delayMs);
    }
    // Answers HTTP 200 with a JSON body of `size` bytes: `head`, padding, `tail`. It is written
    // as the connection drains, so no more than a few pieces of it are ever held here.
    void respondLarge(QHttpServerResponder&& responder, const QByteArray& head,
                      const QByteArray& tail, qint64 size);
    // A send that gets no HTTP answer: the connection is closed, after `garbage` if any.
    void hangUp(QTcpSocket* socket, const QByteArray& garbage);
    // The answer to a request on `socket` is written: an idle connection's timer starts.
    void answered(QTcpSocket* socket);

    [[nodiscard]] Reply check(const QHttpServerRequest& request) const;
    [[nodiscard]] Reply send(const QHttpServerRequest& request);
    [[nodiscard]] Reply connectPage(const QHttpServerRequest& request, bool connect);
    [[nodiscard]] Reply moved(const QHttpServerRequest& request) const;

    [[nodiscard]] static Reply json(const QByteArray& body, int httpStatus = 200);
    [[nodiscard]] static Reply canned(const CannedReply& canned);

    SimOptions m_options;
    RequestLog m_log;
    QHttpServer m_server;
    QSet<QString> m_connected;
    QHash<const QTcpSocket*, Connection> m_connections;
    int m_connectionCount = 0;
    int m_sends = 0;                       // sends answered so far
    QHash<QString, int> m_retriesAnswered; // number → 429s given so far
};
