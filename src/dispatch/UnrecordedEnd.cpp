#include "UnrecordedEnd.h"

#include "CampaignReport.h"
#include "DispatchStatements.h"
#include "JournalOutcomes.h"
#include "storage/CampaignStatus.h"
#include "storage/DbConnection.h"
#include "storage/DeliveryJournal.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace dispatchsql;

namespace unrecordedend {

bool finishIfSettled(DbConnection& connection, DeliveryJournal& journal,
                     const CampaignRef& campaign) {
    const QStringList statuses = campaignreport::statuses(connection, campaign);
    if (std::all_of(statuses.cbegin(), statuses.cend(),
                    [](const QString& status) { return status == campaignstatus::Finished; }))
        return false;
    const QSet<qint32> rows = campaignreport::rows(connection, campaign);
    for (const JournalEntry& entry : journal.doubts(campaign.campanha))
        if (rows.contains(entry.disparo))
            return false;
    const SqlParams params{{u"campanha"_s, campaign.campanha}, {u"cliente"_s, campaign.empresa}};
    QSqlQuery settled = connection.execute(SettledLinks, params, true);
    if (!settled.next() || settled.value(0).toLongLong() == 0)
        return false;
    connection.run(Finish, params, true);
    journaloutcomes::forgetSettled(journal, rows);
    return true;
}

} // namespace unrecordedend
