#include "DispatchEngine.h"

#include "CampaignLock.h"
#include "CampaignRecipients.h"
#include "CampaignReport.h"
#include "DatabaseWait.h"
#include "DispatchStatements.h"
#include "DuplicateCheck.h"
#include "IdempotencyKey.h"
#include "JournalOutcomes.h"
#include "MessageText.h"
#include "NumberHealth.h"
#include "PendingContacts.h"
#include "PendingCounter.h"
#include "RecipientRules.h"
#include "RunLines.h"
#include "SendingGate.h"
#include "SessionKeepAlive.h"
#include "UnrecordedEnd.h"
#include "VerdictRecord.h"
#include "WriteRights.h"
#include "common/AppError.h"
#include "common/LogStamp.h"
#include "storage/CampaignStatus.h"
#include "storage/DeliveryJournal.h"
#include "storage/uBotDAO.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using namespace dispatchsql;

namespace {

const QString Tipo = u"DISPARO WHATSAP"_s;

const QString StillPending =
    u" O disparo foi pausado; os contatos pendentes continuam pendentes."_s;

quint32 waitMs(qint64 value, qint64 max, qint64 unitMs) {
    return quint32(qBound<qint64>(0, value, max) * unitMs);
}

QString contactText(const QString& nome, const QString& telefone) {
    return nome + u'[' + telefone + u']';
}

using ContactKey = std::pair<qint32, qint32>; // disparo, contato

// Why a run stops on an error of a step: a database server that stayed out of reach "did not
// answer" (`when` names the step, when not a contact's); a refusal names what was refused;
// other errors say what failed in their own words.
QString failureText(const std::exception& error, const QString& when = {}) {
    const auto* db = dynamic_cast<const DbError*>(&error);
    if (!db)
        return errorText(error);
    switch (db->kind()) {
    case DbError::Kind::Unreachable:
        return u"O banco de dados não respondeu"_s + when + u": "_s + db->message() + u'.';
    case DbError::Kind::Refused:
        return db->message() + u'.';
    case DbError::Kind::Other:
        break;
    }
    return u"O banco de dados recusou a instrução"_s + when + u": "_s + db->message() + u'.';
}

// Whether every message row of the campaign is marked finished on the server.
bool finishedOnServer(TBotDAO& dao, const CampaignRef& campaign) {
    const QStringList statuses = campaignreport::statuses(dao, campaign);
    return !statuses.isEmpty() &&
           std::all_of(statuses.cbegin(), statuses.cend(),
                       [](const QString& status) { return status == campaignstatus::Finished; });
}

} // namespace

// The state of one run, from the lock to the summary.
class DispatchEngine::Run {
public:
    Run(DispatchEngine& engine, const CampaignRef& campaign)
        : e(engine), dao(engine.m_dao), sink(engine.m_sink), campaign(campaign),
          empresa(campaign.empresa), campanha(campaign.campanha),
          lock(engine.m_dao.con, empresa, campanha), databaseWait(engine.m_dao.con, engine.m_sink),
          contatos(engine.m_dao.con, campaign), keys(engine.m_dao.con, empresa, campanha) {}

