#include "CampaignPreview.h"

#include "CampaignReport.h"
#include "DailyLimit.h"
#include "EndEstimate.h"
#include "MessageText.h"
#include "Pacing.h"
#include "SendingRules.h"
#include "storage/uBotDAO.h"

using namespace Qt::StringLiterals;

namespace campaignpreview {

namespace {

// A query of its own with the statement and fields of the data module's `of`, so that the
// preview reads what a run reads without moving the run's own queries.
void openLike(DbQuery& q, const DbQuery& of, const TBotDAO& dao, qint32 campanha) {
    q.setSql(of.sql());
    q.setFields(of.fieldDefs());
    if (of.sql().contains(u":campanha"_s))
        q.setParam(u"campanha"_s, campanha);
    q.setParam(u"cliente"_s, dao.codigo_cliente);
    q.open();
}

} // namespace

CampaignPreview read(TBotDAO& dao, qint32 campanha, int contatos, const SendingRules& rules,
                     const Clock& clock) {
    if (campaignreport::statuses(dao, {dao.codigo_cliente, campanha}).isEmpty())
        throw PreviewRefused(campaignreport::notOwned(campanha));
    DbQuery contacts(u"qprevia_contatos"_s, dao.con);
    openLike(contacts, dao.qdisparo_clientes, dao, campanha);
    CampaignPreview preview;
    preview.campanha = campanha;
    preview.situacao = campaignreport::counts(dao, campanha).outcomes;
    preview.pendentes = contacts.recordCount();
    if (contacts.isEmpty())
        return preview;
    DbQuery messages(u"qprevia_mensagens"_s, dao.con);
    openLike(messages, dao.qdisparos, dao, campanha);
    if (messages.isEmpty())
        throw PreviewRefused(campaignreport::noActiveMessage(campanha));

    // Message rows rotate over the contacts as in a run; a contact without digits is passed
    // over, and nothing is sent to it.
    int sends = 0;
    for (int row = 0; row < contacts.recordCount(); ++row) {
        contacts.moveTo(row);
        const QString telefone = contacts.asString(u"telefone"_s);
        const QString numero = recipientNumber(telefone);
        if (!numero.isEmpty())
            ++sends;
        if (row >= contatos)
            continue;
        messages.moveTo(row % messages.recordCount());
        const QString nome = contacts.asString(u"nome"_s);
        const QString midia = messages.asString(u"url"_s);
        preview.contatos.push_back(
            {nome, telefone, numero,
             composeMessage(nome, messages.asString(u"titulo"_s), messages.asString(u"texto"_s)),
             midia, mediaKind(midia)});
    }

    DbQuery config(u"qprevia_configuracao"_s, dao.con);
    openLike(config, dao.qconfiguracao, dao, campanha);
    config.first();
    const dailylimit::Day today =
        rules.dailyLimit > 0 ? dailylimit::today(dao, dao.codigo_cliente) : dailylimit::Day{};
    preview.termino = endestimate::estimate(sends, Pacing::of(config), rules, today, clock);
    return preview;
}

} // namespace campaignpreview
