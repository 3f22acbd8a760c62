#include "BlockingHttp.h"

#include "CurlLoop.h"
#include "HttpFailure.h"

#include <QFile>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <algorithm>
#include <curl/curl.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxRedirects = 5;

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

// Why a redirect from `from` to `to` is not followed, or "" when it is: only within the same
// origin (scheme, host name and port). Another port of the same host may be another program,
// and a request that goes elsewhere would carry the token to a server nobody configured, or
// in clear text.
QString refusal(const QUrl& from, const QUrl& to) {
    const QString scheme = to.scheme();
    if (scheme != u"http" && scheme != u"https")
        return u"endereço que não é http nem https"_s;
    if (from.scheme() == u"https" && scheme != u"https")
        return u"endereço sem TLS"_s;
    if (to.host().compare(from.host(), Qt::CaseInsensitive) != 0)
        return u"outro servidor"_s;
    if (scheme != from.scheme())
        return u"de http para https"_s;
    const int defaultPort = scheme == u"https" ? 443 : 80;
    if (to.port(defaultPort) != from.port(defaultPort))
        return u"outra porta"_s;
    return {};
}

// The address a refused redirect pointed to, as a message shows it: no user, query or fragment.
QString shownTarget(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// The handshake or the server's certificate failed.
bool isTlsFailure(CURLcode code) {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return true;
    default:
        return false;
    }
}

} // namespace

// What the callbacks of one exchange share with it.
struct BlockingHttp::Exchange {
    QByteArray received;
    qint64 maxBytes = 0;
    // The body went past maxBytes: the transfer was ended there.
    bool cutOff = false;
    CurlLoop* loop = nullptr;
    std::chrono::milliseconds replyLimit{};
    // How often curl was about to write the request: more than once is curl repeating it.
    int starts = 0;
    // Curl wanted to write the request again (a kept connection died under it); refused.
    bool repeatRefused = false;

    // A piece of the body. One that would take it past maxBytes ends the transfer (a count
    // other than the one given is an error to curl), so nothing more is received.
    static size_t write(char* from, size_t size, size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        const qsizetype bytes = static_cast<qsizetype>(size * count);
        if (exchange->received.size() + bytes > exchange->maxBytes) {
            exchange->cutOff = true;
            return 0;
        }
        exchange->received.append(from, bytes);
        return size * count;
    }