    DispatchOutcome go();

private:
    DispatchOutcome refuse(const QString& why);
    DispatchOutcome stop(const QString& why);
    // Another run finished the campaign while this one waited: it ends without sending more.
    DispatchOutcome finishedElsewhere();
    // Reads the campaign's state again and drops the page of contacts held, so that the next
    // contact comes from the server: after a reconnect, another run may have recorded contacts
    // or finished the campaign meanwhile. False when the campaign is finished on the server.
    bool rereadFromServer();
    // What the server shows once the run has passed its last contact.
    enum class EndCheck {
        Agreed,            // nothing pending: the campaign may be marked finished
        MoreToSend,        // contacts this run never came to: the run walks again from the first
        FinishedElsewhere, // another run marked the campaign finished
    };
    // Verdicts the journal holds for contacts the server shows pending (a failover lost them)
    // are recorded again, never sent again; what is still pending then was never this run's
    // (added behind its position) or lost with nothing in the journal to give it back.
    EndCheck checkEnd();
    DispatchOutcome loop();
    DispatchOutcome finish();
    // Ends the run at the user's pause (or a closed window, which is not touched any more).
    DispatchOutcome paused();
    // Logs the run's counts and the campaign's; gives the campaign's for a notification
    // (nothing when they could not be read: the database is away).
    std::optional<campaignreport::OutcomeCounts> summarize();
    // The log of a new run, or of one that goes on after a pause.
    void startLog();
    // The pending count and the progress, once the count is there: a small campaign's before
    // the first contact, a large one's beside the first sends. Database errors propagate.
    void settleCount();
    // The same at the run's end: waits for the count after a run that went to its end; after
    // a pause or a stop (which nothing holds up; the database may be what stopped it) takes
    // it only when it is there, the contacts handled standing in for it otherwise.
    void settleCountAtEnd(bool toTheEnd);
    void showCount(std::optional<int> pending);
    // The progress step of a contact.
    void advance();
    // The pause after a batch of contacts, said in the log.
    void batchPause(quint32 msec);
    void resolveDoubts();
    // Sends the current contact; returns whether a request was attempted (then the run paces).
    bool sendCurrent();
    void recordVerdict(qint64 entry, const QString& id, Verdict verdict);
    void logContact(const QString& text);
    // Records the current contact without a request: a duplicate ("S", with the number it
    // shares) or a number that cannot be a WhatsApp number ("C", the contact kept active).
    void recordWithoutSend(const QString& enviado, const QString& text, const QString& id = {});
    // Sends to the current contact, once more after each 429 that asks for a wait (at most
    // NumberHealth::MaxRetries); nothing when the user pauses during such a wait.
    std::optional<SendOutcome> sendWaitingOut(qint64& entry, const QString& numero,
                                              const QString& text);
    // Why the run must pause for the company number's sake, empty when it may go on.
    QString healthProblem();
    // Whether the company's number is connected; a check that fails says so in the log and
    // counts as connected (the run's own failure counts watch the gateway).
    bool connectedNow();
    // stop(), with a notification that says why.
    DispatchOutcome stopNotified(const QString& why);
    // `params` and the run's company, for the statements limited to it.
    [[nodiscard]] SqlParams ofCompany(SqlParams params) const;
    // Runs one of the company's statements.
    void execute(const QString& sql, const SqlParams& params);

    DispatchEngine& e;
    TBotDAO& dao;
    DispatchSink& sink;
    // The campaign the run was given, to its end, whatever is chosen or logged in meanwhile.
    const CampaignRef campaign;
    const qint32 empresa;
    const qint32 campanha;
    CampaignLock lock;
    // Declared after the lock, so gone before it: releasing the lock never waits.
    DatabaseWait databaseWait;
    PendingContacts contatos;
    std::unique_ptr<PendingCounter> counter;
    bool goesOn = false;  // goes on with the progress and log of a paused run
    bool counted = false; // the pending count is shown
    bool countAsked = false;
    int handled = 0;             // contacts passed
    int advancedBeforeCount = 0; // progress steps taken before the count came
    QSet<ContactKey> leftOut;    // in doubt, not to be sent in this run
    const IdempotencyKey keys;
    // From the lock on: the session kept alive through the waits.
    std::optional<SessionKeepAlive> keepAlive;
    // The connection the contacts were read on: after a reconnect they are read again.
    quint64 readOnGeneration = 0;
    bool reloadDue = false;
    // Walks again from the first pending contact, when the server showed contacts pending at
    // the end: bounded, so that a server that keeps losing rows cannot hold the run forever.
    int endPasses = 0;
    // Contacts the server showed pending at the end, once verdicts it had lost were recorded
    // again: "E" only at 0.
    int serverPending = 0;
    // Who has (or may have) the campaign's message, by recipient: not sent to again.
    std::optional<DuplicateCheck> takers;
    NumberHealth health;
    int failuresInARow = 0;
    int sentInDoubt = 0; // this run's sends left in doubt
    QString lastFailure;
    bool tokenRefused = false;
    bool lockLost = false;     // another run took the campaign while the connection was replaced
    bool databaseDown = false; // the run stopped on a database error: nothing more is read
    // The campaign's counts of the last summary, for a notification after it.
    std::optional<campaignreport::OutcomeCounts> lastTotals;
};

DispatchEngine::DispatchEngine(TBotDAO& dao, DispatchSink& sink, Sender sender)
    : m_dao(dao), m_sink(sink), m_sender(std::move(sender)),
      m_gate(std::make_unique<SendingGate>()) {}

DispatchEngine::~DispatchEngine() = default;

void DispatchEngine::prepare() {
    m_sink.appendLog(PreparingLine);
    m_dao.qconfiguracao.close();
    m_dao.qconfiguracao.open();
}

