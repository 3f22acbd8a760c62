#pragma once

#include "storage/CampaignRef.h"

#include <QString>
#include <vector>

class DbConnection;

// One pending contact of a campaign: its link (message row and contact) and what is sent.
struct PendingContact {
    qint32 disparo = 0; // the message row the contact belongs to
    qint32 contato = 0; // the contact's code
    QString nome;
    QString telefone;
};

// A campaign's pending contacts as a run walks them, in its sending order (by message row, then
// by contact), read from the server a page at a time: the run holds one page, whatever the
// campaign's size, and a contact recorded meanwhile (here or elsewhere) is not in the pages read
// after it. Each page starts after the last contact passed, so none comes twice; a contact
// added after its place was passed waits for the next run.
//
// KESTROVA_CONTACT_PAGE (contacts) sets the page's size, for tests.
class PendingContacts {
public:
    static constexpr int DefaultPageSize = 500;

    PendingContacts(DbConnection& connection, const CampaignRef& campaign);

    // Whether the link is pending now. Database errors propagate, here and below.
    [[nodiscard]] bool isPending(qint32 disparo, qint32 contato);

    // No contact left; reads the next page when the one held is used up.
    [[nodiscard]] bool atEnd();
    // The contact the run is on; only when not atEnd().
    [[nodiscard]] const PendingContact& current() const { return m_page[m_index]; }
    // Passes the current contact.
    void next();
    // Drops the page held: the next contact is read from the server, after the last one passed.
    void reread();
    // Starts again from the campaign's first pending contact, read from the server.
    void rewind();

private:
    void readRows();
    void readPage();

    DbConnection& m_connection;
    const CampaignRef m_campaign;
    const int m_pageSize;
    std::vector<qint32> m_rows; // the campaign's message rows, in order; read with the first page
    bool m_rowsRead = false;
    // The position: the message row whose contacts come next, and the last contact passed in it.
    qint32 m_disparo = 0;
    qint64 m_after = 0;
    std::vector<PendingContact> m_page;
    size_t m_index = 0;
    bool m_rowDone = false; // the page held is the row's last
};
