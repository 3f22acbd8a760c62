#include "GatewayClient.h"

#include "GatewaySettings.h"
#include "HttpFailure.h"
#include "JsonBody.h"
#include "common/JsonText.h"
#include "common/funcoes.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString CheckPath = u"/api/verifica_conectado"_s;
const QString SendPath = u"/api/whatsapp_envio"_s;
const QString ConnectPath = u"/conectar"_s;

// A reply body as JSON text, whatever its HTTP status; "" when it is empty or not JSON.
// Written out again without its layout, duplicated members kept in their order, since the
// first of them is the one read (QJsonDocument::toJson would keep only the last).
QString replyText(const QByteArray& body) {
    // Strict: QJsonDocument lets malformed text through (an invalid escape such as "\0").
    if (!jsontext::isStrictJson(body))
        return {};
    return QString::fromUtf8(jsontext::compact(body));
}

// A 502 or 504 is what a proxy answers when the gateway behind it failed or was too slow: the
// gateway itself may have had the request.
bool fromAProxy(int httpStatus) {
    return httpStatus == 502 || httpStatus == 504;
}

QString proxyNote(int httpStatus) {
    return fromAProxy(httpStatus)
               ? u"; um HTTP %1 pode vir de um proxy na frente do gateway, que já pode ter "
                 u"repassado a requisição a ele"_s.arg(httpStatus)
               : QString();
}

QString withoutVerdict(int httpStatus, const QString& why) {
    return u"o gateway respondeu HTTP %1 sem um resultado (%2)"_s.arg(httpStatus).arg(why) +
           proxyNote(httpStatus);
}

QString sizeText(qint64 bytes) {
    return bytes % (1 << 20) == 0 ? u"%1 MB"_s.arg(bytes >> 20) : u"%1 bytes"_s.arg(bytes);
}

// Whether a reply that is not a verdict says the gateway may have passed the message on: a
// success, or a server error from the gateway or from a proxy that had handed the request to
// it (500, 502, 504, ...). Redirects, the client errors and the server errors that mean the
// request was not taken up (501 not implemented, 503 unavailable, 505 HTTP version, 511 a
// proxy's log-in) say it was not.
bool mayHaveBeenPassedOn(int httpStatus) {
    if (httpStatus >= 200 && httpStatus < 300)
        return true;
    if (httpStatus < 500 || httpStatus > 599)
        return false;
    return httpStatus != 501 && httpStatus != 503 && httpStatus != 505 && httpStatus != 511;
}

// The seconds a Retry-After asks for, given as seconds or as an HTTP date; -1 when it says
// neither. A date already past asks for no wait.
qint64 retrySeconds(const QByteArray& value) {
    if (value.isEmpty())
        return -1;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (ok)
        return seconds >= 0 ? seconds : -1;
    // An HTTP date ends with "GMT", which the RFC 2822 reader takes only as an offset.
    QString date = QString::fromLatin1(value);
    if (date.endsWith(u" GMT"_s))
        date = date.chopped(3) + u"+0000"_s;
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!when.isValid())
        return -1;
    return qMax<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when));
}

// What a reply to a send says: the gateway's verdict, a refusal of the token, or no verdict,
// in doubt or not as its status says. `limits` gives the size a reply was cut at.
SendOutcome verdictOf(const HttpReply& reply, const HttpLimits& limits) {
    SendOutcome outcome;
    outcome.httpStatus = reply.status;
    if (reply.status == 401 || reply.status == 403) {
        outcome.kind = SendOutcome::Kind::Refused;
        outcome.detail = u"o gateway recusou o token do programa (HTTP %1); confira "
                         u"GATEWAY_TOKEN no ERP.INI"_s.arg(reply.status);
        return outcome;
    }
    if (reply.cutOff) {
        outcome.kind = SendOutcome::Kind::InDoubt;
        outcome.detail = u"o gateway respondeu HTTP %1 com mais de %2; a resposta foi cortada "
                         u"sem um resultado"_s.arg(reply.status)
                             .arg(sizeText(limits.replyBytes));
        return outcome;
    }
    outcome.kind = mayHaveBeenPassedOn(reply.status) ? SendOutcome::Kind::InDoubt
                                                     : SendOutcome::Kind::NoVerdict;
    if (reply.body.trimmed().isEmpty()) {
        outcome.detail = withoutVerdict(reply.status, u"corpo vazio"_s);
        return outcome;
    }
    if (!jsontext::isStrictJson(reply.body)) {
        outcome.detail = withoutVerdict(reply.status, u"corpo não é JSON"_s);
        return outcome;
    }
    const QByteArray text = jsontext::compact(reply.body);
    if (!jsontext::firstMember(text, u"status")) {
        outcome.detail = withoutVerdict(reply.status, u"JSON sem \"status\""_s);
        return outcome;
    }
    outcome.kind = SendOutcome::Kind::Verdict;
    const QString status = getValor(u"status"_s, QString::fromUtf8(text));
    outcome.verdict = status == u"200"   ? Verdict::Ok
                      : status == u"204" ? Verdict::NoWhatsApp
                                         : Verdict::Failed;
    return outcome;
}

