#pragma once

#include "storage/DeliveryJournal.h"

#include <QList>
#include <QSet>
#include <functional>
#include <memory>

struct CampaignRef;
class DbConnection;
class TBotDAO;

// The dispatch journal of the database the data module is set up for, and what it holds for
// the database: verdicts still to be recorded, sends in doubt.
namespace journaloutcomes {

// The journal file for the connection's database settings (the data module's).
[[nodiscard]] QString pathFor(const DbConnection& connection);
[[nodiscard]] QString pathFor(const TBotDAO& dao);

// Records in the database, oldest first, the verdicts the journal holds that the database has
// not taken yet. Returns how many. Database errors propagate; what was not applied stays.
int apply(DbConnection& connection, DeliveryJournal& journal);

// Forgets the sends in doubt that need no decision any more: their contact is no longer
// pending, or their campaign is finished (the journal keeps names and phone numbers no longer
// than that). Those still pending stay until the user says what to do. Applied verdicts go
// when their campaign row is finished or gone. Returns how many sends in doubt went.
// Database errors propagate.
int dropSettled(DbConnection& connection, DeliveryJournal& journal);

// The verdicts the journal holds as applied for campaign `campanha` whose link `isPending`
// says the server shows pending again (a failover lost them): recorded once more, never sent
// again. Returns them. Database errors propagate.
QList<JournalEntry> reapplyLost(DbConnection& connection, DeliveryJournal& journal, qint32 campanha,
                                const std::function<bool(const JournalEntry&)>& isPending);

// Forgets the applied verdicts of the campaign's message rows `rows`: it was finished after the
// server was seen to hold them all.
void forgetSettled(DeliveryJournal& journal, const QSet<qint32>& rows);

// At start-up, when there is a journal: applies the verdicts it holds and drops what is
// settled (dropSettled). Touches neither the disk nor the database when there is none.
// Returns how many verdicts were applied.
int applyAtStart(TBotDAO& dao);

// The campaign's sends in doubt whose link is its company's and still pending in the database,
// oldest first (none when there is no journal); the second form for the logged-in company's.
[[nodiscard]] QList<JournalEntry> doubts(DbConnection& connection, const CampaignRef& campaign);
[[nodiscard]] QList<JournalEntry> doubts(TBotDAO& dao, qint32 campanha);

// The campaign's verdicts that the journal holds and the database has not taken yet (its link
// is still pending there), oldest first; none when there is no journal. Only reads.
[[nodiscard]] QList<JournalEntry> waiting(TBotDAO& dao, qint32 campanha);

} // namespace journaloutcomes
