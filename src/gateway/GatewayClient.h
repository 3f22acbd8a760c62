#pragma once

#include "BlockingHttp.h"
#include "GatewaySettings.h"
#include "SendOutcome.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class ErpIni;
class RedirectRefused;

// The program's side of the messaging gateway: the connection check, the send and the
// connect-page address. The gateway settings are read from ERP.INI when the file has changed
// since they were last read (a save in the settings window, an edit by hand), so a dispatch
// reads them once rather than for every message; the company's values come in as arguments,
// so a new login counts at the next call.
// One request at a time, waited for on the calling thread (see BlockingHttp).
class GatewayClient {
public:
    explicit GatewayClient(const ErpIni& ini, HttpLimits limits = {});
    ~GatewayClient();
    GatewayClient(const GatewayClient&) = delete;
    GatewayClient& operator=(const GatewayClient&) = delete;

    // True when the gateway reports the number of the company `cnpj` as connected. Unless the
    // reply says "conectado", throws when the gateway itself did not answer: HttpFailure when
    // no reply comes, AppError for a server error (HTTP 5xx, e.g. a proxy's page) or a reply
    // cut off for its size, each "O gateway não respondeu (... de HOST)." followed by
    // unreachableHint(); and AppError naming GATEWAY_TOKEN when the gateway refuses the token
    // (HTTP 401/403) or GATEWAY_URL when it does not know the address (HTTP 404).
    [[nodiscard]] bool verificaConectado(const QString& cnpj);

    // The header every send carries: the same value on a repeat of the same request, so the
    // gateway (or a proxy before it) can tell a repeat from a new message.
    static inline const QByteArray IdempotencyHeader = QByteArrayLiteral("Idempotency-Key");

    // Sends `texto` (and the media `img` of kind `tipo`, when `img` is not empty) from the
    // company's number `companyNumber` to `fone`, and says what came of it: a verdict, or why
    // none came (refused, not sent, in doubt), with the detail a log line needs. The dispatch,
    // the test send and kestrova-cli send through it. `idempotencyKey` goes as the
    // Idempotency-Key header; empty: a key of its own, never used again. Only missing or
    // unusable settings throw (AppError, before anything is sent).
    [[nodiscard]] SendOutcome send(const QString& companyNumber, const QString& fone,
                                   const QString& texto, const QString& img, const QString& tipo,
                                   const QString& idempotencyKey = {});

    // The same send reduced to the text the main window's envia returns: the verdict's result;
    // gatewayresult::Failed for an answer that is not a verdict (including a refused token
    // and one in doubt); throws HttpFailure when no answer came, since then there is no
    // result to return. It tells a refusal, a send in doubt and one never sent apart no
    // further, so nothing that records outcomes stands on it.
    [[nodiscard]] QString envia(const QString& companyNumber, const QString& fone,
                                const QString& texto, const QString& img, const QString& tipo);

    // The gateway's connect page for the company `cnpj`. It carries the token: show it in
    // the browser window, never in a log or a message.
    [[nodiscard]] QString connectPageUrl(const QString& cnpj) const;

    // The company's authorities for the gateway (GATEWAY_CA, PEM), for the browser window that
    // shows the connect page; empty when none is set. Throws as the settings do.
    [[nodiscard]] QByteArray companyAuthorities() const;

    // What to check when the gateway cannot be reached, naming its address and ERP.INI.
    [[nodiscard]] QString unreachableHint() const;

private:
    // The settings as ERP.INI holds them now. Throws as GatewaySettings::read does.
    [[nodiscard]] const GatewaySettings& settings();

    [[nodiscard]] QString iniName() const;
    // What to check after a failed TLS handshake: the company's authority, GATEWAY_CA.
    [[nodiscard]] QString tlsHint() const;
    // What to fix after a redirect that was not followed: GATEWAY_URL, and where it pointed.
    [[nodiscard]] QString redirectHint(const RedirectRefused& refused) const;
    HttpReply exchange(const GatewaySettings& settings, const QString& path,
                       const QByteArray& method, const QByteArray& contentTypeName,
                       const QByteArray& body, const QByteArray& idempotencyKey = {});

    const ErpIni& m_ini;
    HttpLimits m_limits;
    BlockingHttp m_http;
    std::optional<GatewaySettings> m_settings;
    QString m_lastAddress;
    QUrl m_lastUrl;
    // The version of ERP.INI the settings were read from: a save replaces the file, a change
    // by hand moves its time of change.
    FileIdentity m_settingsStamp;
};
