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

// At start-up: applies what the journal holds when there is a journal with verdicts waiting;
// touches neither the disk nor the database otherwise. Returns how many were applied.
int applyAtStart(TBotDAO& dao);

// The campaign's sends in doubt whose link is still pending in the database, oldest first
// (none when there is no journal).
[[nodiscard]] QList<JournalEntry> doubts(TBotDAO& dao, qint32 campanha);

// The campaign's verdicts that the journal holds and the database has not taken yet (its link
// is still pending there), oldest first; none when there is no journal. Only reads.
[[nodiscard]] QList<JournalEntry> waiting(TBotDAO& dao, qint32 campanha);

} // namespace journaloutcomes