QString DispatchEngine::refusalOfRow(const QString& status) {
    return status == campaignstatus::Finished || status == campaignstatus::Held
               ? PausedOrFinishedText
               : QString();
}

QString DispatchEngine::refusal(TBotDAO& dao, const CampaignRef& campaign) {
    const QStringList statuses = campaignreport::statuses(dao, campaign);
    if (statuses.isEmpty())
        return campaignreport::notOwned(campaign.campanha);
    if (std::all_of(statuses.cbegin(), statuses.cend(),
                    [](const QString& status) { return !refusalOfRow(status).isEmpty(); }))
        return PausedOrFinishedText;
    return {};
}

DispatchOutcome DispatchEngine::run(const CampaignRef& campaign) {
    if (m_running) {
        m_sink.appendLog(stampedLine(AlreadyRunningText));
        return DispatchOutcome::AlreadyRunning;
    }
    const QScopedValueRollback<bool> running(m_running, true);
    m_message.clear();
    m_counts = {};

    if (campaign.empresa == 0) {
        m_sink.showMessage(u"Você precisa logar na empresa para poder continuar!"_s);
        return DispatchOutcome::NotLoggedIn;
    }
    // The journal is left tidy for other processes that read it.
    const auto tidy = qScopeGuard([this] {
        try {
            if (m_journal)
                m_journal->writeApplied();
        } catch (const std::exception&) {
            // Applied once more, to the same values, when the journal is next read.
        }
    });
    Run run(*this, campaign);
    try {
        return run.go();
    } catch (const std::exception&) {
        // A pause that ended a wait for the database before the first contact.
        if (m_sink.pauseRequested() || m_sink.closed())
            return DispatchOutcome::Paused;
        throw;
    }
}

void DispatchEngine::openJournal() {
    const QString path = journaloutcomes::pathFor(m_dao);
    if (!m_journal || path != m_journal->path()) {
        m_journal.reset();
        m_journal = std::make_unique<DeliveryJournal>(path);
    }
}

DeliveryJournal& DispatchEngine::journal() {
    if (!m_journal)
        openJournal();
    return *m_journal;
}

void DispatchEngine::applyJournal() {
    (void)journaloutcomes::apply(m_dao, journal());
}

DispatchOutcome DispatchEngine::Run::go() {
    DbQuery& mensagens = dao.qdisparos;
    e.m_gate->load(dao.ini());
    // The settings may have changed since the last run: the journal follows the database.
    e.openJournal();
    // Nothing goes out that the user could not record.
    if (const QString why = writerights::refusal(dao.con); !why.isEmpty())
        return refuse(why);
    e.applyJournal();
    (void)journaloutcomes::dropSettled(dao, e.journal());
    if (campaignreport::statuses(dao, campaign).isEmpty())
        return refuse(campaignreport::notOwned(campanha));
    if (!lock.acquire())
        return refuse(
            u"A campanha %1 já está sendo disparada em outro processo ou computador. "
            u"Espere esse disparo terminar ou pause-o antes de iniciar outro."_s.arg(campanha));
    keepAlive.emplace(dao.con, sink);
    // The contacts come a page at a time as the run goes; they are counted beside it.
    counter = std::make_unique<PendingCounter>(dao.con.settings(), campaign);
    const bool none = contatos.atEnd();
    readOnGeneration = dao.con.generation();
    if (none) {
        const bool finished = unrecordedend::finishIfSettled(dao, e.journal(), campaign);
        sink.notify(finished ? u"Nenhum disparo a ser efetuado! A campanha %1 já não tinha "
                               u"contatos pendentes e foi encerrada."_s.arg(campanha)
                             : u"Nenhum disparo a ser efetuado!"_s,
                    Tipo);
        return DispatchOutcome::NothingToSend;
    }
    mensagens.close();
    TBotDAO::openForCampaign(mensagens, campaign);
    if (mensagens.isEmpty()) {
        mensagens.close();
        return refuse(campaignreport::noActiveMessage(campanha));
    }
    takers.emplace(dao.con, campaign);
    mensagens.first();
    dao.qaux2.close();
    startLog();
    settleCount();
    resolveDoubts();
    return loop();
}

