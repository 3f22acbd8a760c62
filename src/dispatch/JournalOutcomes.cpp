#include "JournalOutcomes.h"

#include "DispatchStatements.h"
#include "VerdictRecord.h"
#include "storage/CampaignStatus.h"
#include "storage/uBotDAO.h"

using namespace Qt::StringLiterals;
using namespace dispatchsql;

namespace journaloutcomes {

QString pathFor(const TBotDAO& dao) {
    return pathFor(dao.con);
}

QString pathFor(const DbConnection& con) {
    return DeliveryJournal::pathFor(con.hostName().value_or(QString()), con.port().value_or(0),
                                    con.database().value_or(QString()));
}

int apply(DbConnection& con, DeliveryJournal& journal) {
    if (!journal.hasOutcomes())
        return 0;
    int applied = 0;
    for (const JournalEntry& entry : journal.outcomes()) {
        // With the time the verdict came back, not the time it is recorded.
        recordVerdict(con, VerdictRecord::fromJournal(entry));
        journal.markApplied(entry.id);
        ++applied;
    }
    return applied;
}

int dropSettled(DbConnection& con, DeliveryJournal& journal) {
    int dropped = 0;
    for (const JournalEntry& entry : journal.doubts()) {
        QSqlQuery q = con.execute(
            LinkState, {{u"disparo"_s, entry.disparo}, {u"contato"_s, entry.contato}}, true);
        const bool open = q.next() && q.value(0).toString() == contactstatus::Pending &&
                          q.value(1).toString() != campaignstatus::Finished;
        if (open)
            continue;
        journal.forget(entry.id);
        ++dropped;
    }
    for (const qint32 disparo : journal.appliedRows()) {
        QSqlQuery q = con.execute(RowStatus, {{u"disparo"_s, disparo}}, true);
        if (!q.next() || q.value(0).toString() == campaignstatus::Finished)
            journal.forgetApplied(disparo);
    }
    return dropped;
}

QList<JournalEntry> reapplyLost(DbConnection& con, DeliveryJournal& journal, qint32 campanha,
                                const std::function<bool(const JournalEntry&)>& isPending) {
    QList<JournalEntry> lost;
    for (const JournalEntry& entry : journal.applied(campanha)) {
        if (!isPending(entry))
            continue;
        recordVerdict(con, VerdictRecord::fromJournal(entry));
        lost << entry;
    }
    return lost;
}

void forgetSettled(DeliveryJournal& journal, const QSet<qint32>& rows) {
    for (const qint32 disparo : rows)
        journal.forgetApplied(disparo);
}

int applyAtStart(TBotDAO& dao) {
    const auto journal = DeliveryJournal::openExisting(pathFor(dao));
    if (!journal)
        return 0;
    const int applied = apply(dao.con, *journal);
    (void)dropSettled(dao.con, *journal);
    return applied;
}

namespace {

// The entries whose link is still pending in the database.
QList<JournalEntry> stillPending(DbConnection& con, qint32 empresa,
                                 const QList<JournalEntry>& entries) {
    QList<JournalEntry> pending;
    for (const JournalEntry& entry : entries) {
        QSqlQuery q = con.execute(
            LinkOfCompany,
            {{u"disparo"_s, entry.disparo}, {u"contato"_s, entry.contato}, {u"cliente"_s, empresa}},
            true);
        if (q.next() && q.value(0).toString() == contactstatus::Pending)
            pending << entry;
    }
    return pending;
}

} // namespace

QList<JournalEntry> doubts(DbConnection& con, const CampaignRef& campaign) {
    const auto journal = DeliveryJournal::openExisting(pathFor(con));
    return journal ? stillPending(con, campaign.empresa, journal->doubts(campaign.campanha))
                   : QList<JournalEntry>();
}

QList<JournalEntry> doubts(TBotDAO& dao, qint32 campanha) {
    return doubts(dao.con, {dao.codigo_cliente, campanha});
}

QList<JournalEntry> waiting(TBotDAO& dao, qint32 campanha) {
    const auto journal = DeliveryJournal::openExisting(pathFor(dao));
    if (!journal)
        return {};
    QList<JournalEntry> ofCampaign;
    for (const JournalEntry& entry : journal->outcomes())
        if (entry.campanha == campanha)
            ofCampaign << entry;
    return stillPending(dao.con, dao.codigo_cliente, ofCampaign);
}

} // namespace journaloutcomes
