#pragma once

#include <QString>

// The results of a send as the program records them. The one home of these texts: the
// engine, the CLI and the window all use these.
namespace gatewayresult {
inline const QString Ok = QStringLiteral("OK");
inline const QString NoWhatsApp = QStringLiteral("NUMERO NAO WHATSAP");
inline const QString Failed = QStringLiteral("ERRO NA CONEXAO");
} // namespace gatewayresult

// What came of one send request.
struct SendOutcome {
    enum class Kind {
        Verdict,   // the body is JSON with a "status" member: `retorno` is Ok (200), NoWhatsApp
                   // (204) or Failed (any other status value), whatever the HTTP status
        NoVerdict, // an answer came that is not a verdict: empty body, not strict JSON (e.g. a
                   // proxy's HTML page), JSON without "status"
        Refused,   // HTTP 401 or 403 (whatever the body): the gateway refused the program's token
        NotSent,   // transport failure; the request never left
        InDoubt,   // transport failure; the request may have reached the gateway, no answer came
    };
    Kind kind = Kind::NotSent;
    QString retorno;    // for Verdict only
    int httpStatus = 0; // when an answer came
    QString detail;     // Portuguese text for a log line when kind != Verdict: names the HTTP
                        // status or carries the transport's message; never the token
};
