#pragma once

#include "CampaignRecipients.h"
#include "NumberFilter.h"
#include "RecipientRules.h"
#include "storage/CampaignRef.h"
#include "storage/DbSettings.h"

#include <QHash>
#include <QSet>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DbConnection;

// The contacts (by message row) a pass over a campaign's links saw.
class SeenLinks {
public:
    // A link seen; a row's contacts come best in ascending order (as the pass reads them).
    void add(qint32 disparo, qint32 contato);
    void addRow(qint32 disparo, const std::vector<qint32>& contatos);
    // After the last add().
    void finish();
    [[nodiscard]] bool contains(qint32 disparo, qint32 contato) const;

private:
    struct Row {
        qint32 first = 0;
        qint64 count = 0;
        std::vector<quint64> bits;    // a bit a contact from `first` on, while that is smaller
        bool listed = false;          // otherwise the contacts themselves:
        std::vector<qint32> contatos; // ascending once finished
    };
    static void toList(Row& row);
    QHash<qint32, Row> m_rows;
};

// What a pass over every link of a campaign found: the numbers that more than one link has
// (with a few more, which only cost memory), and which links it saw.
struct DuplicateCandidates {
    QSet<quint64> numbers;
    SeenLinks seen;
    qint64 links = 0; // at most this many, as the pass began
    // Reads the campaign's links on `con`, a page at a time. Database errors propagate.
    [[nodiscard]] static DuplicateCandidates read(DbConnection& con, const CampaignRef& campaign);
};

// Who has a run's campaign already, by recipient: a later contact with the same recipient is
// not sent again. Held compact, so that a campaign of a million costs a few megabytes:
// - numbers as integers, and only the taker's contact (its name is read when a duplicate is
//   found);
// - once a pass over the campaign's links (on a connection of its own, beside the first sends)
//   has found which numbers more than one link has, only those are kept: a number that only one
//   link has can never come again;
// - a link the pass did not see (added by the web system since) is checked against a filter of
//   every number taken, and where that says "maybe", against the links recorded sent.
// Takers in doubt are not recorded "S" on the server: they are kept whatever their number.
class DuplicateCheck {
public:
    // Reads the campaign's links recorded sent on `con` (database errors propagate). The pass
    // starts, with the connection's settings, at the first take().
    DuplicateCheck(DbConnection& con, const CampaignRef& campaign);
    ~DuplicateCheck();
    DuplicateCheck(const DuplicateCheck&) = delete;
    DuplicateCheck& operator=(const DuplicateCheck&) = delete;

    // Who took `numero` before the link (disparo, contato), if anybody did, with the name.
    [[nodiscard]] std::optional<recipientrules::Takers::Taker>
    takenBy(const QString& numero, qint32 disparo, qint32 contato);
    // `numero` went (or, `inDoubt`, may have gone) to the link; the first one stays the taker.
    void take(const QString& numero, const QString& nome, qint32 disparo, qint32 contato,
              bool inDoubt);

    // Waits for the pass (tests): whether it gave its candidates.
    bool waitForPass();
    // How many takers are held.
    [[nodiscard]] qsizetype size() const;

private:
    void startPass();
    // Takes the pass's result when it is there, and drops the takers no link can come again for.
    void settle(bool wait);
    [[nodiscard]] std::optional<qint32> held(quint64 numero) const;
    [[nodiscard]] bool kept(quint64 numero, qint32 disparo, qint32 contato) const;

    DbConnection& m_con;
    const CampaignRef m_campaign;
    // The first takers read at the start, ordered by number.
    std::deque<campaignreport::FirstTaker> m_first;
    // The takers of this run (and those found since), by number: disparo, contato.
    QHash<quint64, QPair<qint32, qint32>> m_added;
    // In doubt: kept with their names, whatever the pass says.
    QHash<quint64, recipientrules::Takers::Taker> m_inDoubt;
    // Every number taken, for the links the pass did not see: made when the pass is there,
    // sized by the campaign's links.
    std::optional<NumberFilter> m_taken;
    std::optional<DuplicateCandidates> m_candidates;

    // Shared with the pass's thread, which may outlive the check: a connect to a frozen
    // server cannot be cut, and the run's end does not wait for it.
    struct PassState {
        std::mutex mutex;
        DbConnection* passing = nullptr; // while the pass runs, to cut it short
        bool cut = false;
        std::promise<std::optional<DuplicateCandidates>> result;
    };
    std::shared_ptr<PassState> m_state;
    std::future<std::optional<DuplicateCandidates>> m_pass;
};
