/*
 * Works out which phone numbers a campaign has already reached, through which contact, and which
 * of its sent links repeat a number. Sent links are read by forEachSentLink, page by page within
 * each message row, and their phones are normalised by recipientrules::of before being compared.
 * Whoever was first for a number is settled by moment, then message row, then contact, in takers,
 * firstTakers, firstTakerOf and recipientTally alike; changing that order in one place would make
 * their answers disagree.
 */
#include "CampaignRecipients.h"

#include "CampaignReport.h"
#include "DispatchStatements.h"
#include "NumberFilter.h"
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

// A link recorded "S", by its moment; for the names of the preview's takers.
struct SentLink {
    QString numero;
    QString nome;
    qint64 momento = 0;
    LinkKey key;
    // Links of the same moment fall back to message row and contact, so the order does not depend
    // on how the rows were read.
    [[nodiscard]] bool operator<(const SentLink& other) const {
        return std::tie(momento, key) < std::tie(other.momento, other.key);
    }
};

// A date and time as the order of outcomes compares them; a link without a date (recorded by
// hand) is earliest.
qint64 momentOf(const QDate& data, const QTime& hora) {
    if (!data.isValid())
        return std::numeric_limits<qint64>::min();
    // Milliseconds on one scale, so days and hours compare as a single number: 01:00 adds 3600000
    // to its day. A date without a valid time counts as midnight.
    return data.toJulianDay() * qint64(86400000) +
           (hora.isValid() ? hora.msecsSinceStartOfDay() : 0);
}

// A link's recipient as an integer, when it is a valid one.
std::optional<quint64> sentKey(const QString& telefone) {
    const recipientrules::Recipient recipient = recipientrules::of(telefone);
    return recipient.valid() ? recipientrules::numberKey(recipient.numero) : std::nullopt;
}

SqlParams ofCampaign(const CampaignRef& campaign, SqlParams params) {
    params.emplace_back(u"campanha"_s, campaign.campanha);
    params.emplace_back(u"cliente"_s, campaign.empresa);
    return params;
}

} // namespace

recipientrules::Takers takers(TBotDAO& dao, const CampaignRef& campaign) {
    QList<SentLink> sent;
    forEachSentLink(dao.con, campaign, [&sent](const SentLinkRow& link) {
        const recipientrules::Recipient recipient = recipientrules::of(link.telefone);
        if (recipient.valid())
            sent.push_back(
                {recipient.numero, link.nome, link.momento, {link.disparo, link.contato}});
    });
    // Oldest first, so that the numbers are handed to the result in the order they were reached.
    std::sort(sent.begin(), sent.end());
    recipientrules::Takers result;
    for (const SentLink& link : sent)
        result.take(link.numero, link.nome, link.key.second);
    return result;
}

// An unset, non-numeric, zero or negative setting falls back to 2000; a page of 0 would make the
// paging loop never end.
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

// Adds up the span of contact codes of each message row, gaps included: codes 10 to 14 count as 5
// even if only two exist. A row without contacts gives null and adds nothing.
qint64 linkBound(DbConnection& con, const std::vector<qint32>& rows) {
    qint64 bound = 0;
    for (const qint32 disparo : rows) {
        QSqlQuery range =
            con.execute(dispatchsql::RowContactRange, {{u"disparo"_s, disparo}}, true);
        if (range.next() && !range.value(0).isNull())
            bound += range.value(1).toLongLong() - range.value(0).toLongLong() + 1;
    }
    return bound;
}

void forEachSentLink(DbConnection& con, const CampaignRef& campaign,
                     const std::function<void(const SentLinkRow&)>& visit) {
    const int page = linkPageSize();
    for (const qint32 disparo : rowCodes(con, campaign)) {
        // Paging resumes after the last contact code seen, starting below any possible code, so
        // the statement has to return contacts in ascending order. A page shorter than asked ends
        // the row: with pages of 2000, 4000 links take a third, empty query.
        qint64 after = std::numeric_limits<qint64>::min();
        for (int got = page; got == page;) {
            QSqlQuery q = con.execute(
                dispatchsql::CampaignSentPage,
                ofCampaign(campaign,
                           {{u"disparo"_s, disparo}, {u"apos"_s, after}, {u"quantos"_s, page}}),
                true);
            // One object is refilled for each link of the page, so a visitor must copy what it
            // wants to keep.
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

// The number comes first so that sorting brings its links together, the earliest at the front of
// each group.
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
    // After the sort, the one kept from each group of equal numbers is its earliest link.
    sent.erase(
        std::unique(sent.begin(), sent.end(),
                    [](const FirstTaker& a, const FirstTaker& b) { return a.numero == b.numero; }),
        sent.end());
    sent.shrink_to_fit();
    return sent;
}

// Keeps only the best candidate while reading, so no list of links is built. Empty when no sent
// link has the number.
std::optional<FirstTaker> firstTakerOf(DbConnection& con, const CampaignRef& campaign,
                                       quint64 numero) {
    std::optional<FirstTaker> first;
    forEachSentLink(con, campaign, [&](const SentLinkRow& link) {
        // An invalid phone yields an empty key, which is unequal to any number and so is skipped.
        if (sentKey(link.telefone) != numero)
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

// A problem is reported only for a closed, active link whose phone fails the rules; a closed link
// with a valid number gives nothing.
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
    const CampaignRef campaign{dao.codigo_cliente, campanha};
    // First the numbers more than one sent link has (a few more, never fewer), so that only
    // their links are held after: a campaign of a million is tallied in a few megabytes.
    NumberFilter once(linkBound(dao.con, rowCodes(dao.con, campaign)));
    QSet<quint64> candidates;
    forEachLink(dao, campaign, [&](const Link& link) {
        if (link.enviado != contactstatus::Sent) {
            if (const auto problem = invalidProblem(link))
                tally.invalid.add(*problem);
        } else if (const auto key = sentKey(link.telefone)) {
            // The first sighting of a number goes into the filter, a later one into the
            // candidates. The filter may also claim a number it never got, so a candidate can turn
            // out to have a single link.
            if (once.mayHave(*key))
                candidates.insert(*key);
            else
                once.add(*key);
        }
    });
    if (candidates.isEmpty())
        return tally;
    std::vector<FirstTaker> sent;
    // The second reading gathers the candidates' links with exact numbers, which weeds out the
    // filter's mistaken ones.
    forEachSentLink(dao.con, campaign, [&](const SentLinkRow& link) {
        if (const auto key = sentKey(link.telefone); key && candidates.contains(*key))
            sent.push_back({*key, link.momento, link.disparo, link.contato});
    });
    // By number, each in the order of outcomes: all but the first of a number are duplicates.
    std::sort(sent.begin(), sent.end());
    // Comparing neighbours is enough once sorted: for numbers A, A, A, B the second and third
    // links are marked, while the first A and B are not.
    for (size_t i = 1; i < sent.size(); ++i)
        if (sent[i].numero == sent[i - 1].numero)
            tally.duplicates.insert({sent[i].disparo, sent[i].contato});
    return tally;
}

} // namespace campaignreport
