#pragma once

#include "storage/CampaignStatus.h"

#include <QString>
#include <QStringList>

// The statements a dispatch writes with, and every statement on a campaign's links to its
// contacts (whatsap_disparo_contatos). Values are bound, never pasted into the SQL text, and
// each write sets fixed values: running one twice after a lost connection is harmless. Several
// companies share the database and campaign numbers are theirs alone, so every statement is
// limited to the company's own rows (:cliente, the run's company); contacts, which carry no
// company, are reached through the company's campaign rows. The letters of a link are
// contactstatus's.
namespace dispatchsql {

// A contact's verdict, as the run gets it: the link's letter, date and time, and the contact's
// number (the one sent to; null keeps the stored one) and, when it is not on WhatsApp, its
// deactivation, all in one statement after the verdict, so the database never shows one
// without the other. The link the run read (disparo, contato) limits it to the company's rows,
// through its campaign row, by primary keys: a few key lookups whatever the contact's other
// campaigns.
inline const QString RecordVerdict = QStringLiteral(
    "update whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo left "
    "outer join whatsap_contatos c on c.codigo = dc.contato set dc.enviado = :enviado, "
    "dc.data = current_date(), dc.hora = current_time(), c.id_whatsap = coalesce(:id, "
    "c.id_whatsap), c.ativo = if(:desativar, 'N', c.ativo) where dc.disparo = :disparo and "
    "dc.contato = :contato and d.empresa = :cliente");
// The same, for a verdict recorded later from the journal: with the instant it came back
// (seconds since the epoch), in the server's time as current_date() and current_time() are. The
// journal's entries name the message row (a code unique in the database) that the company's
// own run read, and may be applied before anybody logs in.
inline const QString RecordVerdictAt = QStringLiteral(
    "update whatsap_disparo_contatos dc left outer join whatsap_contatos c on c.codigo = "
    "dc.contato set dc.enviado = :enviado, dc.data = date(from_unixtime(:instante)), dc.hora = "
    "time(from_unixtime(:instante)), c.id_whatsap = coalesce(:id, c.id_whatsap), c.ativo = "
    "if(:desativar, 'N', c.ativo) where dc.disparo = :disparo and dc.contato = :contato");
inline const QString Finish = QStringLiteral(
    "update whatsap_disparo set status = 'E' where campanha = :campanha and empresa = :cliente");
// Gives the campaign's links that were given up with an error ("C" of a contact still active)
// back to the dispatch: pending again, without the outcome's date and time. Links of contacts
// made inactive (not on WhatsApp) stay given up.
inline const QString ReopenErrored =
    QStringLiteral(
        "update whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo join "
        "whatsap_contatos c on c.codigo = dc.contato set dc.enviado = '%1', dc.data = null, "
        "dc.hora = null where d.campanha = :campanha and d.empresa = :cliente and dc.enviado = "
        "'%2' and c.ativo = 'S'")
        .arg(contactstatus::Pending, contactstatus::Closed);
// With it, a finished campaign's rows are active again, so that a dispatch takes them.
inline const QString Unfinish =
    QStringLiteral("update whatsap_disparo set status = '%1' where campanha = :campanha and "
                   "empresa = :cliente and status = '%2'")
        .arg(campaignstatus::New, campaignstatus::Finished);

// One statement per column a dispatch writes, each matching no row: the server checks the
// right to change the column all the same, so a run learns before its first send what its user
// may not record.
inline const QStringList WriteProbes{
    QStringLiteral("update whatsap_contatos set id_whatsap = id_whatsap where 1 = 0"),
    QStringLiteral("update whatsap_contatos set ativo = ativo where 1 = 0"),
    QStringLiteral("update whatsap_disparo_contatos set enviado = enviado where 1 = 0"),
    QStringLiteral("update whatsap_disparo_contatos set data = data where 1 = 0"),
    QStringLiteral("update whatsap_disparo_contatos set hora = hora where 1 = 0"),
    QStringLiteral("update whatsap_disparo set status = status where 1 = 0"),
};

// The campaign's links that have an outcome ("S" or "C").
inline const QString SettledLinks =
    QStringLiteral(
        "select count(*) from whatsap_disparo d join whatsap_disparo_contatos dc on dc.disparo = "
        "d.codigo where d.campanha = :campanha and d.empresa = :cliente and dc.enviado <> '%1'")
        .arg(contactstatus::Pending);

// What is read of the links. Those of a campaign are limited to the company's rows; a journal
// entry's link is read by its codes alone, for the reasons given at RecordVerdictAt.

// A journal entry's link: its letter and its campaign row's status.
inline const QString LinkState = QStringLiteral(
    "select dc.enviado, d.status from whatsap_disparo_contatos dc join whatsap_disparo d on "
    "d.codigo = dc.disparo where dc.disparo = :disparo and dc.contato = :contato");
// A message row's status, by its code.
inline const QString RowStatus =
    QStringLiteral("select status from whatsap_disparo where codigo = :disparo");
// A link's letter, when it is the company's.
inline const QString LinkOfCompany = QStringLiteral(
    "select dc.enviado from whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = "
    "dc.disparo where dc.disparo = :disparo and dc.contato = :contato and d.empresa = :cliente");
// The campaign's links counted by what became of them: sent; given up with the contact made
// inactive (not on WhatsApp) or not (an error); pending with a contact a dispatch sends to;
// every link; the contacts made inactive; and whether the campaign has a message row a
// dispatch sends (none: no pending link is reached).
inline const QString CampaignCounts =
    QStringLiteral(
        "select count(case when dc.enviado = '%1' then 1 end) as enviados, "
        "count(case when dc.enviado = '%2' and c.ativo = 'N' then 1 end) as sem_whatsapp, "
        "count(case when dc.enviado = '%2' and coalesce(c.ativo, '') <> 'N' then 1 end) "
        "as com_erro, "
        "count(case when dc.enviado = '%3' and coalesce(c.whatsapp, '') = 'S' and "
        "coalesce(c.ativo, '') = 'S' then 1 end) as alcancaveis, "
        "count(dc.disparo) as ligacoes, "
        "count(distinct case when dc.enviado = '%2' and c.ativo = 'N' then c.codigo end) "
        "as inativados, "
        "count(case when d.status = '%4' then 1 end) as ativas "
        "from whatsap_disparo d "
        "left outer join whatsap_disparo_contatos dc on dc.disparo = d.codigo "
        "left outer join whatsap_contatos c on c.codigo = dc.contato "
        "where d.campanha = :campanha and d.empresa = :cliente")
        .arg(contactstatus::Sent, contactstatus::Closed, contactstatus::Pending,
             campaignstatus::New);
// Whether a dispatch sends to the contact of one of the company's links.
inline const QString LinkReached = QStringLiteral(
    "select coalesce(c.whatsapp, '') = 'S' and coalesce(c.ativo, '') = 'S' as alcanca "
    "from whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo "
    "left outer join whatsap_contatos c on c.codigo = dc.contato "
    "where dc.disparo = :disparo and dc.contato = :contato and d.empresa = :cliente");
// A page of one message row's links (only those not sent, with `notSentOnly`) after contact
// :depois, at most :quantos, with the contact's data: a range of the links' key (the row, the
// contact), read in key order.
inline QString linkPage(bool notSentOnly) {
    return QStringLiteral("select dc.disparo, dc.contato, c.nome, c.telefone, c.id_whatsap, "
                          "c.ativo, c.whatsapp, dc.enviado, dc.data, dc.hora "
                          "from whatsap_disparo_contatos dc "
                          "join whatsap_disparo d on d.codigo = dc.disparo "
                          "left outer join whatsap_contatos c on c.codigo = dc.contato "
                          "where dc.disparo = :disparo and d.empresa = :cliente "
                          "and dc.contato > :depois ") +
           (notSentOnly ? QStringLiteral("and (dc.enviado is null or dc.enviado <> 'S') ")
                        : QString()) +
           QStringLiteral("order by dc.contato limit :quantos");
}
// One message row's links after a contact, in the order of the links' primary key: the pages
// that read a large campaign's recipients without holding its links whole.
inline const QString CampaignRowLinks =
    QStringLiteral("from whatsap_disparo d "
                   "join whatsap_disparo_contatos dc on dc.disparo = d.codigo "
                   "left outer join whatsap_contatos c on c.codigo = dc.contato "
                   "where d.campanha = :campanha and d.empresa = :cliente and dc.disparo = "
                   ":disparo and dc.contato > :apos");
// Its links recorded as sent, with what tells their order.
inline const QString CampaignSentPage =
    QStringLiteral("select dc.contato, c.nome, c.telefone, dc.data, dc.hora ") + CampaignRowLinks +
    QStringLiteral(" and dc.enviado = '%1' order by dc.contato limit :quantos")
        .arg(contactstatus::Sent);
// Every link's phone, whatever its letter.
inline const QString CampaignPhonesPage = QStringLiteral("select dc.contato, c.telefone ") +
                                          CampaignRowLinks +
                                          QStringLiteral(" order by dc.contato limit :quantos");
// The first and last contact of a message row's links: read off the links' primary key, at
// once whatever the row's size, and no fewer than its links.
inline const QString RowContactRange = QStringLiteral(
    "select min(contato), max(contato) from whatsap_disparo_contatos where disparo = :disparo");
// A contact's name, by its primary key.
inline const QString ContactName =
    QStringLiteral("select nome from whatsap_contatos where codigo = :contato");
// The company's messages recorded as sent on the server's day, by any campaign, and when its
// next day begins. current_date() is what RecordVerdict writes beside the letter.
inline const QString SentToday =
    QStringLiteral("select count(*) as enviados, "
                   "unix_timestamp(current_date() + interval 1 day) as amanha "
                   "from whatsap_disparo d "
                   "join whatsap_disparo_contatos dc on dc.disparo = d.codigo "
                   "where d.empresa = :cliente and dc.enviado = '%1' and dc.data = current_date()")
        .arg(contactstatus::Sent);

// A campaign's pending contacts, as a run reads them: a link still to be sent ("N") of one of the
// company's rows of the campaign, whatever the row's status, whose contact is active and on
// WhatsApp. The run sends them by message row (whatsap_disparo.codigo), then by contact.
inline const QString PendingLinks =
    QStringLiteral("from whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = "
                   "dc.disparo join whatsap_contatos c on c.codigo = dc.contato where d.campanha = "
                   ":campanha and d.empresa = :cliente and c.whatsapp = 'S' and c.ativo = 'S' and "
                   "dc.enviado = '%1'")
        .arg(contactstatus::Pending);
// How many there are.
inline const QString PendingCount = QStringLiteral("select count(*) ") + PendingLinks;
// The next ones of one message row after a contact: a range of the links' primary key, so a page
// costs the same at the start and at the end of a large campaign.
inline const QString PendingPage =
    QStringLiteral("select dc.disparo, dc.contato, c.nome, c.telefone ") + PendingLinks +
    QStringLiteral(" and dc.disparo = :disparo and dc.contato > :apos order by dc.contato limit "
                   ":quantos");
// Whether one link is pending.
inline const QString PendingLink = QStringLiteral("select 1 ") + PendingLinks +
                                   QStringLiteral(" and dc.disparo = :disparo and dc.contato = "
                                                  ":contato");
// The codes of the campaign's rows of the company, in the order a run takes their contacts.
inline const QString CampaignRowCodes = QStringLiteral(
    "select codigo from whatsap_disparo where campanha = :campanha and empresa = :cliente "
    "order by codigo");

} // namespace dispatchsql
