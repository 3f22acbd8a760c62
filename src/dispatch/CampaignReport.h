#pragma once

#include "RecipientRules.h"
#include "storage/CampaignRef.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

class TBotDAO;

// What the database says about one campaign of the logged-in company: the status of its rows,
// and the outcome of its links to contacts (whatsap_disparo_contatos). Only rows whose
// `empresa` is the logged-in company count; another company's campaign looks like none.
namespace campaignreport {

// "A campanha N não existe para esta empresa.": a campaign number the logged-in company does
// not have (another company's may share it) is refused with it.
[[nodiscard]] QString notOwned(qint32 campanha);
// "A campanha N não tem mensagem ativa para enviar.": pending contacts, but no message row
// with status "A" to send them.
[[nodiscard]] QString noActiveMessage(qint32 campanha);

// The codes of the campaign's rows (whatsap_disparo.codigo), of its company.
[[nodiscard]] QSet<qint32> rows(TBotDAO& dao, const CampaignRef& campaign);

// The status of each of the campaign's rows (empty when the campaign has no row of its
// company; a null status reads as "").
[[nodiscard]] QStringList statuses(TBotDAO& dao, const CampaignRef& campaign);

struct Counts {
    qint64 enviados = 0;   // links sent ("S")
    qint64 cancelados = 0; // links given up ("C")
    qint64 pendentes = 0;  // links still pending ("N")
    // Pending links that a dispatch does not reach: the contact is inactive or has no
    // WhatsApp.
    qint64 pendentesForaDoAlcance = 0;
    // Contacts whose link was given up and that are now inactive: the gateway reported the
    // number as not on WhatsApp.
    qint64 inativados = 0;
    // The given-up links split by their contact: made inactive (the number is not on
    // WhatsApp), or still active: given up for a number that cannot be a WhatsApp number
    // (invalidos, by problem), or because the gateway failed (comErro). Active ones may be
    // re-opened. A link whose contact is gone, or is neither, is in none.
    qint64 semWhatsApp = 0;
    qint64 comErro = 0;
    recipientrules::ProblemCounts invalidos;
    // Of the links sent, those recorded without a send: the recipient had the message already.
    qint64 duplicados = 0;
    // The given-up links of active contacts, which a re-opening gives back to the dispatch.
    [[nodiscard]] qint64 reopenable() const { return comErro + invalidos.total(); }
};
[[nodiscard]] Counts counts(TBotDAO& dao, qint32 campanha);

// One link of the campaign to a contact, with the contact's data (empty when the contact row
// is gone) and the date and time of its outcome (null while pending).
struct Link {
    qint32 disparo = 0;
    qint32 contato = 0;
    QString nome;
    QString telefone;
    QString id_whatsap;
    QString ativo; // the contact's "S" active, "N" made inactive
    QString enviado;
    QDate data;
    QTime hora;
};
// The campaign's links a page at a time, ordered by message row and contact: each page is a
// statement of its own that reads only its links (by the links' key), so that a campaign of
// any size is read with little memory. A link changed between two pages shows as it is when
// its page is read; each link comes once.
class LinkPages {
public:
    // `notSentOnly`: only the links not sent. Reads the campaign's message rows. The
    // logged-in company's campaign, or any company's.
    LinkPages(TBotDAO& dao, qint32 campanha, bool notSentOnly);
    LinkPages(TBotDAO& dao, const CampaignRef& campaign, bool notSentOnly);
    LinkPages(const LinkPages&) = delete;
    LinkPages& operator=(const LinkPages&) = delete;

    // The next links, at most `limit` (at least 1); empty once all have been read.
    [[nodiscard]] QList<Link> next(int limit);
    [[nodiscard]] bool atEnd() const { return m_row >= m_rows.size(); }

private:
    TBotDAO& m_dao;
    qint32 m_empresa;
    bool m_notSentOnly;
    QList<qint32> m_rows; // the campaign's message rows, in order
    qsizetype m_row = 0;  // the one being read
    qint32 m_after;       // its last contact read
};

// Every link, ordered by message row and contact, read `pageSize` at a time.
void forEachLink(TBotDAO& dao, qint32 campanha, const std::function<void(const Link&)>& visit,
                 int pageSize = 1000);
// The same for a campaign of any company.
void forEachLink(TBotDAO& dao, const CampaignRef& campaign,
                 const std::function<void(const Link&)>& visit, int pageSize = 1000);

// What became of a link, as the results window names it.
enum class Outcome { Enviado, SemWhatsApp, ComErro, Cancelado, Pendente, EmDuvida, Invalido };
// "enviado", "sem WhatsApp", "com erro", "cancelado", "pendente", "em dúvida", "inválido".
[[nodiscard]] QString outcomeText(Outcome outcome);

// A link that was not sent, with what became of it and when (the database's date and time of
// the outcome; for a send in doubt, when it went out; null while simply pending).
struct NotSent {
    Link link;
    Outcome outcome = Outcome::Pendente;
    QDateTime momento;
    recipientrules::Problem problem = recipientrules::Problem::None; // of an Invalido
};

// When each send in doubt of the campaign went out (this computer's journal), by its link
// (message row, contact).
using Doubts = QHash<QPair<qint32, qint32>, QDateTime>;
[[nodiscard]] Doubts doubts(TBotDAO& dao, qint32 campanha);

// What became of `link`, one not sent.
[[nodiscard]] NotSent notSent(const Link& link, const Doubts& doubts);

// What the results window shows of a campaign besides its links not sent (LinkPages): the
// counts and the sends in doubt among the pending links.
struct Summary {
    Counts counts;
    Doubts doubts;
    qint64 emDuvida = 0;
};
[[nodiscard]] Summary summary(TBotDAO& dao, qint32 campanha);

} // namespace campaignreport
