#pragma once

#include <QDateTime>
#include <QString>

class DbConnection;
struct JournalEntry;

// One verdict on a campaign's link to a contact, as the database records it.
struct VerdictRecord {
    qint32 disparo = 0;
    qint32 contato = 0;
    QString id;                 // the number the message went to; empty keeps the stored one
    QString enviado;            // contactstatus::Sent or Closed
    bool notOnWhatsApp = false; // the number is not on WhatsApp: the contact goes inactive as well
    // Recorded as the run gets it (writtenAt null): dated by the server's clock now, limited to
    // the rows of `empresa`, the run's company. Recorded later from the journal (writtenAt set):
    // dated with the instant the verdict came back, on the server's clock as well; limited to
    // no company, as the journal's entries name the message row (a code unique in the
    // database) that the company's own run read, and may be applied before anybody logs in.
    qint32 empresa = 0;
    QDateTime writtenAt;

    // A verdict as the run of `empresa` gets it.
    [[nodiscard]] static VerdictRecord now(qint32 empresa, qint32 disparo, qint32 contato,
                                           const QString& id, const QString& enviado,
                                           bool notOnWhatsApp);
    // The verdict a journal entry holds.
    [[nodiscard]] static VerdictRecord fromJournal(const JournalEntry& entry);
};

// Records the verdict: the link's letter, date and time, and with it, in one statement, the
// contact's number and its deactivation when it has one. Sets fixed values: safe to repeat after
// a lost connection. Database errors propagate.
void recordVerdict(DbConnection& con, const VerdictRecord& verdict);
