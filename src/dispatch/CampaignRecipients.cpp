#include "CampaignRecipients.h"

#include "CampaignReport.h"
#include "DispatchStatements.h"
#include "storage/CampaignStatus.h"
#include "storage/DbConnection.h"
#include "storage/uBotDAO.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <limits>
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
    qint64 ms = 0; // the paged reading's moment (momentOf)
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
    QList<SentLink> sent;
    forEachSentLink(dao.con, campaign, [&sent](const SentLinkRow& link) {
        const recipientrules::Recipient recipient = recipientrules::of(link.telefone);
        if (recipient.valid())
            sent.push_back(
                {recipient.numero, link.nome, {}, {link.disparo, link.contato}, link.momento});
    });
    std::stable_sort(sent.begin(), sent.end(), [](const SentLink& a, const SentLink& b) {
        return std::tie(a.ms, a.key) < std::tie(b.ms, b.key);
    });
    recipientrules::Takers result;
    for (const SentLink& link : sent)
        result.take(link.numero, link.nome, link.key.second);
    return result;
}

namespace {

// A date and time as the order of outcomes compares them; a link without a date is earliest.
qint64 momentOf(const QDate& data, const QTime& hora) {
    if (!data.isValid())
        return std::numeric_limits<qint64>::min();
    return data.toJulianDay() * qint64(86400000) +
           (hora.isValid() ? hora.msecsSinceStartOfDay() : 0);
}

SqlParams ofCampaign(const CampaignRef& campaign, SqlParams params) {
    params.emplace_back(u"campanha"_s, campaign.campanha);
    params.emplace_back(u"cliente"_s, campaign.empresa);
    return params;
}

} // namespace

int linkPageSize() {
    bool ok = false;
    const int size = qEnvironmentVariableIntValue("KESTROVA_CONTACT_PAGE", &ok);
    return ok && size > 0 ? size : 2000;
}

std::vector<qint32> rowCodes(DbConnection& con, const CampaignRef& campaign) {
    QSqlQuery q = con.execute(dispatchsql::CampaignRowCodes, ofCampaign(campaign, {}), true);
    std::vector<qint32> rows;
    while (q.next())
        rows.push_back(q.value(0).toInt());
    return rows;
}

void forEachSentLink(DbConnection& con, const CampaignRef& campaign,
                     const std::function<void(const SentLinkRow&)>& visit) {
    const int page = linkPageSize();
    for (const qint32 disparo : rowCodes(con, campaign)) {
        qint64 after = std::numeric_limits<qint64>::min();
        for (int got = page; got == page;) {
            QSqlQuery q = con.execute(
                dispatchsql::CampaignSentPage,
                ofCampaign(campaign,
                           {{u"disparo"_s, disparo}, {u"apos"_s, after}, {u"quantos"_s, page}}),
                true);
            SentLinkRow link;
            link.disparo = disparo;
            for (got = 0; q.next(); ++got) {
                link.contato = q.value(0).toInt();
                link.nome = q.value(1).toString();
                link.telefone = q.value(2).toString();
                link.momento = momentOf(q.value(3).toDate(), q.value(4).toTime());
                after = link.contato;
                visit(link);
            }
        }
    }
}

bool FirstTaker::operator<(const FirstTaker& other) const {
    return std::tie(numero, momento, disparo, contato) <
           std::tie(other.numero, other.momento, other.disparo, other.contato);
}

std::deque<FirstTaker> firstTakers(DbConnection& con, const CampaignRef& campaign) {
    std::deque<FirstTaker> sent;
    forEachSentLink(con, campaign, [&sent](const SentLinkRow& link) {
        const recipientrules::Recipient recipient = recipientrules::of(link.telefone);
        if (const auto key =
                recipient.valid() ? recipientrules::numberKey(recipient.numero) : std::nullopt)
            sent.push_back({*key, link.momento, link.disparo, link.contato});
    });
    std::sort(sent.begin(), sent.end());
    sent.erase(
        std::unique(sent.begin(), sent.end(),
                    [](const FirstTaker& a, const FirstTaker& b) { return a.numero == b.numero; }),
        sent.end());
    sent.shrink_to_fit();
    return sent;
}

std::optional<FirstTaker> firstTakerOf(DbConnection& con, const CampaignRef& campaign,
                                       quint64 numero) {
    std::optional<FirstTaker> first;
    forEachSentLink(con, campaign, [&](const SentLinkRow& link) {
        const recipientrules::Recipient recipient = recipientrules::of(link.telefone);
        if (!recipient.valid() || recipientrules::numberKey(recipient.numero) != numero)
            return;
        const FirstTaker candidate{numero, link.momento, link.disparo, link.contato};
        if (!first || candidate < *first)
            first = candidate;
    });
    return first;
}

QString contactName(DbConnection& con, qint32 contato) {
    QSqlQuery q = con.execute(dispatchsql::ContactName, {{u"contato"_s, contato}}, true);
    return q.next() ? q.value(0).toString() : QString();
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
