#include "Outcomes.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace campaignreport {

namespace {

constexpr Outcome DisplayOrder[] = {Outcome::Enviado,      Outcome::SemWhatsApp, Outcome::Invalido,
                                    Outcome::ComErro,      Outcome::EmDuvida,    Outcome::Pendente,
                                    Outcome::ForaDoDisparo};

} // namespace

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Enviado:
        return u"enviado"_s;
    case Outcome::SemWhatsApp:
        return u"sem WhatsApp"_s;
    case Outcome::Invalido:
        return u"inválido"_s;
    case Outcome::ComErro:
        return u"com erro"_s;
    case Outcome::EmDuvida:
        return u"em dúvida"_s;
    case Outcome::Pendente:
        return u"pendente"_s;
    case Outcome::ForaDoDisparo:
        return u"fora do disparo"_s;
    }
    return {};
}

QString countWord(Outcome outcome) {
    switch (outcome) {
    case Outcome::Enviado:
        return u"enviados"_s;
    case Outcome::Pendente:
        return u"pendentes"_s;
    case Outcome::Invalido:
        return u"inválidos"_s;
    default:
        return outcomeText(outcome);
    }
}

QString countLabel(Outcome outcome) {
    QString label = countWord(outcome);
    label[0] = label[0].toUpper();
    return label;
}

QString countKey(Outcome outcome) {
    switch (outcome) {
    case Outcome::SemWhatsApp:
        return u"sem_whatsapp"_s;
    case Outcome::Invalido:
        return u"invalidos"_s;
    case Outcome::ComErro:
        return u"com_erro"_s;
    case Outcome::EmDuvida:
        return u"em_duvida"_s;
    case Outcome::ForaDoDisparo:
        return u"fora_do_disparo"_s;
    default:
        return countWord(outcome);
    }
}

qint64 OutcomeCounts::of(Outcome outcome) const {
    switch (outcome) {
    case Outcome::Enviado:
        return enviados;
    case Outcome::SemWhatsApp:
        return semWhatsApp;
    case Outcome::Invalido:
        return invalidos;
    case Outcome::ComErro:
        return comErro;
    case Outcome::EmDuvida:
        return emDuvida;
    case Outcome::Pendente:
        return pendentes;
    case Outcome::ForaDoDisparo:
        return foraDoDisparo;
    }
    return 0;
}

qint64 OutcomeCounts::contatos() const {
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
        const bool rare =
            entry.outcome == Outcome::Invalido || entry.outcome == Outcome::ForaDoDisparo;
        if (rare && entry.value == 0)
            continue;
        QString part = u"%1 %2"_s.arg(entry.value).arg(countWord(entry.outcome));
        if (entry.outcome == Outcome::Enviado && duplicados > 0)
            part += u" (%1 duplicados)"_s.arg(duplicados);
        parts << part;
    }
    return parts.join(u", "_s);
}

} // namespace campaignreport
