#include "DuplicateCheck.h"

#include "DispatchStatements.h"
#include "storage/DbConnection.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

void SeenLinks::toList(Row& row) {
    row.contatos.reserve(size_t(row.count));
    for (size_t word = 0; word < row.bits.size(); ++word)
        for (quint64 w = row.bits[word]; w; w &= w - 1)
            row.contatos.push_back(
                qint32(qint64(row.first) + qint64(word * 64) + __builtin_ctzll(w)));
    row.bits = {};
    row.listed = true;
}

void SeenLinks::add(qint32 disparo, qint32 contato) {
    Row& row = m_rows[disparo];
    if (row.count++ == 0)
        row.first = contato;
    if (!row.listed && contato >= row.first) {
        const quint64 word = quint64(qint64(contato) - row.first) / 64;
        // A bit a contact of the range while that takes less than the contacts themselves.
        if (word < row.bits.size() || (word + 1) * 64 <= 32 * quint64(row.count) + 4096) {
            if (word >= row.bits.size())
                row.bits.resize(word + 1);
            row.bits[word] |= quint64(1) << ((qint64(contato) - row.first) % 64);
            return;
        }
    }
    if (!row.listed)
        toList(row);
    row.contatos.push_back(contato);
}

void SeenLinks::addRow(qint32 disparo, const std::vector<qint32>& contatos) {
    for (const qint32 contato : contatos)
        add(disparo, contato);
    m_rows[disparo]; // a row without links is seen too
}

void SeenLinks::finish() {
    for (Row& row : m_rows) {
        row.bits.shrink_to_fit();
        std::sort(row.contatos.begin(), row.contatos.end());
        row.contatos.shrink_to_fit();
    }
}

bool SeenLinks::contains(qint32 disparo, qint32 contato) const {
    const auto it = m_rows.constFind(disparo);
    if (it == m_rows.cend())
        return false;
    const Row& row = *it;
    if (!row.listed) {
        if (row.count == 0 || contato < row.first)
            return false;
        const quint64 at = quint64(qint64(contato) - row.first);
        return at / 64 < row.bits.size() && (row.bits[at / 64] >> (at % 64)) & 1;
    }
    return std::binary_search(row.contatos.cbegin(), row.contatos.cend(), contato);
}

DuplicateCandidates DuplicateCandidates::read(DbConnection& con, const CampaignRef& campaign) {
    DuplicateCandidates found;
    const std::vector<qint32> rows = campaignreport::rowCodes(con, campaign);
    found.links = campaignreport::linkBound(con, rows);
    NumberFilter once(found.links);
    const int page = campaignreport::linkPageSize();
    for (const qint32 disparo : rows) {
        found.seen.addRow(disparo, {});
        qint64 after = std::numeric_limits<qint64>::min();
        for (int got = page; got == page;) {
            QSqlQuery q = con.execute(dispatchsql::CampaignPhonesPage,
                                      {{u"campanha"_s, campaign.campanha},
                                       {u"cliente"_s, campaign.empresa},
                                       {u"disparo"_s, disparo},
                                       {u"apos"_s, after},
                                       {u"quantos"_s, page}},
                                      true);
            for (got = 0; q.next(); ++got) {
                const qint32 contato = q.value(0).toInt();
                after = contato;
                found.seen.add(disparo, contato);
                const recipientrules::Recipient recipient =
                    recipientrules::of(q.value(1).toString());
                const auto key =
                    recipient.valid() ? recipientrules::numberKey(recipient.numero) : std::nullopt;
                if (!key)
                    continue;
                if (once.mayHave(*key))
                    found.numbers.insert(*key);
                else
                    once.add(*key);
            }
        }
    }
    found.seen.finish();
    return found;
}

DuplicateCheck::DuplicateCheck(DbConnection& con, const CampaignRef& campaign)
    : m_con(con), m_campaign(campaign), m_first(campaignreport::firstTakers(con, campaign)) {}

void DuplicateCheck::startPass() {
    if (m_state)
        return;
    m_state = std::make_shared<PassState>();
    m_pass = m_state->result.get_future();
    std::thread([state = m_state, campaign = m_campaign, settings = m_con.settings()]() mutable {
        std::optional<DuplicateCandidates> result;
        try {
            // Made, used and dropped on this thread, as a database connection must be.
            DbConnection connection;
            connection.setInterruptibleConnects(true);
            // A Ctrl+C pauses the run: it is the run's statement it must cut, never the pass's.
            connection.setCutBySignals(false);
            {
                const std::lock_guard lock(state->mutex);
                if (state->cut)
                    throw std::runtime_error("cut before connecting");
                state->passing = &connection;
            }
            const auto unnamed = qScopeGuard([&state] {
                const std::lock_guard lock(state->mutex);
                state->passing = nullptr;
            });
            (void)connection.switchTo(std::move(settings));
            const bool cut = [&state] {
                const std::lock_guard lock(state->mutex);
                return state->cut;
            }();
            try {
                if (!cut)
                    result = DuplicateCandidates::read(connection, campaign);
            } catch (const std::exception&) {
                // Without the pass every taker is kept: more memory, the same answers.
            }
        } catch (const std::exception&) {
            // No connection of its own (or cut before it): every taker is kept.
        }
        // Only once its connection is gone.
        state->result.set_value(std::move(result));
    }).detach();
}

