/*
 * Gives each outcome its wording for the different displays and adds up a campaign's counts.
 * outcomeText() holds the words for one link; countWord() replaces those whose plural differs and
 * falls back to it for the rest, and countLabel() and countKey() build on countWord().
 * OutcomeCounts reads its fields through of(), and one display order drives the sum, the entries
 * and the sentence.
 */
#include "Outcomes.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace campaignreport {

namespace {

// An outcome left out here would vanish from contacts(), entries() and sentence() alike, so a new
// enumerator needs a place in this list as well as a case in of().
constexpr Outcome DisplayOrder[] = {Outcome::Sent,      Outcome::NoWhatsApp, Outcome::Invalid,
                                    Outcome::Failed,    Outcome::InDoubt,    Outcome::Pending,
                                    Outcome::OutsideRun};

} // namespace

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Sent:
        return u"enviado"_s;
    case Outcome::NoWhatsApp:
        return u"sem WhatsApp"_s;
    case Outcome::Invalid:
        return u"inválido"_s;
    case Outcome::Failed:
        return u"com erro"_s;
    case Outcome::InDoubt:
        return u"em dúvida"_s;
    case Outcome::Pending:
        return u"pendente"_s;
    case Outcome::OutsideRun:
        return u"fora do disparo"_s;
    }
    return {};
}

QString countWord(Outcome outcome) {
    switch (outcome) {
    case Outcome::Sent:
        return u"enviados"_s;
    case Outcome::Pending:
        return u"pendentes"_s;
    case Outcome::Invalid:
        return u"inválidos"_s;
    default:
        return outcomeText(outcome);
    }
}

QString countLabel(Outcome outcome) {
    QString label = countWord(outcome);
    // Needs a non-empty word, which every enumerator has. Only the first letter changes: "sem
    // WhatsApp" becomes "Sem WhatsApp".
    label[0] = label[0].toUpper();
    return label;
}

QString countKey(Outcome outcome) {
    switch (outcome) {
    case Outcome::NoWhatsApp:
        return u"sem_whatsapp"_s;
    case Outcome::Invalid:
        return u"invalidos"_s;
    case Outcome::Failed:
        return u"com_erro"_s;
    case Outcome::InDoubt:
        return u"em_duvida"_s;
    case Outcome::OutsideRun:
        return u"fora_do_disparo"_s;
    // Sent and Pending land here: their count words have no accent or space and serve as keys
    // unchanged.
    default:
        return countWord(outcome);
    }
}

qint64 OutcomeCounts::of(Outcome outcome) const {
    switch (outcome) {
    case Outcome::Sent:
        return sent;
    case Outcome::NoWhatsApp:
        return noWhatsApp;
    case Outcome::Invalid:
        return invalid;
    case Outcome::Failed:
        return failed;
    case Outcome::InDoubt:
        return inDoubt;
    case Outcome::Pending:
        return pending;
    case Outcome::OutsideRun:
        return outsideRun;
    }
    return 0;
}

qint64 OutcomeCounts::contacts() const {
    qint64 total = 0;
    for (const Outcome outcome : DisplayOrder)
        total += of(outcome);
    return total;
}

QList<OutcomeCounts::Entry> OutcomeCounts::entries() const {
    QList<Entry> result;
    for (const Outcome outcome : DisplayOrder)
        result.append({outcome, of(outcome)});
    return result;
}

QString OutcomeCounts::sentence() const {
    QStringList parts;
    for (const Entry& entry : entries()) {
        // These two are named only when they occur, the others even at zero: 5 sent, 2 of them
        // duplicates, reads "5 enviados (2 duplicados), 0 sem WhatsApp, 0 com erro, 0 em dúvida, 0
        // pendentes".
        const bool rare = entry.outcome == Outcome::Invalid || entry.outcome == Outcome::OutsideRun;
        if (rare && entry.value == 0)
            continue;
        QString part = u"%1 %2"_s.arg(entry.value).arg(countWord(entry.outcome));
        if (entry.outcome == Outcome::Sent && duplicates > 0)
            part += u" (%1 duplicados)"_s.arg(duplicates);
        parts << part;
    }
    return parts.join(u", "_s);
}

} // namespace campaignreport
