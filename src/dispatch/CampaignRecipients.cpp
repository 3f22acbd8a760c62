#include "CampaignRecipients.h"

#include "CampaignReport.h"
#include "DispatchStatements.h"
#include "storage/CampaignStatus.h"
#include "storage/uBotDAO.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace campaignreport {

namespace {

// A link recorded "S", in the order its outcomes came.
struct SentLink {
    QString numero;
    QString nome;
    QDateTime momento;
    LinkKey key;
    [[nodiscard]] bool operator<(const SentLink& other) const {
        // A link without a date (recorded by hand) counts as the earliest.
        return std::tie(momento, key) < std::tie(other.momento, other.key);
    }
};

// The campaign's "S" links with a valid recipient, earliest first.
QList<SentLink> sentLinks(DbConnection& connection, const CampaignRef& campaign,
                          const std::function<void(const Link&)>& visitOther = {}) {
    QList<SentLink> sent;
    forEachLink(connection, campaign, [&sent, &visitOther](const Link& link) {
        if (link.enviado != contactstatus::Sent) {
            if (visitOther)
                visitOther(link);
            return;
        }
        const recipientrules::Recipient recipient = recipientrules::of(link.telefone);
        if (recipient.valid())
            sent.push_back({recipient.numero,
                            link.nome,
                            QDateTime(link.data, link.hora),
                            {link.disparo, link.contato}});
    });
    std::stable_sort(sent.begin(), sent.end());
    return sent;
}

} // namespace

recipientrules::Takers takers(DbConnection& connection, const CampaignRef& campaign) {
    // Only the links sent: the server leaves out the rest of a large campaign.
    QSqlQuery q = connection.execute(
        dispatchsql::CampaignSentLinks,
        {{u"campanha"_s, campaign.campanha}, {u"cliente"_s, campaign.empresa}}, true);
    QList<SentLink> sent;
    while (q.next()) {
        const recipientrules::Recipient recipient = recipientrules::of(q.value(3).toString());
        if (recipient.valid())
            sent.push_back({recipient.numero,
                            q.value(2).toString(),
                            QDateTime(q.value(4).toDate(), q.value(5).toTime()),
                            {q.value(0).toInt(), q.value(1).toInt()}});
    }
    std::stable_sort(sent.begin(), sent.end());
    recipientrules::Takers result;
    for (const SentLink& link : sent)
        result.take(link.numero, link.nome, link.key.second);
    return result;
}

std::optional<recipientrules::Problem> invalidProblem(const Link& link) {
    if (link.enviado != contactstatus::Closed || link.ativo != QLatin1String("S"))
        return std::nullopt;
    const recipientrules::Recipient recipient = recipientrules::of(link.telefone);
    if (recipient.valid())
        return std::nullopt;
    return recipient.problem;
}

RecipientTally recipientTally(TBotDAO& dao, qint32 campanha) {
    return recipientTally(dao.con, {dao.codigo_cliente, campanha});
}

RecipientTally recipientTally(DbConnection& connection, const CampaignRef& campaign) {
    RecipientTally tally;
    const QList<SentLink> sent = sentLinks(connection, campaign, [&tally](const Link& link) {
        if (const auto problem = invalidProblem(link))
            tally.invalid.add(*problem);
    });
    QSet<QString> seen;
    for (const SentLink& link : sent)
        if (seen.contains(link.numero))
            tally.duplicates.insert(link.key);
        else
            seen.insert(link.numero);
    return tally;
}

} // namespace campaignreport
