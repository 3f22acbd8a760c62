#include "BlockingHttp.h"

#include "common/AppError.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedValueRollback>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxRedirects = 10;

// Errors that QNetworkReply derives from an HTTP status: a reply came, so it is read.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = error;
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString limitText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? u"%1 s"_s.arg(ms / 1000) : u"%1 ms"_s.arg(ms);
}

// The transport's message with the address cut to its path and the secret blanked out.
QString scrubbed(QString message, const QUrl& url, const QString& secret) {
    const QString bare =
        url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    for (const QString& form :
         {url.toString(), url.toDisplayString(), QString::fromUtf8(url.toEncoded())})
        message.replace(form, bare);
    if (!secret.isEmpty())
        message.replace(secret, u"***"_s);
    return message;
}

// The request that follows a redirect answered with `status` to `location`.
HttpRequest redirected(const HttpRequest& from, int status, const QUrl& location) {
    HttpRequest next = from;
    next.url = from.url.resolved(location);
    // As browsers do: 303 always, and 301/302 after a POST, go on as a GET without the body.
    // Any other redirect repeats the request as it was, body included.
    const bool asGet = status == 303 || ((status == 301 || status == 302) && from.method != "GET");
    if (asGet && from.method != "HEAD") {
        next.method = "GET";
        next.body.clear();
        next.headers.removeIf([](const auto& header) {
            return header.first.compare("content-type", Qt::CaseInsensitive) == 0;
        });
    }
    return next;
}

} // namespace

BlockingHttp::BlockingHttp(HttpLimits limits)
    : m_limits(limits), m_manager(std::make_unique<QNetworkAccessManager>()) {}

BlockingHttp::~BlockingHttp() = default;

QByteArray BlockingHttp::send(const HttpRequest& request, const QString& secret) {
    if (m_busy)
        throw AppError(u"Já existe uma requisição ao gateway de mensagens em andamento."_s);
    const QScopedValueRollback<bool> busy(m_busy, true);

    // Redirects are followed here rather than by QNetworkAccessManager, whose own following
    // (Qt 6.4) now and then ends a good reply with "Unknown error".
    HttpRequest current = request;
    for (int hops = 0;; ++hops) {
        const Reply reply = exchange(current, secret);
        if (!isRedirect(reply.status) || reply.location.isEmpty())
            return reply.body;
        if (hops == MaxRedirects)
            throw AppError(FailurePrefix +
                           u"redirecionamentos demais (mais de %1)"_s.arg(MaxRedirects));
        HttpRequest next = redirected(current, reply.status, reply.location);
        const QString scheme = next.url.scheme();
        if ((scheme != u"http" && scheme != u"https") ||
            (current.url.scheme() == u"https" && scheme != u"https"))
            throw AppError(FailurePrefix + u"redirecionamento recusado para um endereço %1"_s.arg(
                                               scheme == u"http" ? u"sem TLS"_s : u"inválido"_s));
        current = std::move(next);
    }
}

BlockingHttp::Reply BlockingHttp::exchange(const HttpRequest& request, const QString& secret) {
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 sends header names as written (HTTP/2 would lower-case them all).
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);

    enum class Phase { Connecting, Waiting };
    Phase phase = Phase::Connecting;
    bool timedOut = false;

    // The loop and the timer outlive the reply, so nothing the reply emits while it goes
    // reaches a destroyed object.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);

    const std::unique_ptr<QNetworkReply> reply(
        m_manager->sendCustomRequest(req, request.method, request.body));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The request has gone out on an open connection: from now on the reply limit runs.
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] {
        phase = Phase::Waiting;
        deadline.start(m_limits.reply);
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(m_limits.connect);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (timedOut) {
        const bool connecting = phase == Phase::Connecting;
        throw AppError(FailurePrefix +
                       (connecting ? u"tempo esgotado ao conectar com o servidor (%1)"_s
                                   : u"tempo esgotado aguardando a resposta do servidor (%1)"_s)
                           .arg(limitText(connecting ? m_limits.connect : m_limits.reply)));
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !isHttpStatusError(error))
        throw AppError(FailurePrefix + scrubbed(reply->errorString(), request.url, secret));
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(),
            reply->readAll()};
}
