#pragma once

#include <QString>

// The statements a dispatch writes with. Values are bound, never pasted into the SQL text, and
// each sets fixed values: running one twice after a lost connection is harmless.
namespace dispatchsql {

inline const QString RecordNumber =
    QStringLiteral("update whatsap_contatos set id_whatsap = :id where codigo = :codigo");
inline const QString RecordSent = QStringLiteral(
    "update whatsap_disparo_contatos set enviado = :enviado,  data = current_date(), hora = "
    "current_time()  where disparo = :disparo   and contato = :contato");
// The same, for a verdict recorded later from the journal: with the instant it came back
// (seconds since the epoch), in the server's time as current_date() and current_time() are.
inline const QString RecordSentAt =
    QStringLiteral("update whatsap_disparo_contatos set enviado = :enviado, data = "
                   "date(from_unixtime(:instante)), hora = time(from_unixtime(:instante)) "
                   "where disparo = :disparo and contato = :contato");
inline const QString Deactivate =
    QStringLiteral("update whatsap_contatos set ativo = \"N\"  where codigo = :contato");
inline const QString Finish =
    QStringLiteral("update whatsap_disparo set status = \"E\" where campanha = :campanha");

} // namespace dispatchsql