// Sends of this campaign whose answer never came back, and whose contact is still pending,
// are in doubt: the user says whether to send them again, record them as sent, or leave them
// out of this run.
void DispatchEngine::Run::resolveDoubts() {
    DeliveryJournal& journal = e.journal();
    const QList<JournalEntry> entries = journal.doubts(campanha);
    if (entries.isEmpty())
        return;
    // Another company's campaign of the same number is not this run's to settle.
    const QSet<qint32> rows = campaignreport::rows(dao, campaign);
    QList<JournalEntry> doubts;
    QStringList names;
    for (const JournalEntry& entry : entries) {
        if (!rows.contains(entry.disparo))
            continue;
        // A contact recorded meanwhile (from another computer, or by hand) is no doubt.
        if (!contatos.isPending(entry.disparo, entry.contato)) {
            journal.resolve(entry.id);
            continue;
        }
        doubts << entry;
        names << contactText(entry.nome, entry.telefone);
    }
    if (doubts.isEmpty())
        return;
    const DoubtChoice choice = sink.askAboutDoubts(names);
    const QString list = names.join(u", "_s);
    switch (choice) {
    case DoubtChoice::Resend:
        sink.appendLog(stampedLine(u"Reenviando os contatos em dúvida: "_s + list));
        for (const JournalEntry& entry : doubts)
            journal.resolve(entry.id);
        break;
    case DoubtChoice::MarkSent:
        sink.appendLog(stampedLine(u"Contatos em dúvida registrados como enviados: "_s + list));
        for (const JournalEntry& entry : doubts) {
            ::recordVerdict(dao.con,
                            VerdictRecord::now(empresa, entry.disparo, entry.contato,
                                               recipientrules::recipientNumber(entry.telefone),
                                               contactstatus::Sent, false));
            journal.resolve(entry.id);
            leftOut.insert({entry.disparo, entry.contato});
            takers->take(recipientrules::recipientNumber(entry.telefone), entry.nome, entry.disparo,
                         entry.contato, true);
            ++e.m_counts.sent;
        }
        break;
    case DoubtChoice::Skip:
        sink.appendLog(
            stampedLine(u"Contatos em dúvida deixados de fora deste disparo: "_s + list));
        for (const JournalEntry& entry : doubts) {
            leftOut.insert({entry.disparo, entry.contato});
            // The person may have the message: a contact of the same number waits too.
            takers->take(recipientrules::recipientNumber(entry.telefone), entry.nome, entry.disparo,
                         entry.contato, true);
            ++e.m_counts.inDoubt;
        }
        break;
    }
}

DispatchOutcome DispatchEngine::Run::loop() {
    DbQuery& mensagens = dao.qdisparos;
    int tempoQuebraLista = 0;
    {
        const DbQuery& config = dao.qconfiguracao;
        sink.setBatchPauses(
            qMax(0, int(config.asInteger(u"disparos_quebra"_s))),
            waitMs(config.asInteger(u"disparos_tempo_quebra"_s), MaxBatchPauseMinutes, 60000));
    }
    for (;;) {
        // The next page, when the one held is used up, comes from the server.
        try {
            if (contatos.atEnd()) {
                // "E" only when the server agrees that nothing is pending.
                const Counts& c = e.m_counts;
                if (c.pending > 0 || c.inDoubt > 0)
                    break;
                const EndCheck check = checkEnd();
                if (check == EndCheck::FinishedElsewhere)
                    return finishedElsewhere();
                if (check == EndCheck::Agreed || contatos.atEnd())
                    break;
            }
        } catch (const std::exception& error) {
            if (sink.pauseRequested() || sink.closed())
                return paused();
            return stop(failureText(error, u" ao encerrar a campanha"_s));
        }
        if (sink.pauseRequested() || sink.closed())
            return paused();
        if (sink.logLineCount() >= 500)
            sink.clearLog();
        sink.processEvents();
        if (sink.closed())
            return paused();
        bool attempted = false;
        try {
            settleCount();
            // Outside the sending hours or days, or with the day's limit reached, the run
            // waits here; a pause ends the wait.
            if (!e.m_gate->waitUntilAllowed(dao, empresa, sink))
                return paused();
            // Verdicts the database could not take go in before anything else is sent.
            e.applyJournal();
            attempted = sendCurrent();
        } catch (const std::exception& error) {
            databaseDown = dynamic_cast<const DbError*>(&error) != nullptr;
            if (sink.pauseRequested() || sink.closed())
                return paused();
            return stop(failureText(error));
        }
        if (lockLost)
            return stop(u"Outro processo assumiu a campanha %1 enquanto a conexão com o "
                        u"banco de dados era refeita."_s.arg(campanha));
        if (reloadDue) {
            reloadDue = false;
            try {
                if (!rereadFromServer())
                    return finishedElsewhere();
            } catch (const std::exception& error) {
                if (sink.pauseRequested() || sink.closed())
                    return paused();
                return stop(failureText(error));
            }
            continue;
        }
        advance();
        if (tokenRefused)
            return stop(lastFailure);
        if (sentInDoubt >= MaxInDoubt)
            return stop(
                u"%1 contatos deste disparo ficaram em dúvida (o último: %2)."_s.arg(sentInDoubt)
                    .arg(lastFailure));
        if (failuresInARow >= MaxFailuresInARow)
            return stop(u"O gateway de mensagens falhou em %1 envios seguidos (o último: %2)."_s
                            .arg(MaxFailuresInARow)
                            .arg(lastFailure));
        if (attempted) {
            // The company's number first: a run that puts it at risk pauses before waiting.
            if (const QString why = healthProblem(); !why.isEmpty())
                return stopNotified(why);
            const DbQuery& config = dao.qconfiguracao;
            ++tempoQuebraLista;
            sink.wait(e.m_gate->messageWait(
                waitMs(config.asInteger(u"disparos_tempo"_s), MaxMessageWaitSeconds, 1000)));
            if (config.asInteger(u"disparos_quebra"_s) == tempoQuebraLista) {
                if (!connectedNow()) {
                    sink.numberDisconnected();
                    return stopNotified(NumberHealth::disconnectedText());
                }
                batchPause(waitMs(config.asInteger(u"disparos_tempo_quebra"_s),
                                  MaxBatchPauseMinutes, 60000));
                tempoQuebraLista = 0;
            }
        }
        // Message rows rotate strictly: 1, 2, ..., n, 1, 2, ...
        mensagens.next();
        if (mensagens.eof())
            mensagens.first();
        contatos.next();
        // A contact added since the count (by the web system) is one of the run's as well.
        e.m_counts.contacts = std::max(e.m_counts.contacts, ++handled);
    }
    return finish();
}

