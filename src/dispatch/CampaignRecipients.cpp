#include "CampaignRecipients.h"

#include "CampaignReport.h"
#include "storage/CampaignStatus.h"
#include "storage/uBotDAO.h"

#include <QHash>
#include <algorithm>
#include <tuple>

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
QList<SentLink> sentLinks(TBotDAO& dao, const CampaignRef& campaign,
                          const std::function<void(const Link&)>& visitOther = {}) {
    QList<SentLink> sent;
    forEachLink(dao, campaign, [&sent, &visitOther](const Link& link) {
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

recipientrules::Takers takers(TBotDAO& dao, const CampaignRef& campaign) {
    recipientrules::Takers result;
    for (const SentLink& link : sentLinks(dao, campaign))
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
    RecipientTally tally;
    const QList<SentLink> sent =
        sentLinks(dao, {dao.codigo_cliente, campanha}, [&tally](const Link& link) {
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
