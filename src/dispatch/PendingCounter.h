#pragma once

#include "storage/CampaignRef.h"
#include "storage/DbSettings.h"

#include <future>
#include <mutex>
#include <optional>

class DbConnection;

// How many contacts a campaign has pending, counted on a database connection of its own while
// the run's connection sends: counting a million links takes the server about a second, which
// the first contacts need not wait for. When that connection cannot count (the account may have
// one session only, say), the run's connection counts when the number is asked for.
class PendingCounter {
public:
    // Starts counting with `settings` (the run connection's).
    PendingCounter(DbSettings settings, const CampaignRef& campaign);
    // Cuts short a count still going on.
    ~PendingCounter();
    PendingCounter(const PendingCounter&) = delete;
    PendingCounter& operator=(const PendingCounter&) = delete;

    // The count, waiting for it at most `waitMs` (negative: as long as it takes); nothing while
    // it goes on. When the connection of its own could not count, `fallback` counts (its
    // database errors propagate); without one, nothing.
    [[nodiscard]] std::optional<int> take(DbConnection* fallback, int waitMs);

    // The count on `connection`. Database errors propagate.
    [[nodiscard]] static int count(DbConnection& connection, const CampaignRef& campaign);

private:
    const CampaignRef m_campaign;
    std::mutex m_mutex;
    DbConnection* m_counting = nullptr; // while the count runs, to cut it short
    bool m_cut = false;
    std::future<std::optional<int>> m_result; // nothing: the connection of its own failed
    std::optional<int> m_count;
};
