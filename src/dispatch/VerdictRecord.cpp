#include "VerdictRecord.h"

#include "DispatchStatements.h"
#include "RecipientRules.h"
#include "storage/DbConnection.h"
#include "storage/DeliveryJournal.h"

using namespace Qt::StringLiterals;
using namespace dispatchsql;

VerdictRecord VerdictRecord::now(qint32 empresa, qint32 disparo, qint32 contato, const QString& id,
                                 const QString& enviado, bool desativar) {
    VerdictRecord record;
    record.disparo = disparo;
    record.contato = contato;
    record.id = id;
    record.enviado = enviado;
    record.desativar = desativar;
    record.empresa = empresa;
    return record;
}

VerdictRecord VerdictRecord::fromJournal(const JournalEntry& entry) {
    VerdictRecord record;
    record.disparo = entry.disparo;
    record.contato = entry.contato;
    // The number rule gives the number the message went to from the phone the entry keeps.
    record.id = recipientrules::recipientNumber(entry.telefone);
    record.enviado = entry.enviado;
    record.desativar = entry.notOnWhatsApp;
    record.momento = entry.writtenAt;
    return record;
}

void recordVerdict(DbConnection& con, const VerdictRecord& verdict) {
    SqlParams params{{u"enviado"_s, verdict.enviado},
                     {u"id"_s, verdict.id.isEmpty() ? QVariant() : QVariant(verdict.id)},
                     {u"desativar"_s, verdict.desativar ? 1 : 0},
                     {u"disparo"_s, verdict.disparo},
                     {u"contato"_s, verdict.contato}};
    const bool later = verdict.momento.isValid();
    if (later)
        // The instant goes, the server converts it.
        params.emplace_back(u"instante"_s, verdict.momento.toSecsSinceEpoch());
    else
        params.emplace_back(u"cliente"_s, verdict.empresa);
    // Runs once per contact: kept prepared on the connection.
    con.run(later ? RecordVerdictAt : RecordVerdict, params, true);
}
