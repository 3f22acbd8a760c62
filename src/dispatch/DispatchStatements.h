#pragma once

#include <QString>

// The statements a dispatch writes with. Values are bound, never pasted into the SQL text, and
// each sets fixed values: running one twice after a lost connection is harmless. Several
// companies share the database and campaign numbers are theirs alone, so every statement is
// limited to the company's own rows (:cliente, the logged-in company); contacts, which carry
// no company, are reached through the company's campaign rows.
namespace dispatchsql {

inline const QString RecordNumber = QStringLiteral(
    "update whatsap_contatos set id_whatsap = :id where codigo = :codigo and exists (select 1 "
    "from whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo where "
    "dc.contato = whatsap_contatos.codigo and d.empresa = :cliente)");
inline const QString RecordSent = QStringLiteral(
    "update whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo set "
    "dc.enviado = :enviado, dc.data = current_date(), dc.hora = current_time() where "
    "dc.disparo = :disparo and dc.contato = :contato and d.empresa = :cliente");
// The same, for a verdict recorded later from the journal: with the instant it came back
// (seconds since the epoch), in the server's time as current_date() and current_time() are. The
// journal's entries name the message row (a code unique in the database) that the company's
// own run read, and may be applied before anybody logs in.
inline const QString RecordSentAt =
    QStringLiteral("update whatsap_disparo_contatos set enviado = :enviado, data = "
                   "date(from_unixtime(:instante)), hora = time(from_unixtime(:instante)) "
                   "where disparo = :disparo and contato = :contato");
inline const QString Deactivate = QStringLiteral(
    "update whatsap_contatos set ativo = 'N' where codigo = :contato and exists (select 1 from "
    "whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo where "
    "dc.contato = whatsap_contatos.codigo and d.empresa = :cliente)");
// The journal's form of Deactivate, for the same reason as RecordSentAt.
inline const QString DeactivateLater =
    QStringLiteral("update whatsap_contatos set ativo = 'N' where codigo = :contato");
inline const QString Finish = QStringLiteral(
    "update whatsap_disparo set status = 'E' where campanha = :campanha and empresa = :cliente");
// Gives the campaign's links that were given up with an error ("C" of a contact still active)
// back to the dispatch: pending again, without the outcome's date and time. Links of contacts
// made inactive (not on WhatsApp) stay given up.
inline const QString ReopenErrored = QStringLiteral(
    "update whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo join "
    "whatsap_contatos c on c.codigo = dc.contato set dc.enviado = 'N', dc.data = null, dc.hora "
    "= null where d.campanha = :campanha and d.empresa = :cliente and dc.enviado = 'C' and "
    "c.ativo = 'S'");
// With it, a finished campaign's rows are active again, so that a dispatch takes them.
inline const QString Unfinish =
    QStringLiteral("update whatsap_disparo set status = 'A' where campanha = :campanha and "
                   "empresa = :cliente and status = 'E'");

} // namespace dispatchsql
