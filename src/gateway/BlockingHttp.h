#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <utility>

class CurlLoop;

// Limits of one request. Time: for establishing the connection (TCP and TLS) and, separately,
// for receiving the whole reply from the moment the request goes out. Each is a deadline, not
// an idle timer, and a request is never tried again, so they hold for the whole send. The
// program uses 30 s for both; tests shorten them. Size: a reply body longer than
// `replyBytes` is not received further (the transfer ends there), so a runaway reply costs
// no more memory than this.
struct HttpLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
    std::chrono::milliseconds reply{std::chrono::seconds(30)};
    qint64 replyBytes = qint64(1) << 20;
};

struct HttpRequest {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // sent as named, in this order
    QByteArray body;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
    // The body went past HttpLimits::replyBytes and was cut there: `body` is empty, and the
    // reply says nothing beyond its status.
    bool cutOff = false;
    // The Retry-After header of a 429, as given; empty without one.
    QByteArray retryAfter;
};

// Sends one HTTP/1.1 request at a time and waits for it on the calling thread, in a local
// event loop that excludes user input: windows repaint, but no click or key is handled until
// the reply is in. Connections are kept and reused between requests (one the server closed
// while idle is replaced by a fresh one before the request goes out). A redirect is followed
// with the same method, headers and body, up to 5 in a row, only within the same origin: the
// scheme, host name and port of the request. TLS certificates and host names
// are verified against the system's authorities, the company's (setCompanyAuthorities) and
// those the program added to Qt's default TLS configuration. A request is written at most
// once: it is never repeated, not even on a kept connection that turns out dead.
class BlockingHttp {
public:
    static inline const QString FailurePrefix = QStringLiteral("REST request failed: ");

    explicit BlockingHttp(HttpLimits limits = {});
    ~BlockingHttp();
    BlockingHttp(const BlockingHttp&) = delete;
    BlockingHttp& operator=(const BlockingHttp&) = delete;

    // Authorities (PEM certificates) trusted in addition to the system's; empty for none.
    void setCompanyAuthorities(const QByteArray& pem);

    // The reply, whatever its HTTP status (a reply cut off for its size included). A redirect
    // that is not followed throws RedirectRefused (never sent further). When no
    // reply comes, throws HttpFailure: "REST
    // request failed: " followed by the transport's message (without the address's query and
    // without `secret`) or a Portuguese time-out text, and whether the request may have
    // reached the server. Also throws HttpFailure (never sent) when another request is still
    // running.
    [[nodiscard]] HttpReply send(const HttpRequest& request, const QString& secret);

private:
    struct Exchange;
    struct Reply {
        int status = 0;
        QUrl location; // of a redirect, as given (may be relative)
        QByteArray body;
        bool cutOff = false;
        QByteArray retryAfter;
    };
    // One request and its reply, redirects not followed.
    Reply exchange(const HttpRequest& request, const QString& secret);
    void prepare(Exchange& exchange, const HttpRequest& request);

    HttpLimits m_limits;
    std::unique_ptr<CurlLoop> m_loop;
    // Builds m_authoritiesPem when the extra authorities have changed.
    void refreshAuthorities();

    QByteArray m_companyPem;
    QByteArray m_extraPem;       // the company's and Qt's default configuration's, as last built
    QByteArray m_authoritiesPem; // the system's bundle and the extra ones; empty without extras
    bool m_busy = false;
};
