#pragma once

#include "RecipientRules.h"
#include "storage/CampaignRef.h"

#include <QPair>
#include <QSet>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class DbConnection;
class TBotDAO;

// What the recipient rules say about a campaign's links, from the database alone: the letters
// and the contacts' phones, read again with the same rules the run applied. A link recorded
// "S" whose recipient an earlier "S" link of the campaign already had is a duplicate (the run
// recorded it without a send); a link recorded "C" whose contact is still active and whose
// phone cannot be a WhatsApp number is an invalid number (the run recorded it without a send).
namespace campaignreport {

struct Link;
using LinkKey = QPair<qint32, qint32>; // disparo, contato

// Who has the campaign's message: the first link recorded "S" of each recipient (by the date
// and time of its outcome, then by message row and contact).
[[nodiscard]] recipientrules::Takers takers(TBotDAO& dao, const CampaignRef& campaign);

// A link recorded "S" as the order of outcomes sees it.
struct SentLinkRow {
    qint32 disparo = 0;
    qint32 contato = 0;
    QString nome;
    QString telefone;
    qint64 momento = 0; // milliseconds of its date and time; a link without a date is earliest
};
// Every link of the campaign recorded "S", message row by row and contact by contact, read a
// page at a time (a large campaign's links are never held whole).
void forEachSentLink(DbConnection& con, const CampaignRef& campaign,
                     const std::function<void(const SentLinkRow&)>& visit);
// The campaign's message rows of its company, in the order a run takes their contacts.
[[nodiscard]] std::vector<qint32> rowCodes(DbConnection& con, const CampaignRef& campaign);
// No fewer than the campaign's links: the sum of its rows' ranges of contacts, read off the
// links' primary key at once (a count of a million links takes the server a second).
[[nodiscard]] qint64 linkBound(DbConnection& con, const std::vector<qint32>& rows);
// How many links a page of them holds (KESTROVA_CONTACT_PAGE, as for the pending contacts).
[[nodiscard]] int linkPageSize();

// The first taker of a recipient, compact: what the run's duplicate check keeps.
struct FirstTaker {
    quint64 numero = 0;
    qint64 momento = 0;
    qint32 disparo = 0;
    qint32 contato = 0;
    // By number, then in the order of outcomes.
    [[nodiscard]] bool operator<(const FirstTaker& other) const;
};
// The first "S" link of each valid recipient, ordered by number (a deque: a large campaign's
// takers are never copied whole to grow).
[[nodiscard]] std::deque<FirstTaker> firstTakers(DbConnection& con, const CampaignRef& campaign);
// The first "S" link of `numero`, if it has one: read through every sent link.
[[nodiscard]] std::optional<FirstTaker> firstTakerOf(DbConnection& con, const CampaignRef& campaign,
                                                     quint64 numero);
// A contact's name (empty when it is gone).
[[nodiscard]] QString contactName(DbConnection& con, qint32 contato);

// The problem of a link given up for its number; nothing for any other link.
[[nodiscard]] std::optional<recipientrules::Problem> invalidProblem(const Link& link);

struct RecipientTally {
    QSet<LinkKey> duplicates;              // "S" links recorded for a recipient that had it
    recipientrules::ProblemCounts invalid; // "C" links given up for their number
};
// The tally of the logged-in company's campaign `campanha`.
[[nodiscard]] RecipientTally recipientTally(TBotDAO& dao, qint32 campanha);

} // namespace campaignreport
