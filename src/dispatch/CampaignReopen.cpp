#include "CampaignReopen.h"

#include "CampaignLock.h"
#include "CampaignReport.h"
#include "DispatchStatements.h"
#include "common/AppError.h"
#include "storage/uBotDAO.h"

#include <QSqlQuery>

namespace campaignreopen {

namespace {

// Whether a run of this process holds the campaign's lock on the same connection (the
// server would grant it again to that connection).
bool heldHere(DbConnection& con, const QString& lockName) {
    QSqlQuery q =
        con.execute(QStringLiteral("select coalesce(is_used_lock(:nome) = connection_id(), 0)"),
                    {{QStringLiteral("nome"), lockName}}, true);
    return q.next() && q.value(0).toInt() == 1;
}

} // namespace

qint64 reopenErrored(TBotDAO& dao, qint32 campanha) {
    // A run under way would finish the campaign over the links given back to it.
    CampaignLock lock(dao.con, dao.codigo_cliente, campanha);
    const bool runsHere =
        heldHere(dao.con, CampaignLock::nameFor(dao.con.database().value_or(QString()),
                                                dao.codigo_cliente, campanha));
    if (runsHere || !lock.acquire())
        throw AppError(QStringLiteral("A campanha %1 está sendo disparada; nada foi reaberto. "
                                      "Espere o disparo terminar ou pause-o (Parar serviço) e "
                                      "tente de novo.")
                           .arg(campanha));
    const qint64 errored = campaignreport::counts(dao, campanha).reopenable();
    if (errored == 0)
        return 0;
    const SqlParams params{{QStringLiteral("campanha"), campanha},
                           {QStringLiteral("cliente"), dao.codigo_cliente}};
    dao.con.executeTogether(
        {{dispatchsql::ReopenErrored, params}, {dispatchsql::Unfinish, params}});
    return errored;
}

} // namespace campaignreopen