bool DispatchEngine::Run::sendCurrent() {
    DbQuery& mensagens = dao.qdisparos;
    const PendingContact& contact = contatos.current();
    const qint32 disparo = contact.disparo;
    const qint32 contato = contact.contato;
    if (leftOut.contains({disparo, contato}))
        return false;
    const QString& nome = contact.nome;
    const QString& telefone = contact.telefone;
    const recipientrules::Recipient recipient = recipientrules::of(telefone);
    if (!recipient.valid()) {
        ++e.m_counts.invalid;
        recordWithoutSend(contactstatus::Closed, recipientrules::notSentText(recipient) + u'.');
        return false;
    }
    const QString& id = recipient.numero;
    if (const auto taker = takers->takenBy(id, disparo, contato)) {
        ++e.m_counts.sent;
        ++e.m_counts.duplicates;
        recordWithoutSend(contactstatus::Sent, recipientrules::duplicateText(*taker) + u'.', id);
        return false;
    }
    const QString text =
        composeMessage(nome, mensagens.asString(u"titulo"_s), mensagens.asString(u"texto"_s));
    // A lost connection is only noticed, and replaced, by a statement, and the server frees
    // the campaign's lock with it: no request goes out unless the session answered a moment
    // ago, so that none goes out while another run may have taken the campaign.
    if (!lock.heldNow()) {
        lockLost = true;
        return false;
    }
    // A new session: what the old one read may be stale by now.
    if (dao.con.generation() != readOnGeneration) {
        reloadDue = true;
        return false;
    }

    DeliveryJournal& journal = e.journal();
    qint64 entry = journal.beginSend(campanha, disparo, contato, nome, telefone);
    const std::optional<SendOutcome> sent = sendWaitingOut(entry, id, text);
    if (!sent)
        return false;
    const SendOutcome& outcome = *sent;
    health.record(outcome);
    if (outcome.kind == SendOutcome::Kind::InDoubt ||
        (outcome.kind == SendOutcome::Kind::Verdict && outcome.verdict == Verdict::Ok))
        takers->take(id, nome, disparo, contato, outcome.kind == SendOutcome::Kind::InDoubt);

    switch (outcome.kind) {
    case SendOutcome::Kind::Verdict:
        failuresInARow = 0;
        recordVerdict(entry, id, outcome.verdict);
        return true;
    case SendOutcome::Kind::InDoubt:
        ++e.m_counts.inDoubt;
        ++sentInDoubt;
        logContact(outcome.detailSentence() +
                   u" O envio pode ter chegado ao gateway: o contato fica em dúvida e não será "
                   u"reenviado sem a sua confirmação."_s);
        break;
    case SendOutcome::Kind::Refused:
        tokenRefused = true;
        journal.forget(entry);
        ++e.m_counts.pending;
        logContact(outcome.detailSentence());
        lastFailure = u"O gateway de mensagens recusou o token do programa (HTTP %1). Confira "
                      u"GATEWAY_TOKEN no ERP.INI ou nas Configurações."_s.arg(outcome.httpStatus);
        return true;
    case SendOutcome::Kind::NoVerdict:
    case SendOutcome::Kind::NotSent:
        journal.forget(entry);
        ++e.m_counts.pending;
        logContact(outcome.detailSentence() + u" O contato continua pendente."_s);
        break;
    }
    ++failuresInARow;
    lastFailure = outcome.detail;
    return true;
}

