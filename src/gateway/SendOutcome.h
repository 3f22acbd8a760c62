#pragma once

#include <QString>

// The gateway's result strings, as the send returns them and the dispatch records them.
namespace gatewayresult {
inline const QString Ok = QStringLiteral("OK");
inline const QString NoWhatsApp = QStringLiteral("NUMERO NAO WHATSAP");
inline const QString Failed = QStringLiteral("ERRO NA CONEXAO");
} // namespace gatewayresult

// What one send came to.
struct SendOutcome {
    enum class Kind {
        Verdict,   // the body is JSON with "status": `retorno` is Ok, NoWhatsApp or Failed
        NoVerdict, // an answer that is not a verdict: empty, not JSON, JSON without "status"
        Refused,   // HTTP 401 or 403: the gateway refused the program's token
        NotSent,   // a transport failure before the request left
        InDoubt,   // the request may have reached the gateway, but no answer came back
    };
    Kind kind = Kind::NotSent;
    QString retorno;    // Verdict only
    int httpStatus = 0; // when an answer came
    QString detail;     // for the log when not a verdict; never carries the token
};
