#pragma once

#include "DispatchRequest.h"
#include "DispatchSink.h"
#include "Outcomes.h"
#include "gateway/SendOutcome.h"
#include "storage/CampaignRef.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DbConnection;
class DbQuery;
class DeliveryJournal;
class ErpIni;
class SendingGate;

// How a run ended.
enum class DispatchOutcome {
    Completed,        // every pending contact handled; the campaign is marked finished
    NothingToSend,    // no pending contact was found
    Paused,           // stopped before the next contact (pause flag, or the window went away)
    NotLoggedIn,      // nobody is logged in: nothing was read or sent
    AlreadyRunning,   // another run was going on in this process: this one started nothing
    Refused,          // another process holds the campaign, or it has no active message
    Stopped,          // the run paused itself: the gateway or the database kept failing
    EndedWithPending, // walked to the end, but contacts stay pending because of errors
};

// Sends the chosen campaign to its pending contacts, one by one: composes each message,
// sends it, records the outcome in the database, logs it, advances the progress and paces
// the sends. A pause stops it before the next contact; a later run goes on with the contacts
// still pending. The campaign is marked finished only when no contact stayed pending because
// of an error.
//
// What a run promises when things fail:
//  - one run per campaign on a database at a time (CampaignLock);
//  - every send is written to the local journal before its request goes out and its verdict
//    when it comes back, so a verdict the database could not take is applied later, and a
//    send whose answer never came back is in doubt: never sent again without the user's say;
//  - only a verdict of the gateway counts; five sends in a row without one, five contacts in
//    doubt, a refused token or a database that stops answering pause the run;
//  - nothing is sent that the user could not record (rights checked before the first send),
//    nor from a stale view: the session is kept alive through the waits, and after a
//    reconnect the campaign and its pending contacts are read again; the campaign is marked
//    finished only when the server shows nothing pending.
class DispatchEngine {
public:
    // Sends one message: (the company's number it goes out from, recipient number, text, media
    // address, media kind, the request's Idempotency-Key; empty: a key of the request's own).
    // gatewaysender::of() makes the one that goes through the gateway client.
    using Sender = std::function<SendOutcome(const QString& companyNumber, const QString& fone,
                                             const QString& texto, const QString& img,
                                             const QString& tipo, const QString& idempotencyKey)>;
    // Asks the gateway whether the number of the company of this CNPJ is connected (it may
    // throw when the gateway does not answer).
    using ConnectionCheck = std::function<bool(const QString& cnpj)>;

    // What the engine reads and writes through, all the front end's: the connection, the query
    // of a campaign's active message rows (opened for each run's campaign, closed at its end,
    // left open by a pause) and ERP.INI (the sending rules, read at each run).
    struct Data {
        DbConnection& connection;
        DbQuery& messages;
        const ErpIni& ini;
    };

    // The longest waits a run takes, whatever the company's settings say: an hour after a
    // message, a day for a batch pause. Negative settings wait nothing.
    static constexpr qint64 MaxMessageWaitSeconds = 60 * 60;
    static constexpr qint64 MaxBatchPauseMinutes = 24 * 60;
    // Sends in a row without a verdict after which the run pauses itself.
    static constexpr int MaxFailuresInARow = 5;
    // Contacts a run may leave in doubt, in a row or not, before it pauses itself: an outage
    // costs at most these.
    static constexpr int MaxInDoubt = 5;

    // The line prepare() logs, and the text (stamped in the log) of a run asked for while one
    // is going on: a front end that keeps the run elsewhere says the same when asked twice.
    static inline const QString PreparingLine = QStringLiteral("Inciando validações/disparos...");
    static inline const QString AlreadyRunningText =
        QStringLiteral("O disparo já está em andamento.");

    DispatchEngine(Data data, DispatchSink& sink, Sender sender);
    ~DispatchEngine();
    DispatchEngine(const DispatchEngine&) = delete;
    DispatchEngine& operator=(const DispatchEngine&) = delete;