// The same, and for a 429 without a verdict how long the gateway asks to wait.
SendOutcome outcomeOf(const HttpReply& reply, const HttpLimits& limits) {
    SendOutcome outcome = verdictOf(reply, limits);
    if (outcome.kind == SendOutcome::Kind::NoVerdict && reply.status == 429)
        outcome.retryAfterSeconds = retrySeconds(reply.retryAfter);
    return outcome;
}

// The gateway's address as a message shows it: scheme, host, port and path, never a user or
// password written into it.
QString shownAddress(const QString& baseUrl) {
    return QUrl(baseUrl).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                         QUrl::RemoveFragment);
}

// The host (and port, when the address names one) that answered for the gateway.
QString shownHost(const QString& baseUrl) {
    const QUrl url(baseUrl);
    return url.port() < 0 ? url.host() : u"%1:%2"_s.arg(url.host()).arg(url.port());
}

// The start of every message of a check that got no answer from the gateway itself: `what`
// came back from `host` instead (an HTTP status, a cut reply, nothing), and `why`, if known.
QString noAnswer(const QString& what, const QString& host, const QString& why = {}) {
    return u"O gateway não respondeu (%1 de %2%3)."_s.arg(what, host,
                                                          why.isEmpty() ? why : u": "_s + why);
}

} // namespace

GatewayClient::GatewayClient(const ErpIni& ini, HttpLimits limits)
    : m_ini(ini), m_limits(limits), m_http(limits) {}

GatewayClient::~GatewayClient() = default;

const GatewaySettings& GatewayClient::settings() {
    const FileIdentity stamp = fileIdentity(m_ini.path());
    if (!m_settings || !(stamp == m_settingsStamp)) {
        m_settings.reset();
        m_settings = GatewaySettings::read(m_ini);
        m_settingsStamp = stamp;
        m_http.setCompanyAuthorities(m_settings->authorities);
    }
    return *m_settings;
}

bool GatewayClient::verificaConectado(const QString& cnpj) {
    const GatewaySettings& settings = this->settings();
    const QByteArray body =
        JsonBody().add(u"cnpj"_s, cnpj).add(u"token"_s, settings.token).toUtf8();
    const QString host = shownHost(settings.baseUrl);
    HttpReply reply;
    try {
        reply = exchange(settings, CheckPath, "GET", "Content-type", body);
    } catch (const RedirectRefused& refused) {
        throw HttpFailure(noAnswer(u"redirecionamento recusado"_s, host, refused.message()) + u' ' +
                              redirectHint(refused),
                          false);
    } catch (const HttpFailure& failure) {
        throw HttpFailure(noAnswer(u"nenhuma resposta"_s, host, failure.message()) + u' ' +
                              (failure.tls() ? tlsHint() : unreachableHint()),
                          failure.mayHaveReached(), failure.tls());
    }
    if (reply.cutOff)
        throw AppError(
            noAnswer(
                u"HTTP %1 com mais de %2"_s.arg(reply.status).arg(sizeText(m_limits.replyBytes)),
                host) +
            u' ' + unreachableHint());
    const QString text = replyText(reply.body);
    // A reply that says "conectado" is the gateway's answer, whatever its HTTP status. Without
    // it, a refused token or a wrong address is a setting to fix, and a server error (often a
    // proxy's page for a gateway that is down) is no answer: none of them is a number to
    // reconnect.
    if (jsontext::firstMember(text.toUtf8(), u"conectado"))
        return getValor(u"conectado"_s, text) == u"S";
    if (reply.status == 401 || reply.status == 403)
        throw AppError(u"O gateway de mensagens recusou o token do programa (HTTP %1). Confira "
                       u"a chave GATEWAY_TOKEN da seção [TORMEZA] de %2."_s.arg(reply.status)
                           .arg(iniName()));
    if (reply.status == 404)
        throw AppError(u"O gateway de mensagens em %1 não conhece o endereço de verificação "
                       u"(HTTP 404). Confira a chave GATEWAY_URL da seção [TORMEZA] de %2: ela "
                       u"leva só o endereço do gateway, como https://servidor, sem /api."_s.arg(
                           shownAddress(settings.baseUrl), iniName()));
    if (reply.status >= 500)
        throw AppError(
            noAnswer(u"HTTP %1"_s.arg(reply.status), host) +
            (fromAProxy(reply.status)
                 ? u" Um HTTP %1 pode vir de um proxy na frente do gateway."_s.arg(reply.status)
                 : QString()) +
            u' ' + unreachableHint());
    return false;
}

QString GatewayClient::unreachableHint() const {
    QString address;
    try {
        address = shownAddress(GatewaySettings::read(m_ini).baseUrl);
    } catch (const std::exception&) {
        address = m_ini.read(inikey::GatewayUrl);
    }
    return u"Não foi possível falar com o gateway de mensagens em %1: confira se ele está no "
           u"ar, se este computador o alcança e a chave GATEWAY_URL da seção [TORMEZA] de %2."_s
               .arg(address, iniName());
}