std::optional<SendOutcome> DispatchEngine::Run::sendWaitingOut(qint64& entry, const QString& numero,
                                                               const QString& text) {
    const QString url = dao.qdisparos.asString(u"url"_s);
    const qint32 disparo = contatos.current().disparo;
    const qint32 contato = contatos.current().contato;
    DeliveryJournal& journal = e.journal();
    for (int attempt = 1;; ++attempt) {
        SendOutcome outcome;
        try {
            outcome = e.m_sender(numero, text, url, mediaKind(url), keys.forLink(disparo, contato));
        } catch (const std::exception& error) {
            // Settings missing or unreadable: nothing went out.
            outcome.kind = SendOutcome::Kind::NotSent;
            outcome.detail = errorText(error);
        }
        if (outcome.retryAfterSeconds < 0 || attempt > NumberHealth::MaxRetries)
            return outcome;
        // A 429 was not processed: nothing is in flight while the run waits, and the same
        // message goes out again after it.
        journal.forget(entry);
        const qint64 seconds = qMin(outcome.retryAfterSeconds, NumberHealth::MaxRetryWaitSeconds);
        logContact(NumberHealth::retryText(seconds, attempt));
        sink.holdSending(quint32(seconds * 1000), seconds * 1000);
        if (sink.pauseRequested() || sink.closed())
            return std::nullopt;
        // The connection may have gone during the wait, and the campaign's lock with it: the
        // session is asked, and the lock again, before the request goes out.
        if (!lock.heldNow()) {
            lockLost = true;
            return std::nullopt;
        }
        // A new session: read the campaign again; the contact comes again if still pending.
        if (dao.con.generation() != readOnGeneration) {
            reloadDue = true;
            return std::nullopt;
        }
        const PendingContact& contact = contatos.current();
        entry = journal.beginSend(campanha, contact.disparo, contact.contato, contact.nome,
                                  contact.telefone);
    }
}

QString DispatchEngine::Run::healthProblem() {
    if (health.tooManyWithoutWhatsApp())
        return NumberHealth::noWhatsAppText();
    if (!health.checkDue())
        return {};
    if (!connectedNow()) {
        sink.numberDisconnected();
        return NumberHealth::disconnectedText();
    }
    health.checked();
    return {};
}

bool DispatchEngine::Run::connectedNow() {
    if (!e.m_check)
        return true;
    try {
        return e.m_check();
    } catch (const std::exception& error) {
        sink.appendLog(stampedLine(u"Não foi possível verificar se o número da empresa está "
                                   u"conectado: "_s +
                                   errorText(error)));
        return true;
    }
}

DispatchOutcome DispatchEngine::Run::stopNotified(const QString& why) {
    const DispatchOutcome outcome = stop(why);
    sink.notify(runlines::withTotals(e.m_message, lastTotals), Tipo);
    return outcome;
}

void DispatchEngine::Run::recordWithoutSend(const QString& enviado, const QString& text,
                                            const QString& id) {
    const PendingContact& contact = contatos.current();
    ::recordVerdict(
        dao.con, VerdictRecord::now(empresa, contact.disparo, contact.contato, id, enviado, false));
    logContact(text);
}

