#include "CampaignReopen.h"

#include "CampaignLock.h"
#include "CampaignReport.h"
#include "DispatchStatements.h"
#include "common/AppError.h"
#include "storage/uBotDAO.h"

namespace campaignreopen {

qint64 reopenErrored(TBotDAO& dao, qint32 campanha) {
    // A run under way elsewhere would finish the campaign over the links given back to it.
    CampaignLock lock(dao.con, dao.codigo_cliente, campanha);
    if (!lock.acquire())
        throw AppError(QStringLiteral("A campanha %1 está sendo disparada em outro processo ou "
                                      "computador; nada foi reaberto. Espere esse disparo "
                                      "terminar ou pause-o e tente de novo.")
                           .arg(campanha));
    const qint64 errored = campaignreport::counts(dao, campanha).comErro;
    if (errored == 0)
        return 0;
    const SqlParams params{{QStringLiteral("campanha"), campanha},
                           {QStringLiteral("cliente"), dao.codigo_cliente}};
    dao.con.executeTogether(
        {{dispatchsql::ReopenErrored, params}, {dispatchsql::Unfinish, params}});
    return errored;
}

} // namespace campaignreopen