    // The step before a run that "Iniciar disparo" and kestrova-cli dispatch share: logs that
    // validations start.
    void prepare();

    // How a run asks whether the company's number is still connected: after sends the gateway
    // refused one after another and at every batch pause. Without one, it never asks.
    void setConnectionCheck(ConnectionCheck check) { m_check = std::move(check); }

    // The refusal of a campaign whose rows are all paused or finished: nothing to do, which a
    // scheduled dispatch does not count as a failure.
    static inline const QString PausedOrFinishedText =
        QStringLiteral("A campanha está pausada ou encerrada! ");

    // Why `campaign` may not be dispatched, empty when it may: the company has no such
    // campaign, or every row of it is paused or finished. The front ends ask before a run.
    // Database errors propagate.
    [[nodiscard]] static QString refusal(DbConnection& connection, const CampaignRef& campaign);
    // Why a campaign row of this status may not be chosen for dispatch, empty when it may:
    // "E" (finished) and "P" may not; any other status, "U" and an empty one included, may.
    [[nodiscard]] static QString refusalOfRow(const QString& status);

    // One run on the request's campaign, to its end whatever is chosen or logged in meanwhile,
    // paced as the request says. Returns when the run has completed, found nothing to send,
    // been paused or stopped; at once when the campaign's company is 0 (nobody logged in). A second
    // call while a run is going on starts nothing: it logs that a run is already going on and
    // returns. Database errors before the first contact propagate.
    DispatchOutcome run(const DispatchRequest& request);

    // Applies the verdicts that the journal holds and the database has not taken yet (the
    // database was down, or the process died before). Database errors propagate.
    void applyJournal();

    [[nodiscard]] bool isRunning() const { return m_running; }
    // Why the last run was refused or stopped, or its summary when it ended with pending
    // contacts; empty otherwise.
    [[nodiscard]] const QString& message() const { return m_message; }

    // How the last run went, contact by contact.
    struct Counts {
        int sent = 0;       // "S"
        int duplicates = 0; // of them, recorded without a send: the recipient had the message
        int noWhatsApp = 0; // "C", the number is not on WhatsApp
        int invalid = 0;    // "C" without a send: the number cannot be a WhatsApp number
        int givenUp = 0;    // "C", any other verdict
        int pending = 0;    // left pending by an error (no verdict)
        int inDoubt = 0;    // no answer came back, or left out as in doubt
        int contacts = 0;   // pending when the run started
        // In the campaign's words: the run's contacts not sent and not in doubt are pending
        // (left pending by an error, or not reached before the run ended).
        [[nodiscard]] campaignreport::OutcomeCounts outcomes() const {
            campaignreport::OutcomeCounts o;
            o.sent = sent;
            o.duplicates = duplicates;
            o.noWhatsApp = noWhatsApp;
            o.invalid = invalid;
            o.failed = givenUp;
            o.inDoubt = inDoubt;
            o.pending = contacts - sent - noWhatsApp - invalid - givenUp - inDoubt;
            return o;
        }
    };
    [[nodiscard]] const Counts& counts() const { return m_counts; }

    // The sending hours, days, daily limit and wait variation, read from ERP.INI at each run;
    // its clock, random source and per-run overrides are set here.
    [[nodiscard]] SendingGate& sendingGate() { return *m_gate; }

private:
    class Run;
    void openJournal();
    DeliveryJournal& journal();

    Data m_data;
    DispatchSink& m_sink;
    Sender m_sender;
    ConnectionCheck m_check;
    std::unique_ptr<DeliveryJournal> m_journal;
    std::unique_ptr<SendingGate> m_gate;
    bool m_running = false;
    QString m_message;
    Counts m_counts;
    // The company and campaign of the last run that paused or stopped among its contacts: a
    // run of the same campaign goes on with its progress and log.
    std::optional<std::pair<qint32, qint32>> m_unfinished;
};
