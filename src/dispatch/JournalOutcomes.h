#pragma once

#include "storage/DeliveryJournal.h"

#include <QList>
#include <memory>

class TBotDAO;

// The dispatch journal of the database the data module is set up for, and what it holds for
// the database: verdicts still to be recorded, sends in doubt.
namespace journaloutcomes {

// The journal file for the data module's database settings.
[[nodiscard]] QString pathFor(const TBotDAO& dao);

// Records in the database, oldest first, the verdicts the journal holds that the database has
// not taken yet. Returns how many. Database errors propagate; what was not applied stays.
int apply(TBotDAO& dao, DeliveryJournal& journal);

// Forgets the sends in doubt that need no decision any more: their contact is no longer
// pending, or their campaign is finished (the journal keeps names and phone numbers no longer
// than that). Those still pending stay until the user says what to do. Returns how many went.
// Database errors propagate.
int dropSettled(TBotDAO& dao, DeliveryJournal& journal);

// At start-up, when there is a journal: applies the verdicts it holds and drops what is
// settled (dropSettled). Touches neither the disk nor the database when there is none.
// Returns how many verdicts were applied.
int applyAtStart(TBotDAO& dao);

// The campaign's sends in doubt whose link is the logged-in company's and still pending in the
// database, oldest first (none when there is no journal).
[[nodiscard]] QList<JournalEntry> doubts(TBotDAO& dao, qint32 campanha);

// The campaign's verdicts that the journal holds and the database has not taken yet (its link
// is still pending there), oldest first; none when there is no journal. Only reads.
[[nodiscard]] QList<JournalEntry> waiting(TBotDAO& dao, qint32 campanha);

} // namespace journaloutcomes