void DispatchEngine::Run::recordVerdict(qint64 entry, const QString& id, Verdict verdict) {
    const PendingContact& contact = contatos.current();
    // The log line ends with the message's title when it went out, with the verdict otherwise.
    QString ending = gatewayresult::textOf(verdict);
    switch (verdict) {
    case Verdict::Ok:
        ending = dao.qdisparos.asString(u"titulo"_s);
        ++e.m_counts.sent;
        break;
    case Verdict::NoWhatsApp:
        ++e.m_counts.noWhatsApp;
        break;
    case Verdict::Failed:
        ++e.m_counts.givenUp;
        break;
    }
    const QString& enviado = contactstatus::letterOf(verdict);
    const bool desativar = verdict == Verdict::NoWhatsApp;
    DeliveryJournal& journal = e.journal();
    journal.recordOutcome(entry, enviado, desativar);
    // Up to here the verdict is safe in the journal; if the database cannot take it now, it
    // is applied before the next send or at the next run.
    ::recordVerdict(dao.con, VerdictRecord::now(empresa, contact.disparo, contact.contato, id,
                                                enviado, desativar));
    journal.markApplied(entry);
    logContact(ending);
}

void DispatchEngine::Run::logContact(const QString& text) {
    const PendingContact& contact = contatos.current();
    sink.appendLog(stampedLine(contactText(contact.nome, contact.telefone) + u": "_s + text));
}

DispatchOutcome DispatchEngine::Run::refuse(const QString& why) {
    e.m_message = why;
    sink.showMessage(e.m_message);
    return DispatchOutcome::Refused;
}

DispatchOutcome DispatchEngine::Run::stop(const QString& why) {
    settleCountAtEnd(false);
    e.m_message = why + StillPending;
    e.m_unfinished = {empresa, campanha};
    sink.appendLog(stampedLine(e.m_message));
    (void)summarize();
    sink.showMessage(e.m_message);
    return DispatchOutcome::Stopped;
}

DispatchOutcome DispatchEngine::Run::paused() {
    if (sink.closed())
        return DispatchOutcome::Paused;
    settleCountAtEnd(false);
    e.m_unfinished = {empresa, campanha};
    sink.announceSummary(stampedLine(runlines::paused(e.m_counts.outcomes())));
    (void)summarize();
    return DispatchOutcome::Paused;
}

std::optional<campaignreport::OutcomeCounts> DispatchEngine::Run::summarize() {
    std::optional<campaignreport::OutcomeCounts> campaignTotals;
    // A database that is away (or a pause that ended the wait for it) leaves the run's own
    // counts to say.
    if (!databaseDown && !sink.closed()) {
        try {
            // A pause asks the connection to cut short what it waits on; nothing did wait.
            dao.con.forgetInterrupt();
            campaignTotals = campaignreport::counts(dao, campaign).outcomes;
        } catch (const std::exception&) {
            campaignTotals.reset();
        }
    }
    sink.announceSummary(stampedLine(runlines::summary(e.m_counts.outcomes(), campaignTotals)));
    lastTotals = campaignTotals;
    return campaignTotals;
}

// A run of the campaign that the last one left paused or stopped goes on from there: the bar
// from the contacts handled, the log below its lines. Any other run starts them anew.
void DispatchEngine::Run::startLog() {
    goesOn = e.m_unfinished == std::pair{empresa, campanha};
    e.m_unfinished.reset();
    if (!goesOn)
        sink.clearLog();
}

void DispatchEngine::Run::settleCount() {
    if (!counted && counter) {
        showCount(counter->take(&dao.con, countAsked ? 0 : 20));
        countAsked = true;
    }
}

void DispatchEngine::Run::showCount(std::optional<int> pending) {
    if (!pending)
        return;
    counted = true;
    sink.setPendingCount(*pending);
    e.m_counts.contacts = std::max(*pending, handled);
    if (goesOn)
        sink.resumeProgress(*pending);
    else
        sink.startProgress(*pending);
    for (; advancedBeforeCount > 0; --advancedBeforeCount)
        sink.advanceProgress();
}

void DispatchEngine::Run::settleCountAtEnd(bool toTheEnd) {
    if (counted || !counter)
        return;
    try {
        showCount(counter->take(toTheEnd ? &dao.con : nullptr, toTheEnd ? -1 : 0));
    } catch (const std::exception&) {
    }
    if (counted)
        return;
    // Not reached: unknown.
    Counts& c = e.m_counts;
    c.contacts = std::max(c.contacts, c.sent + c.noWhatsApp + c.givenUp + c.pending + c.inDoubt);
}

void DispatchEngine::Run::advance() {
    if (counted)
        sink.advanceProgress();
    else
        ++advancedBeforeCount;
}