DuplicateCheck::~DuplicateCheck() {
    if (!m_state)
        return;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->cut = true;
        if (m_state->passing)
            m_state->passing->interrupt();
    }
    // A cut statement ends at once; what no cut reaches (the client library's handshake with a
    // frozen server) is left to its thread, which ends on its own time-out.
    if (m_pass.valid())
        (void)m_pass.wait_for(std::chrono::seconds(2));
}

bool DuplicateCheck::waitForPass() {
    startPass();
    settle(true);
    return m_candidates.has_value();
}

qsizetype DuplicateCheck::size() const {
    return qsizetype(m_first.size()) + m_added.size() + m_inDoubt.size();
}

void DuplicateCheck::settle(bool wait) {
    if (!m_pass.valid() ||
        (!wait && m_pass.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
        return;
    std::optional<DuplicateCandidates> result = m_pass.get();
    if (!result)
        return;
    m_candidates = std::move(result);
    m_taken.emplace(std::max(m_candidates->links, qint64(size())));
    for (const campaignreport::FirstTaker& taker : m_first)
        m_taken->add(taker.numero);
    for (auto it = m_added.cbegin(); it != m_added.cend(); ++it)
        m_taken->add(it.key());
    m_first.erase(std::remove_if(m_first.begin(), m_first.end(),
                                 [this](const campaignreport::FirstTaker& taker) {
                                     return !kept(taker.numero, taker.disparo, taker.contato);
                                 }),
                  m_first.end());
    m_first.shrink_to_fit();
    for (auto it = m_added.begin(); it != m_added.end();)
        if (kept(it.key(), it->first, it->second))
            ++it;
        else
            it = m_added.erase(it);
    m_added.squeeze();
}

bool DuplicateCheck::kept(quint64 numero, qint32 disparo, qint32 contato) const {
    return !m_candidates || m_candidates->numbers.contains(numero) ||
           !m_candidates->seen.contains(disparo, contato);
}

std::optional<qint32> DuplicateCheck::held(quint64 numero) const {
    const auto first = std::lower_bound(
        m_first.cbegin(), m_first.cend(), numero,
        [](const campaignreport::FirstTaker& taker, quint64 n) { return taker.numero < n; });
    if (first != m_first.cend() && first->numero == numero)
        return first->contato;
    if (const auto added = m_added.constFind(numero); added != m_added.cend())
        return added->second;
    return std::nullopt;
}

std::optional<recipientrules::Takers::Taker>
DuplicateCheck::takenBy(const QString& numero, qint32 disparo, qint32 contato) {
    const auto key = recipientrules::numberKey(numero);
    if (!key)
        return std::nullopt;
    settle(false);
    if (const auto taker = held(*key))
        return recipientrules::Takers::Taker{campaignreport::contactName(m_con, *taker), *taker};
    if (const auto inDoubt = m_inDoubt.constFind(*key); inDoubt != m_inDoubt.cend())
        return *inDoubt;
    // Every taker is held until the pass is there; after it, every one that a link it saw can
    // share a number with.
    if (!m_candidates || m_candidates->numbers.contains(*key) ||
        m_candidates->seen.contains(disparo, contato) || !m_taken->mayHave(*key))
        return std::nullopt;
    // A link added since the pass, whose number may have been taken: the server's sent links
    // say by whom. Kept, so that the next link of that number is told at once.
    const auto first = campaignreport::firstTakerOf(m_con, m_campaign, *key);
    if (!first)
        return std::nullopt;
    m_added.insert(*key, {first->disparo, first->contato});
    return recipientrules::Takers::Taker{campaignreport::contactName(m_con, first->contato),
                                         first->contato};
}

void DuplicateCheck::take(const QString& numero, const QString& nome, qint32 disparo,
                          qint32 contato, bool inDoubt) {
    const auto key = recipientrules::numberKey(numero);
    if (!key)
        return;
    // From the first send on: the first contact does not wait on the pass's statements.
    startPass();
    settle(false);
    if (m_taken)
        m_taken->add(*key);
    if (held(*key) || m_inDoubt.contains(*key))
        return;
    if (inDoubt)
        m_inDoubt.insert(*key, {nome, contato});
    else if (kept(*key, disparo, contato))
        m_added.insert(*key, {disparo, contato});
}
