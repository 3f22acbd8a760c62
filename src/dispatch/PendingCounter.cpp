#include "PendingCounter.h"

#include "DispatchStatements.h"
#include "storage/DbConnection.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

PendingCounter::PendingCounter(DbSettings settings, const CampaignRef& campaign)
    : m_campaign(campaign) {
    m_result = std::async(std::launch::async, [this, settings = std::move(settings)]() mutable {
        std::optional<int> result;
        try {
            // Made, used and dropped on this thread, as a database connection must be.
            DbConnection connection;
            connection.setInterruptibleConnects(true);
            // A Ctrl+C pauses the run: it is the run's statement it must cut, never the count's.
            connection.setCutBySignals(false);
            (void)connection.switchTo(std::move(settings));
            {
                const std::lock_guard lock(m_mutex);
                if (m_cut)
                    return result;
                m_counting = &connection;
            }
            try {
                result = count(connection, m_campaign);
            } catch (const std::exception&) {
                // Counted again on the run's connection, which says what is wrong.
            }
            const std::lock_guard lock(m_mutex);
            m_counting = nullptr;
        } catch (const std::exception&) {
            // No connection of its own: the run's counts.
        }
        return result;
    });
}

PendingCounter::~PendingCounter() {
    {
        const std::lock_guard lock(m_mutex);
        m_cut = true;
        if (m_counting)
            m_counting->interrupt();
    }
    if (m_result.valid())
        m_result.wait();
}

int PendingCounter::count(DbConnection& connection, const CampaignRef& campaign) {
    QSqlQuery q = connection.execute(
        dispatchsql::PendingCount,
        {{u"campanha"_s, campaign.campanha}, {u"cliente"_s, campaign.empresa}}, true);
    return q.next() ? q.value(0).toInt() : 0;
}

std::optional<int> PendingCounter::take(DbConnection* fallback, int waitMs) {
    if (m_count)
        return m_count;
    if (m_result.valid()) {
        if (waitMs >= 0 &&
            m_result.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready)
            return std::nullopt;
        m_count = m_result.get();
    }
    if (!m_count && fallback)
        m_count = count(*fallback, m_campaign);
    return m_count;
}