QString GatewayClient::tlsHint() const {
    return u"A conexão segura (TLS) com o gateway falhou, em geral porque este computador não "
           u"confia no certificado dele. Se o gateway usa um certificado da autoridade "
           u"certificadora da empresa, informe o arquivo dela (PEM) na chave GATEWAY_CA da seção "
           u"[TORMEZA] de %1 ou nas Configurações; se não, avise o responsável pelo gateway."_s.arg(
               iniName());
}

QString GatewayClient::redirectHint(const RedirectRefused& refused) const {
    return u"O gateway em %1 redirecionou a requisição para %2; ela não foi seguida, para não "
           u"levar o token a outro servidor nem sem TLS. Se o gateway mudou de endereço, informe "
           u"o novo na chave GATEWAY_URL da seção [TORMEZA] de %3."_s.arg(
               shownAddress(m_ini.read(inikey::GatewayUrl)), refused.target(), iniName());
}

QString GatewayClient::iniName() const {
    return QFileInfo(m_ini.path()).absoluteFilePath();
}

SendOutcome GatewayClient::send(const QString& companyNumber, const QString& fone,
                                const QString& texto, const QString& img, const QString& tipo,
                                const QString& idempotencyKey) {
    const GatewaySettings& settings = this->settings();
    JsonBody body;
    body.add(u"de"_s, SoNumero(companyNumber)).add(u"para"_s, fone).add(u"texto"_s, texto);
    if (!img.isEmpty())
        body.add(u"midia"_s, img).add(u"tipoMidia"_s, tipo);
    body.add(u"token"_s, settings.token);

    try {
        const QString key = idempotencyKey.isEmpty()
                                ? u"kestrova-"_s + QUuid::createUuid().toString(QUuid::Id128)
                                : idempotencyKey;
        return outcomeOf(
            exchange(settings, SendPath, "POST", "Content-Type", body.toUtf8(), key.toLatin1()),
            m_limits);
    } catch (const RedirectRefused& refused) {
        // Answered by a redirect and not processed: nothing was sent.
        SendOutcome outcome;
        outcome.kind = SendOutcome::Kind::NotSent;
        outcome.httpStatus = refused.status();
        // Without a closing full stop, as every detail: the log and the CLI add their own.
        outcome.detail = refused.message() + u". "_s + redirectHint(refused);
        outcome.detail.chop(1);
        return outcome;
    } catch (const HttpFailure& failure) {
        SendOutcome outcome;
        outcome.kind =
            failure.mayHaveReached() ? SendOutcome::Kind::InDoubt : SendOutcome::Kind::NotSent;
        outcome.detail = failure.message();
        if (failure.tls()) {
            // Without a closing full stop, as every detail.
            outcome.detail += u". "_s + tlsHint();
            outcome.detail.chop(1);
        }
        return outcome;
    }
}

QString GatewayClient::envia(const QString& companyNumber, const QString& fone,
                             const QString& texto, const QString& img, const QString& tipo) {
    const SendOutcome outcome = send(companyNumber, fone, texto, img, tipo);
    switch (outcome.kind) {
    case SendOutcome::Kind::Verdict:
        return outcome.retorno();
    case SendOutcome::Kind::NoVerdict:
    case SendOutcome::Kind::Refused:
        return gatewayresult::Failed;
    case SendOutcome::Kind::InDoubt:
        // An answer came, though not a verdict.
        if (outcome.httpStatus != 0)
            return gatewayresult::Failed;
        break;
    case SendOutcome::Kind::NotSent:
        break;
    }
    throw HttpFailure(outcome.detail, outcome.kind == SendOutcome::Kind::InDoubt);
}

QString GatewayClient::connectPageUrl(const QString& cnpj) const {
    const GatewaySettings settings = GatewaySettings::read(m_ini);
    return settings.baseUrl + ConnectPath + u"?cnpj="_s + cnpj + u"&token="_s + settings.token;
}

QByteArray GatewayClient::companyAuthorities() const {
    return GatewaySettings::read(m_ini).authorities;
}

HttpReply GatewayClient::exchange(const GatewaySettings& settings, const QString& path,
                                  const QByteArray& method, const QByteArray& contentTypeName,
                                  const QByteArray& body, const QByteArray& idempotencyKey) {
    static const QByteArray userAgent = "Kestrova/" + VersaoExe().toLatin1();
    HttpRequest request;
    request.method = method;
    // The address of the last request is kept parsed: a dispatch sends to one address.
    const QString address = settings.baseUrl + path;
    if (address != m_lastAddress) {
        m_lastUrl = QUrl(address);
        m_lastAddress = address;
    }
    request.url = m_lastUrl;
    request.headers = {
        {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
        {"Accept-Charset", "utf-8, *;q=0.8"},
        {contentTypeName, "application/json"},
        {"User-Agent", userAgent},
    };
    if (!idempotencyKey.isEmpty())
        request.headers.append({IdempotencyHeader, idempotencyKey});
    request.body = body;
    return m_http.send(request, settings.token);
}
