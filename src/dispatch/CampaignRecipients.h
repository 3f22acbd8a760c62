#pragma once

#include "RecipientRules.h"
#include "storage/CampaignRef.h"

#include <QPair>
#include <QSet>
#include <optional>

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
[[nodiscard]] recipientrules::Takers takers(DbConnection& connection, const CampaignRef& campaign);

// The problem of a link given up for its number; nothing for any other link.
[[nodiscard]] std::optional<recipientrules::Problem> invalidProblem(const Link& link);

struct RecipientTally {
    QSet<LinkKey> duplicates;              // "S" links recorded for a recipient that had it
    recipientrules::ProblemCounts invalid; // "C" links given up for their number
};
// The tally of a company's campaign, and of the logged-in company's campaign `campanha`.
[[nodiscard]] RecipientTally recipientTally(DbConnection& connection, const CampaignRef& campaign);
[[nodiscard]] RecipientTally recipientTally(TBotDAO& dao, qint32 campanha);

} // namespace campaignreport