void DispatchEngine::Run::batchPause(quint32 msec) {
    // A pause during the wait before it ends the run's waiting: no batch pause begins.
    if (sink.pauseRequested() || sink.closed())
        return;
    if (msec > 0)
        sink.appendLog(stampedLine(runlines::batchPause(msec, e.m_gate->clock().now())));
    sink.batchPause(msec);
}

bool DispatchEngine::Run::rereadFromServer() {
    if (finishedOnServer(dao, campaign))
        return false;
    contatos.reread();
    readOnGeneration = dao.con.generation();
    return true;
}

DispatchEngine::Run::EndCheck DispatchEngine::Run::checkEnd() {
    if (finishedOnServer(dao, campaign))
        return EndCheck::FinishedElsewhere;
    // Normally none: read in pages all the same, so that memory stays flat.
    QSet<ContactKey> pending;
    PendingContacts all(dao.con, campaign);
    for (; !all.atEnd(); all.next())
        pending.insert({all.current().disparo, all.current().contato});
    readOnGeneration = dao.con.generation();
    serverPending = 0;
    if (pending.isEmpty())
        return EndCheck::Agreed;
    const QSet<qint32> rows = campaignreport::rows(dao, campaign);
    const QList<JournalEntry> lost =
        journaloutcomes::reapplyLost(dao, e.journal(), campanha, [&](const JournalEntry& entry) {
            return rows.contains(entry.disparo) && pending.contains({entry.disparo, entry.contato});
        });
    for (const JournalEntry& entry : lost)
        pending.remove({entry.disparo, entry.contato});
    if (!lost.isEmpty())
        sink.appendLog(stampedLine(
            u"%1 resultados que o banco de dados tinha perdido foram gravados de novo, sem "
            u"reenviar."_s.arg(lost.size())));
    if (pending.isEmpty())
        return EndCheck::Agreed;
    constexpr int MaxEndPasses = 2;
    if (endPasses >= MaxEndPasses) {
        serverPending = int(pending.size());
        return EndCheck::Agreed;
    }
    ++endPasses;
    contatos.rewind();
    return EndCheck::MoreToSend;
}

DispatchOutcome DispatchEngine::Run::finishedElsewhere() {
    e.m_message = u"Outro disparo encerrou a campanha %1 enquanto este esperava; nenhum "
                  u"contato foi enviado de novo."_s.arg(campanha);
    dao.qdisparos.close();
    sink.appendLog(stampedLine(e.m_message));
    (void)summarize();
    sink.showMessage(e.m_message);
    return DispatchOutcome::Stopped;
}

DispatchOutcome DispatchEngine::Run::finish() {
    settleCountAtEnd(true);
    const Counts& c = e.m_counts;
    if (c.pending == 0 && c.inDoubt == 0 && serverPending == 0) {
        try {
            execute(Finish, {{u"campanha"_s, campanha}});
        } catch (const std::exception& error) {
            databaseDown = true;
            if (sink.pauseRequested() || sink.closed())
                return paused();
            return stop(failureText(error, u" ao encerrar a campanha"_s));
        }
        // Finished, and the server was seen to hold every outcome.
        try {
            journaloutcomes::forgetSettled(e.journal(), campaignreport::rows(dao, campaign));
        } catch (const std::exception&) {
            // Kept: they go when the journal is next tidied (the campaign is finished).
        }
        dao.qdisparos.close();
        sink.notify(runlines::withTotals(u"Disparos efetuados com sucesso!"_s, summarize()), Tipo);
        return DispatchOutcome::Completed;
    }
    // Outcomes the run had that the server lost, with nothing in the journal to give back.
    e.m_message =
        runlines::endedWithPending(c.outcomes(), c.pending + c.inDoubt == 0 ? serverPending : 0);
    dao.qdisparos.close();
    sink.appendLog(stampedLine(e.m_message));
    sink.notify(runlines::withTotals(e.m_message, summarize()), Tipo);
    return DispatchOutcome::EndedWithPending;
}

// Each of the run's statements sets fixed values (safe to repeat after a lost connection) and
// runs once per contact: kept prepared on the connection.
void DispatchEngine::Run::execute(const QString& sql, const SqlParams& params) {
    dao.con.run(sql, ofCompany(params), true);
}

SqlParams DispatchEngine::Run::ofCompany(SqlParams params) const {
    params.emplace_back(u"cliente"_s, empresa);
    return params;
}
