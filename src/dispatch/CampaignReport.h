#pragma once

#include "Outcomes.h"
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
#include <utility>

class DbConnection;
class TBotDAO;

// What the database says about one campaign of a company: the status of its rows, and the
// outcome of its links to contacts (whatsap_disparo_contatos). Only rows whose `empresa` is the
// campaign's company count; another company's campaign looks like none. The forms that take the
// data module and a campaign number are for the logged-in company's campaign.
namespace campaignreport {

// "A campanha N não existe para esta empresa.": a campaign number the logged-in company does
// not have (another company's may share it) is refused with it.
[[nodiscard]] QString notOwned(qint32 campanha);
// "A campanha N não tem mensagem ativa para enviar.": pending contacts, but no message row
// with status "A" to send them.
[[nodiscard]] QString noActiveMessage(qint32 campanha);

// The codes of the campaign's rows (whatsap_disparo.codigo), of its company.
[[nodiscard]] QSet<qint32> rows(DbConnection& connection, const CampaignRef& campaign);

// The status of each of the campaign's rows (empty when the campaign has no row of its
// company; a null status reads as "").
[[nodiscard]] QStringList statuses(DbConnection& connection, const CampaignRef& campaign);
[[nodiscard]] QStringList statuses(TBotDAO& dao, const CampaignRef& campaign);

// What became of the campaign's contacts, and who was made inactive; the one count of a
// campaign that every window, line and command shows.
struct Counts {
    OutcomeCounts outcomes;
    // Contacts given up and made inactive: the gateway reported the number as not on
    // WhatsApp (a contact linked twice counts once).
    qint64 deactivated = 0;
    // The inválidos by the number's problem.
    recipientrules::ProblemCounts invalid;
    // Whether the campaign has a message row that a dispatch sends.
    bool hasActiveMessage = false;
    // The given-up links of active contacts, which a re-opening gives back to the dispatch.
    [[nodiscard]] qint64 reopenable() const { return outcomes.failed + outcomes.invalid; }
};
// The campaign's counts as the database and this computer's journal (the sends in doubt) hold
// them now. Database errors propagate.
[[nodiscard]] Counts counts(DbConnection& connection, const CampaignRef& campaign);
// The logged-in company's campaign.
[[nodiscard]] Counts counts(TBotDAO& dao, qint32 campanha);

// One link of the campaign to a contact, with the contact's data (empty when the contact row
// is gone) and the date and time of its outcome (null while pending).
struct Link {
    qint32 disparo = 0;
    qint32 contato = 0;
    QString nome;
    QString telefone;
    QString id_whatsap;
    QString ativo;    // the contact's "S" active, "N" made inactive
    QString whatsapp; // the contact's "S" on WhatsApp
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
    LinkPages(DbConnection& connection, const CampaignRef& campaign, bool notSentOnly);
    LinkPages(const LinkPages&) = delete;
    LinkPages& operator=(const LinkPages&) = delete;

    // The next links, at most `limit` (at least 1); empty once all have been read.
    [[nodiscard]] QList<Link> next(int limit);
    [[nodiscard]] bool atEnd() const { return m_row >= m_rows.size(); }

private:
    DbConnection& m_connection;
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
void forEachLink(DbConnection& connection, const CampaignRef& campaign,
                 const std::function<void(const Link&)>& visit, int pageSize = 1000);

// When each send in doubt of the campaign went out (this computer's journal), by its link
// (message row, contact).
using Doubts = QHash<QPair<qint32, qint32>, QDateTime>;
[[nodiscard]] Doubts doubts(TBotDAO& dao, qint32 campanha);

// What tells one link's outcome beyond its own row: the campaign's sends in doubt (when each
// went out) and whether it has a message row to send.
class LinkOutcomes {
public:
    LinkOutcomes() = default;
    LinkOutcomes(Doubts doubts, bool hasActiveMessage)
        : m_doubts(std::move(doubts)), m_hasActiveMessage(hasActiveMessage) {}
    // `counts` are the campaign's, read just before.
    LinkOutcomes(TBotDAO& dao, qint32 campanha, const Counts& counts);
    [[nodiscard]] Outcome of(const Link& link) const;
    // When the outcome came about: recorded, or for a send in doubt when it went out; null
    // while simply pending.
    [[nodiscard]] QDateTime when(const Link& link) const;

private:
    Doubts m_doubts;
    bool m_hasActiveMessage = false;
};

// A link that was not sent, with what became of it and when.
struct NotSent {
    Link link;
    Outcome outcome = Outcome::Pending;
    QDateTime happenedAt;
    recipientrules::Problem problem = recipientrules::Problem::None; // of an Invalid
};

// What became of `link`, one not sent.
[[nodiscard]] NotSent notSent(const Link& link, const LinkOutcomes& outcomes);

// What the results window shows of a campaign besides its links not sent (LinkPages): the
// counts, and what tells the outcome of each link.
struct Summary {
    Counts counts;
    LinkOutcomes outcomes;
};
[[nodiscard]] Summary summary(TBotDAO& dao, qint32 campanha);

} // namespace campaignreport
