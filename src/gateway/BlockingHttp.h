#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <utility>

class QNetworkAccessManager;

// Time limits of one request: for establishing the connection (TCP and TLS) and, separately,
// for receiving the whole reply once the request has gone out. Each is a deadline, not an
// idle timer. The program uses 30 s for both; tests shorten them.
struct HttpLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
    std::chrono::milliseconds reply{std::chrono::seconds(30)};
};

struct HttpRequest {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // sent as named, in this order
    QByteArray body;
};

// Sends one HTTP/1.1 request at a time and waits for it on the calling thread, in a local
// event loop that excludes user input: windows repaint, but no click or key is handled until
// the reply is in. Connections are kept and reused between requests; redirects are followed
// (never from https to http); TLS certificates are verified.
class BlockingHttp {
public:
    static inline const QString FailurePrefix = QStringLiteral("REST request failed: ");

    explicit BlockingHttp(HttpLimits limits = {});
    ~BlockingHttp();
    BlockingHttp(const BlockingHttp&) = delete;
    BlockingHttp& operator=(const BlockingHttp&) = delete;

    // The reply body, whatever the HTTP status. A transport failure (refused, name not
    // found, TLS failure, time limit) throws AppError "REST request failed: " followed by
    // the transport's message, without the address's query and without `secret`. Throws
    // AppError when another request is still running.
    [[nodiscard]] QByteArray send(const HttpRequest& request, const QString& secret);

private:
    struct Reply {
        int status = 0;
        QUrl location; // of a redirect, as given (may be relative)
        QByteArray body;
    };
    // One request and its reply, redirects not followed.
    Reply exchange(const HttpRequest& request, const QString& secret);

    HttpLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    bool m_busy = false;
};
