#include "VerdictRecord.h"

#include "DispatchStatements.h"
#include "storage/DbConnection.h"
#include "storage/DeliveryJournal.h"

using namespace Qt::StringLiterals;
using namespace dispatchsql;

VerdictRecord VerdictRecord::now(qint32 empresa, qint32 disparo, qint32 contato,
                                 const QString& enviado, bool desativar) {
    VerdictRecord record;
    record.disparo = disparo;
    record.contato = contato;
    record.enviado = enviado;
    record.desativar = desativar;
    record.empresa = empresa;
    return record;
}

VerdictRecord VerdictRecord::fromJournal(const JournalEntry& entry) {
    VerdictRecord record;
    record.disparo = entry.disparo;
    record.contato = entry.contato;
    record.enviado = entry.enviado;
    record.desativar = entry.desativar;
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
        contact.emplace_back(u"disparo"_s, verdict.disparo);
        contact.emplace_back(u"cliente"_s, verdict.empresa);
    }
    const QString& recordLink = later ? RecordSentAt : RecordSent;
    if (verdict.desativar)
        con.executeTogether({{recordLink, link}, {later ? DeactivateLater : Deactivate, contact}});
    else
        // Runs once per contact: kept prepared on the connection.
        con.run(recordLink, link, true);
}
