/*
 * Turns the outcome of each send into two warning signs for a run: a streak of refusals, which
 * record() extends or ends and checked() clears, and a sliding window of recent verdicts that
 * tooManyWithoutWhatsApp() counts. The static methods word the matching Portuguese messages.
 */
#include "NumberHealth.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void NumberHealth::record(const SendOutcome& outcome) {
    const bool verdict = outcome.kind == SendOutcome::Kind::Verdict;
    // A NoWhatsApp verdict also ends the streak, since among verdicts only Failed counts as a
    // refusal; NotSent leaves the streak as it was.
    if (verdict && outcome.verdict != Verdict::Failed)
        m_errorsInARow = 0;
    else if (outcome.kind != SendOutcome::Kind::NotSent)
        ++m_errorsInARow; // the gateway answered (or took the request) and refused it
    if (!verdict)
        return;
    m_lastVerdicts.push_back(outcome.verdict == Verdict::NoWhatsApp);
    if (m_lastVerdicts.size() > size_t(Window))
        m_lastVerdicts.pop_front();
}

bool NumberHealth::tooManyWithoutWhatsApp() const {
    // The window need not be full: five such verdicts among the first five already reach the
    // limit.
    return std::count(m_lastVerdicts.cbegin(), m_lastVerdicts.cend(), true) >= NoWhatsAppLimit;
}

QString NumberHealth::disconnectedText() {
    return u"O número da empresa não está mais conectado ao WhatsApp. Conecte-o de novo com "
           u"\"Iniciar serviço\" e depois inicie o disparo outra vez."_s;
}

QString NumberHealth::noWhatsAppText() {
    return u"%1 dos últimos %2 números não têm WhatsApp. Muitas mensagens a números sem WhatsApp "
           u"levam o WhatsApp a restringir o número da empresa: revise a lista de contatos "
           u"antes de continuar."_s.arg(NoWhatsAppLimit)
               .arg(Window);
}

QString NumberHealth::retryText(qint64 seconds, int attempt) {
    return u"o gateway pediu para esperar %1 s antes de enviar de novo (tentativa %2 de %3)."_s
        .arg(seconds)
        .arg(attempt)
        .arg(MaxRetries);
}
