#include "VerdictRecord.h"

#include "DispatchStatements.h"
#include "storage/DbConnection.h"
#include "storage/DeliveryJournal.h"

using namespace Qt::StringLiterals;
using namespace dispatchsql;

VerdictRecord VerdictRecord::fromJournal(const JournalEntry& entry) {
    VerdictRecord record{entry.disparo, entry.contato, entry.enviado, entry.desativar};
    record.momento = entry.momento;
    return record;
}

void recordVerdict(DbConnection& con, const VerdictRecord& verdict) {
    SqlParams link{{u"enviado"_s, verdict.enviado},
                   {u"disparo"_s, verdict.disparo},
                   {u"contato"_s, verdict.contato}};
    SqlParams contact{{u"contato"_s, verdict.contato}};
    const bool later = verdict.momento.isValid();
    if (later) {
        // The instant goes, the server converts it.
        link.emplace_back(u"instante"_s, verdict.momento.toSecsSinceEpoch());
    } else {
        link.emplace_back(u"cliente"_s, verdict.empresa);
        contact.emplace_back(u"cliente"_s, verdict.empresa);
    }
    const QString& recordLink = later ? RecordSentAt : RecordSent;
    if (verdict.desativar)
        con.executeTogether({{recordLink, link}, {later ? DeactivateLater : Deactivate, contact}});
    else
        // Runs once per contact: kept prepared on the connection.
        con.run(recordLink, link, true);
}
