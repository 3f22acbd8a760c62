#pragma once

#include "Outcomes.h"
#include "RecipientRules.h"
#include "common/AppError.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Clock;
struct SendingRules;
class TBotDAO;

// One message as a run would send it.
struct PreviewMessage {
    QString nome;
    QString telefone; // as the contact row holds it
    QString numero;   // as it goes to the gateway
    // Why the run would not send it ("mesmo número de Ana (contato 17): não enviado de novo",
    // "o DDD 20 não existe no Brasil; não enviado"); empty when it would.
    QString situacao;
    QString texto;
    QString midia; // the media's address, or empty
    QString tipo;  // the media's kind, or empty
};

// What a run of a campaign would do if it started now, for the logged-in company: the first
// messages exactly as they would go out, how many contacts are pending, and when the run
// would end.
struct CampaignPreview {
    qint32 campanha = 0;
    int pending = 0;                       // the contacts a run would go through
    int toSend = 0;                        // of them, those a run would send to
    int duplicates = 0;                    // recorded as sent without a send: the recipient has it
    recipientrules::ProblemCounts invalid; // not sent: cannot be WhatsApp numbers
    int landlines = 0;                     // of those to send, landlines
    // What became of the campaign's contacts so far, as the results window counts them.
    campaignreport::OutcomeCounts situacao;
    QList<PreviewMessage> messages; // the first of them, in the run's order
    QDateTime estimatedEnd;         // the estimated end; null when nothing would be sent
};

// A campaign a preview cannot be made of; the message says why.
class PreviewRefused : public AppError {
public:
    using AppError::AppError;
};

namespace campaignpreview {

// How many messages a preview shows unless told.
constexpr int DefaultContacts = 3;

// Reads the preview of the company's campaign `campanha` with its first `shown` messages,
// under `rules` and the company's pacing as the database holds them now. Reads only: the
// queries of a run that may be going on are left alone. Throws PreviewRefused for another
// company's campaign (or none) and for pending contacts without an active message row;
// database errors propagate.
[[nodiscard]] CampaignPreview read(TBotDAO& dao, qint32 campanha, int shown,
                                   const SendingRules& rules, const Clock& clock);

} // namespace campaignpreview
