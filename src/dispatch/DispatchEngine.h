#pragma once

#include "DispatchSink.h"

#include <QString>
#include <functional>

class TBotDAO;

// How a run ended.
enum class DispatchOutcome {
    Completed,      // every pending contact handled; the campaign is marked finished
    NothingToSend,  // no pending contact was found
    Paused,         // stopped before the next contact (pause flag, or the window went away)
    NotLoggedIn,    // nobody is logged in: nothing was read or sent
    AlreadyRunning, // another run was going on: this one started nothing
};

// Sends the chosen campaign to its pending contacts, one by one: composes each message,
// sends it, records the outcome in the database, logs it, advances the progress and paces
// the sends. A pause stops it before the next contact; a later run goes on with the contacts
// still pending. When all have been handled the campaign is marked finished.
class DispatchEngine {
public:
    // Sends one message: (recipient number, text, media address, media kind) -> "OK",
    // "NUMERO NAO WHATSAP" or "ERRO NA CONEXAO"; throws on a transport failure.
    using Sender = std::function<QString(const QString& fone, const QString& texto,
                                         const QString& img, const QString& tipo)>;

    // The longest waits a run takes, whatever the company's settings say: an hour after a
    // message, a day for a batch pause. Negative settings wait nothing.
    static constexpr qint64 MaxMessageWaitSeconds = 60 * 60;
    static constexpr qint64 MaxBatchPauseMinutes = 24 * 60;

    DispatchEngine(TBotDAO& dao, DispatchSink& sink, Sender sender);

    // One run. Returns when the run has completed, found nothing to send or been paused.
    // A second call while a run is going on starts nothing: it logs that a run is already
    // going on and returns. Errors outside a single contact's send end the run and propagate.
    DispatchOutcome run();

    // The steps before a run that "Iniciar disparo" and kestrova-cli dispatch share: logs that
    // validations start and reloads the company's pacing, so the run uses the current one.
    void prepare();

    [[nodiscard]] bool isRunning() const { return m_running; }

private:
    void sendCurrentContact(const QString& text);
    void recordOutcome(const QString& retorno);
    void pace(int& tempoQuebraLista);
    void complete(qint32 campanha);
    void execute(const QString& sql, const std::vector<std::pair<QString, QVariant>>& params);

    TBotDAO& m_dao;
    DispatchSink& m_sink;
    Sender m_sender;
    bool m_running = false;
};