    // Called on an open connection right before the request is written: the connect limit
    // ends and the reply limit starts. A second call is curl's retry on a fresh connection
    // after the first one died: refused, since the first request may have arrived.
    static int start(void* self, char*, char*, int, int) {
        auto* exchange = static_cast<Exchange*>(self);
        if (++exchange->starts > 1) {
            exchange->repeatRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        exchange->loop->setDeadline(CurlLoop::Clock::now() + exchange->replyLimit);
        return CURL_PREREQFUNC_OK;
    }
};

BlockingHttp::BlockingHttp(HttpLimits limits)
    : m_limits(limits), m_loop(std::make_unique<CurlLoop>()) {}

BlockingHttp::~BlockingHttp() = default;

HttpReply BlockingHttp::send(const HttpRequest& request, const QString& secret) {
    if (m_busy)
        throw HttpFailure(u"Já existe uma requisição ao gateway de mensagens em andamento."_s,
                          false);
    const QScopedValueRollback<bool> busy(m_busy, true);

    // A redirect repeats the request as it was, method, headers and body (a gateway behind a
    // proxy that moves plain http to https must still get the POST of a send).
    HttpRequest current = request;
    for (int hops = 0;; ++hops) {
        Reply reply = exchange(current, secret);
        if (!isRedirect(reply.status) || reply.location.isEmpty() || reply.cutOff)
            return {reply.status, std::move(reply.body), reply.cutOff, std::move(reply.retryAfter)};
        const QUrl target = current.url.resolved(reply.location);
        QString why = refusal(current.url, target);
        if (why.isEmpty() && hops == MaxRedirects)
            why = u"mais de %1 redirecionamentos"_s.arg(MaxRedirects);
        if (!why.isEmpty()) {
            const QString shown = scrubbed(shownTarget(target), target, secret);
            throw RedirectRefused(FailurePrefix +
                                      u"redirecionamento para %1 recusado (%2)"_s.arg(shown, why),
                                  reply.status, shown);
        }
        current.url = target;
    }
}

void BlockingHttp::setCompanyAuthorities(const QByteArray& pem) {
    if (pem == m_companyPem)
        return;
    m_companyPem = pem;
    m_extraPem.clear(); // rebuilt at the next TLS request
    m_authoritiesPem.clear();
}

void BlockingHttp::refreshAuthorities() {
    // Authorities the program trusts besides the system's: the company's and those added to
    // Qt's default TLS configuration.
    QByteArray extra = m_companyPem;
    for (const QSslCertificate& ca : QSslConfiguration::defaultConfiguration().caCertificates())
        extra += ca.toPem();
    if (extra == m_extraPem && (extra.isEmpty() || !m_authoritiesPem.isEmpty()))
        return;
    m_extraPem = extra;
    m_authoritiesPem.clear();
    if (extra.isEmpty())
        return; // curl's own store, untouched
    // A CA blob may take the place of curl's bundle (depending on curl's version), so the
    // blob carries the system's bundle too: both are trusted, whatever the version.
    char* bundle = nullptr;
    if (curl_easy_getinfo(m_loop->handle(), CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) {
        QFile file(QFile::decodeName(bundle));
        if (file.open(QIODevice::ReadOnly))
            m_authoritiesPem = file.readAll() + '\n';
    }
    m_authoritiesPem += extra;
}

void BlockingHttp::prepare(Exchange& exchange, const HttpRequest& request) {
    CURL* const easy = m_loop->handle(); // with no options set: each exchange resets it after
    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData()); // curl copies every string it is given
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // HTTP/1.1 sends header names as written (HTTP/2 would lower-case them all).
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.url.scheme() == u"https") {
        refreshAuthorities();
        if (!m_authoritiesPem.isEmpty()) {
            curl_blob blob{m_authoritiesPem.data(), static_cast<size_t>(m_authoritiesPem.size()),
                           CURL_BLOB_COPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
    }

    // The body goes with the headers, in one write for a small one (curl does not copy it: the
    // request outlives the exchange). Curl could write it a second time only on a second
    // start, which Exchange::start refuses. A GET with a body goes as a POST renamed.
    if (!request.body.isEmpty() || request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
        if (request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Exchange::start);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &exchange);
}

BlockingHttp::Reply BlockingHttp::exchange(const HttpRequest& request, const QString& secret) {
    Exchange exchange;
    exchange.loop = m_loop.get();
    exchange.replyLimit = m_limits.reply;
    exchange.maxBytes = m_limits.replyBytes;
    prepare(exchange, request);

    // Our headers as given, in order; curl adds Host and Content-Length. Empty values switch
    // off what curl would add on its own: "Expect: 100-continue" and, for a body without a
    // type of ours, a form content type.
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers)
        list = curl_slist_append(list, (name + ": " + value).constData());
    list = curl_slist_append(list, "Expect:");
    const bool typed = std::any_of(request.headers.cbegin(), request.headers.cend(), [](auto& h) {
        return h.first.compare("content-type", Qt::CaseInsensitive) == 0;
    });
    if (!typed)
        list = curl_slist_append(list, "Content-Type:");
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list,
                                                                              &curl_slist_free_all);
    CURL* const easy = m_loop->handle();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, message);
    // Nothing of this exchange stays set once it is over.
    const auto release = qScopeGuard([easy] { curl_easy_reset(easy); });

    m_loop->setDeadline(CurlLoop::Clock::now() + m_limits.connect);
    const std::optional<CURLcode> result = m_loop->run();
    const bool timedOut = m_loop->timedOut();

    const bool started = exchange.starts > 0;
    if (!result || timedOut) {
        throw HttpFailure(FailurePrefix +
                              (started ? u"tempo esgotado aguardando a resposta do servidor (%1)"_s
                                       : u"tempo esgotado ao conectar com o servidor (%1)"_s)
                                  .arg(limitText(started ? m_limits.reply : m_limits.connect)),
                          started);
    }
    if (*result != CURLE_OK && !exchange.cutOff) {
        QString text;
        if (exchange.repeatRefused)
            text = u"a conexão caiu sem resposta depois que a requisição foi escrita; ela não "
                   u"foi repetida"_s;
        else
            text = QString::fromUtf8(message[0] ? message : curl_easy_strerror(*result));
        long osError = 0;
        if (*result == CURLE_COULDNT_CONNECT &&
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError != 0)
            text += u" (%1)"_s.arg(qt_error_string(static_cast<int>(osError)));
        throw HttpFailure(FailurePrefix + scrubbed(text, request.url, secret), started,
                          isTlsFailure(*result));
    }

    Reply reply;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
    curl_header* location = nullptr;
    if (isRedirect(reply.status) &&
        curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK)
        reply.location = QUrl::fromEncoded(QByteArray(location->value).trimmed());
    curl_header* retryAfter = nullptr;
    if (reply.status == 429 &&
        curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &retryAfter) == CURLHE_OK)
        reply.retryAfter = QByteArray(retryAfter->value).trimmed();
    reply.cutOff = exchange.cutOff;
    if (!reply.cutOff)
        reply.body = std::move(exchange.received);
    return reply;
}
