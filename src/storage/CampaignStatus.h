#pragma once

#include <QString>

// The letters the program reads and writes in a campaign's rows, and the gateway's verdict
// that decides them.

// The status letter of a campaign row (whatsap_disparo.status) as the program reads it.
namespace campaignstatus {

inline const QString New = QStringLiteral("A");      // its rows are the messages a dispatch sends
inline const QString Paused = QStringLiteral("U");   // listed as paused
inline const QString Finished = QStringLiteral("E"); // written when a run completes
inline const QString Held = QStringLiteral("P");     // refused for dispatch, as finished is

// The filter items of the campaign list, in their order: "Todos", "Novos", "Pausados",
// "Finalizados". Each lists the rows of one status letter; "Todos" binds the empty text,
// which the list query reads as "any status" (a null would match no row at all).
inline QString letterForFilter(int item) {
    switch (item) {
    case 1:
        return New;
    case 2:
        return Paused;
    case 3:
        return Finished;
    default:
        return {};
    }
}

} // namespace campaignstatus

// The gateway's verdict on one send.
enum class Verdict {
    Ok,         // the message went out
    NoWhatsApp, // the number is not on WhatsApp
    Failed,     // any other verdict of the gateway
};

// The verdicts as the program shows and returns them. The one home of these texts.
namespace gatewayresult {
inline const QString Ok = QStringLiteral("OK");
inline const QString NoWhatsApp = QStringLiteral("NUMERO NAO WHATSAP");
inline const QString Failed = QStringLiteral("ERRO NA CONEXAO");

inline const QString& textOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return Ok;
    case Verdict::NoWhatsApp:
        return NoWhatsApp;
    case Verdict::Failed:
        break;
    }
    return Failed;
}
} // namespace gatewayresult

// The letter of a campaign's link to a contact (whatsap_disparo_contatos.enviado).
namespace contactstatus {

inline const QString Pending = QStringLiteral("N"); // to be sent
inline const QString Sent = QStringLiteral("S");
inline const QString Closed = QStringLiteral("C"); // given up for this campaign

// A verdict's letter: only a message that went out is "S".
inline const QString& letterOf(Verdict verdict) {
    return verdict == Verdict::Ok ? Sent : Closed;
}

} // namespace contactstatus
