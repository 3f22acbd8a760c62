#include "BlockingHttp.h"

#include "common/AppError.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Sets a flag for the life of a scope.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { delete reply; }
};

// Errors that QNetworkReply derives from an HTTP status: a reply came, so it is read.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = error;
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

QString limitText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? u"%1 s"_s.arg(ms / 1000) : u"%1 ms"_s.arg(ms);
}

// The transport's message with every address cut to its path and the secret blanked out.
QString scrubbed(QString message, const QList<QUrl>& urls, const QString& secret) {
    for (const QUrl& url : urls) {
        const QString bare =
            url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        for (const QString& form :
             {url.toString(), url.toDisplayString(), QString::fromUtf8(url.toEncoded())})
            message.replace(form, bare);
    }
    if (!secret.isEmpty())
        message.replace(secret, u"***"_s);
    return message;
}

} // namespace

BlockingHttp::BlockingHttp(HttpLimits limits)
    : m_limits(limits), m_manager(std::make_unique<QNetworkAccessManager>()) {}

BlockingHttp::~BlockingHttp() = default;

QByteArray BlockingHttp::send(const HttpRequest& request, const QString& secret) {
    if (m_busy)
        throw AppError(u"Já existe uma requisição ao gateway de mensagens em andamento."_s);
    const BusyScope busy(m_busy);

    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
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

    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        m_manager->sendCustomRequest(req, request.method, request.body));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The request has gone out on an open connection: from now on the reply limit runs.
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] {
        phase = Phase::Waiting;
        deadline.start(m_limits.reply);
    });
    // A redirect opens a new exchange, which connects again.
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&] {
        phase = Phase::Connecting;
        deadline.start(m_limits.connect);
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(m_limits.connect);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (timedOut) {
        throw AppError(
            FailurePrefix +
            (phase == Phase::Connecting
                 ? u"tempo esgotado ao conectar com o servidor (%1)"_s
                 : u"tempo esgotado aguardando a resposta do servidor (%1)"_s)
                .arg(limitText(phase == Phase::Connecting ? m_limits.connect : m_limits.reply)));
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !isHttpStatusError(error))
        throw AppError(FailurePrefix +
                       scrubbed(reply->errorString(), {request.url, reply->url()}, secret));
    return reply->readAll();
}
