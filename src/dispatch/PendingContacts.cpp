/*
 * Walks a campaign's pending contacts by position: a message row (m_disparo) and the last contact
 * passed in it (m_after), from which each page query goes on. The caller loops over atEnd(),
 * current() and next(); atEnd() is the call that loads rows and pages, so it has to come before
 * current(). next() only moves the position, reread() keeps it and rewind() forgets it.
 */
#include "PendingContacts.h"

#include "DispatchStatements.h"
#include "storage/DbConnection.h"

#include <QSqlQuery>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;
using namespace dispatchsql;

namespace {

// Before every contact of a row.
constexpr qint64 BeforeFirst = qint64(std::numeric_limits<qint32>::min()) - 1;

int pageSize() {
    bool ok = false;
    const int size = qEnvironmentVariableIntValue("KESTROVA_CONTACT_PAGE", &ok);
    return ok && size > 0 ? size : PendingContacts::DefaultPageSize;
}

} // namespace

PendingContacts::PendingContacts(DbConnection& connection, const CampaignRef& campaign)
    : m_connection(connection), m_campaign(campaign), m_pageSize(pageSize()), m_after(BeforeFirst) {
}

bool PendingContacts::isPending(qint32 disparo, qint32 contato) {
    QSqlQuery q = m_connection.execute(PendingLink,
                                       {{u"campanha"_s, m_campaign.campanha},
                                        {u"cliente"_s, m_campaign.empresa},
                                        {u"disparo"_s, disparo},
                                        {u"contato"_s, contato}},
                                       true);
    return q.next();
}

void PendingContacts::readRows() {
    QSqlQuery q = m_connection.execute(
        CampaignRowCodes,
        {{u"campanha"_s, m_campaign.campanha}, {u"cliente"_s, m_campaign.empresa}}, true);
    m_rows.clear();
    while (q.next())
        m_rows.push_back(q.value(0).toInt());
    // Only the first read places the position; the one made by reread() must leave it where the
    // run stands.
    if (!m_rowsRead && !m_rows.empty())
        m_disparo = m_rows.front();
    m_rowsRead = true;
}

bool PendingContacts::atEnd() {
    if (m_index < m_page.size())
        return false;
    if (!m_rowsRead)
        readRows();
    readPage();
    return m_page.empty();
}

// The next page from the position, moving on to the next row while the current one has none.
void PendingContacts::readPage() {
    m_page.clear();
    m_index = 0;
    for (;;) {
        // A row given up meanwhile, or re-read: the first one at or after the position.
        const auto row = std::lower_bound(m_rows.cbegin(), m_rows.cend(), m_disparo);
        if (row == m_rows.cend())
            return;
        // The row at the position is gone, so the walk goes on with the next one. m_after has to
        // be reset: it is a contact of the old row and would hide lower codes in the new one.
        if (*row != m_disparo) {
            m_disparo = *row;
            m_after = BeforeFirst;
        }
        QSqlQuery q = m_connection.execute(PendingPage,
                                           {{u"campanha"_s, m_campaign.campanha},
                                            {u"cliente"_s, m_campaign.empresa},
                                            {u"disparo"_s, m_disparo},
                                            {u"apos"_s, m_after},
                                            {u"quantos"_s, m_pageSize}},
                                           true);
        while (q.next())
            m_page.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                              q.value(3).toString()});
        // A short page proves that the row is used up, a full one does not: with 500 pending and
        // pages of 500 the flag stays false, and the next query comes back empty and moves the
        // loop on.
        m_rowDone = int(m_page.size()) < m_pageSize;
        if (!m_page.empty())
            return;
        if (row + 1 == m_rows.cend())
            return;
        m_disparo = *(row + 1);
        m_after = BeforeFirst;
    }
}

void PendingContacts::next() {
    // Noted before the index moves, while current() is still the contact being passed.
    m_after = current().contato;
    ++m_index;
    if (m_index == m_page.size() && m_rowDone) {
        // The row's last: the next page is the next row's.
        const auto row = std::upper_bound(m_rows.cbegin(), m_rows.cend(), m_disparo);
        if (row == m_rows.cend()) {
            // m_rowsRead stays true, so atEnd() finds no row and ends without a query; a reread()
            // would fetch the rows again.
            m_rows.clear(); // nothing after it
            return;
        }
        m_disparo = *row;
        m_after = BeforeFirst;
    }
}

void PendingContacts::reread() {
    m_page.clear();
    m_index = 0;
    m_rowDone = false;
    if (m_rowsRead)
        readRows();
}

void PendingContacts::rewind() {
    m_page.clear();
    m_index = 0;
    m_rowDone = false;
    m_rows.clear();
    // Makes the next readRows() put the position on the first row again.
    m_rowsRead = false;
    m_disparo = 0;
    m_after = BeforeFirst;
}
