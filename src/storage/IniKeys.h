#pragma once

#include <QString>
#include <QStringList>

// The keys of ERP.INI's section TORMEZA and the values that hold when a key is absent. The
// data module, the settings window, the gateway settings and kestrova-cli all read these.
namespace inikey {

inline const QString Host = QStringLiteral("HOST");
inline const QString Port = QStringLiteral("PORT");
inline const QString Database = QStringLiteral("DATABASE");
inline const QString User = QStringLiteral("USER");
inline const QString Password = QStringLiteral("PASSWORD"); // protected
inline const QString Login = QStringLiteral("LOGIN");
inline const QString PasswordLogin = QStringLiteral("PASSWORDLOGIN"); // protected
inline const QString GatewayUrl = QStringLiteral("GATEWAY_URL");
inline const QString GatewayToken = QStringLiteral("GATEWAY_TOKEN"); // protected
// The database link's encryption: DISABLED, PREFERRED (the default), REQUIRED, VERIFY_CA or
// VERIFY_IDENTITY; the CA's PEM file; a client certificate and its key.
inline const QString SslMode = QStringLiteral("SSL_MODE");
inline const QString SslCa = QStringLiteral("SSL_CA");
inline const QString SslCert = QStringLiteral("SSL_CERT");
inline const QString SslKey = QStringLiteral("SSL_KEY");
inline const QString DefaultSslMode = QStringLiteral("PREFERRED");
// A PEM file of the company's certificate authority, trusted for the gateway besides the
// system's; a relative path is taken from ERP.INI's folder.
inline const QString GatewayCa = QStringLiteral("GATEWAY_CA");
// The keys that hold secrets: written protected, never shown.
inline const QStringList SecretKeys{Password, PasswordLogin, GatewayToken};
// When a dispatch may send; all empty (or 0) by default: any time, every day, no limit, the
// company's exact wait.
inline const QString SendingHours = QStringLiteral("HORARIO_ENVIO");   // "08:00-20:00"
inline const QString SendingDays = QStringLiteral("DIAS_ENVIO");       // "seg-sex"
inline const QString DailyLimit = QStringLiteral("LIMITE_DIARIO");     // messages per day
inline const QString WaitVariation = QStringLiteral("VARIACAO_ENVIO"); // 0 … 50 %

inline const QString DefaultHost = QStringLiteral("LOCALHOST");
inline const QString DefaultPort = QStringLiteral("3306");
inline const QString DefaultDatabase = QStringLiteral("chatbot");

} // namespace inikey
