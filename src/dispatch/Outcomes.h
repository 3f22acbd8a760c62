#pragma once

#include <QList>
#include <QString>

// What became of a campaign's contacts, in one vocabulary for the log, the notifications, the
// results window, the preview, the spreadsheet and kestrova-cli. The outcomes are disjoint:
// every link of a campaign to a contact has exactly one, so the counts add up to the links.
namespace campaignreport {

enum class Outcome {
    Sent,       // "S": enviado
    NoWhatsApp, // "C", the contact made inactive: the number is not on WhatsApp
    Invalid,    // "C" without a send: the number cannot be a WhatsApp number
    Failed,     // "C", any other verdict (a gateway error); may be re-opened: com erro
    InDoubt,    // pending, but its send went out and no answer came back: em dúvida
    Pending,    // pending, and a dispatch sends it
    OutsideRun, // pending, but no dispatch reaches it: the contact is inactive or without
                // WhatsApp, or the campaign has no active message row: fora do disparo
};

// "enviado", "sem WhatsApp", …: one link's outcome, as a grid or a spreadsheet cell says it.
[[nodiscard]] QString outcomeText(Outcome outcome);
// "enviados", "sem WhatsApp", …: the word after a count.
[[nodiscard]] QString countWord(Outcome outcome);
// "Enviados", "Sem WhatsApp", …: a count's label or a chart's bar.
[[nodiscard]] QString countLabel(Outcome outcome);
// "enviados", "sem_whatsapp", …: a count's key in kestrova-cli's JSON.
[[nodiscard]] QString countKey(Outcome outcome);

struct OutcomeCounts {
    qint64 sent = 0;
    // Of the sent, those recorded without a send: the recipient had the message already
    // (duplicados). Shown inside the sent, never added to the sum.
    qint64 duplicates = 0;
    qint64 noWhatsApp = 0;
    qint64 invalid = 0;
    qint64 failed = 0;
    qint64 inDoubt = 0;
    qint64 pending = 0;
    qint64 outsideRun = 0;

    [[nodiscard]] qint64 of(Outcome outcome) const;
    // Every link counted once.
    [[nodiscard]] qint64 contacts() const;

    struct Entry {
        Outcome outcome;
        qint64 value;
    };
    // Every outcome with its count, in the order they are shown (duplicados are inside
    // enviados).
    [[nodiscard]] QList<Entry> entries() const;
    // "5 enviados, 1 sem WhatsApp, 2 com erro, 3 em dúvida, 0 pendentes", with " (D
    // duplicados)" after the enviados, ", I inválidos" and ", N fora do disparo" when there
    // are any (a run never has any fora do disparo).
    [[nodiscard]] QString sentence() const;
};

} // namespace campaignreport
