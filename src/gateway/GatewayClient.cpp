#include "GatewayClient.h"

#include "GatewaySettings.h"
#include "JsonBody.h"
#include "common/AppError.h"
#include "common/JsonText.h"
#include "common/funcoes.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

const QString CheckPath = u"/api/verifica_conectado"_s;
const QString SendPath = u"/api/whatsapp_envio"_s;
const QString ConnectPath = u"/conectar"_s;

// A reply body as JSON text, whatever its HTTP status; "" when it is empty or not JSON.
// Written out again without its layout, duplicated members kept in their order, since the
// first of them is the one read (QJsonDocument::toJson would keep only the last).
QString replyText(const QByteArray& body) {
    QJsonParseError error{};
    QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return QString::fromUtf8(jsontext::compact(body));
}

} // namespace

GatewayClient::GatewayClient(const ErpIni& ini, HttpLimits limits) : m_ini(ini), m_http(limits) {}

GatewayClient::~GatewayClient() = default;

bool GatewayClient::verificaConectado(const QString& cnpj) {
    const GatewaySettings settings = GatewaySettings::read(m_ini);
    const QByteArray body =
        JsonBody().add(u"cnpj"_s, cnpj).add(u"token"_s, settings.token).toUtf8();
    const QString reply = exchange(settings, CheckPath, "GET", "Content-type", body);
    return getValor(u"conectado"_s, reply) == u"S";
}

QString GatewayClient::envia(const QString& foneEmpresa, const QString& fone, const QString& texto,
                             const QString& img, const QString& tipo) {
    const GatewaySettings settings = GatewaySettings::read(m_ini);
    JsonBody body;
    body.add(u"de"_s, SoNumero(foneEmpresa)).add(u"para"_s, fone).add(u"texto"_s, texto);
    if (!img.isEmpty())
        body.add(u"midia"_s, img).add(u"tipoMidia"_s, tipo);
    body.add(u"token"_s, settings.token);

    const QString reply = exchange(settings, SendPath, "POST", "Content-Type", body.toUtf8());
    const QString status = getValor(u"status"_s, reply);
    if (status == u"200")
        return ResultOk;
    if (status == u"204")
        return ResultNoWhatsApp;
    return ResultFailed;
}

SendOutcome GatewayClient::enviar(const QString& foneEmpresa, const QString& fone,
                                  const QString& texto, const QString& img, const QString& tipo) {
    SendOutcome outcome;
    try {
        outcome.retorno = envia(foneEmpresa, fone, texto, img, tipo);
        outcome.kind = SendOutcome::Kind::Verdict;
    } catch (const std::exception& e) {
        outcome.kind = SendOutcome::Kind::NotSent;
        outcome.detail = errorText(e);
    }
    return outcome;
}

QString GatewayClient::connectPageUrl(const QString& cnpj) const {
    const GatewaySettings settings = GatewaySettings::read(m_ini);
    return settings.baseUrl + ConnectPath + u"?cnpj="_s + cnpj + u"&token="_s + settings.token;
}

QString GatewayClient::exchange(const GatewaySettings& settings, const QString& path,
                                const QByteArray& method, const QByteArray& contentTypeName,
                                const QByteArray& body) {
    HttpRequest request;
    request.method = method;
    request.url = QUrl(settings.baseUrl + path);
    request.headers = {
        {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
        {"Accept-Charset", "utf-8, *;q=0.8"},
        {contentTypeName, "application/json"},
        {"User-Agent", "Kestrova/" + VersaoExe().toLatin1()},
    };
    request.body = body;
    return replyText(m_http.send(request, settings.token));
}
