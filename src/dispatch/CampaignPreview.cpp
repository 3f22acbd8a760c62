#include "CampaignPreview.h"

#include "CampaignRecipients.h"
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

CampaignPreview read(TBotDAO& dao, qint32 campanha, int shown, const SendingRules& rules,
                     const Clock& clock) {
    const CampaignRef campaign{dao.codigo_cliente, campanha};
    if (campaignreport::statuses(dao.con, campaign).isEmpty())
        throw PreviewRefused(campaignreport::notOwned(campanha));
    DbQuery contacts(u"qprevia_contatos"_s, dao.con);
    openLike(contacts, dao.qdisparo_clientes, dao, campanha);
    CampaignPreview preview;
    preview.campanha = campanha;
    preview.situacao = campaignreport::counts(dao, campanha).outcomes;
    preview.pending = contacts.recordCount();
    if (contacts.isEmpty())
        return preview;
    DbQuery messages(u"qprevia_mensagens"_s, dao.con);
    openLike(messages, dao.qdisparos, dao, campanha);
    if (messages.isEmpty())
        throw PreviewRefused(campaignreport::noActiveMessage(campanha));

    // Message rows rotate over the contacts as in a run. As the run does, a number that cannot
    // be a WhatsApp number is not sent, nor one that already has the campaign (from an earlier
    // run, or from an earlier contact if that one's send goes through).
    recipientrules::Takers takers = campaignreport::takers(dao.con, campaign);
    for (int row = 0; row < contacts.recordCount(); ++row) {
        contacts.moveTo(row);
        const QString nome = contacts.asString(u"nome"_s);
        const QString telefone = contacts.asString(u"telefone"_s);
        const recipientrules::Recipient recipient = recipientrules::of(telefone);
        QString situacao;
        if (!recipient.valid()) {
            preview.invalid.add(recipient.problem);
            situacao = recipientrules::notSentText(recipient);
        } else if (const auto taker = takers.takenBy(recipient.numero)) {
            ++preview.duplicates;
            situacao = recipientrules::duplicateText(*taker);
        } else {
            ++preview.toSend;
            preview.landlines += recipient.landline ? 1 : 0;
            takers.take(recipient.numero, nome, contacts.asInteger(u"contato"_s));
        }
        if (row >= shown)
            continue;
        messages.moveTo(row % messages.recordCount());
        const QString midia = messages.asString(u"url"_s);
        preview.messages.push_back(
            {nome, telefone, recipient.numero, situacao,
             composeMessage(nome, messages.asString(u"titulo"_s), messages.asString(u"texto"_s)),
             midia, mediaKind(midia)});
    }

    const dailylimit::Day today =
        rules.dailyLimit > 0 ? dailylimit::today(dao.con, campaign.empresa) : dailylimit::Day{};
    // The pacing a run started now would take.
    preview.estimatedEnd = endestimate::estimate(
        preview.toSend, Pacing::read(dao.con, campaign.empresa), rules, today, clock);
    return preview;
}

} // namespace campaignpreview
