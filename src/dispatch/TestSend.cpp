#include "TestSend.h"

#include "CampaignPreview.h"
#include "RecipientRules.h"
#include "common/AppError.h"

using namespace Qt::StringLiterals;

namespace testsend {

namespace {

const QString Example = u"por exemplo (11) 98765-4321"_s;

bool separator(QChar c) {
    return c == u' ' || c == u'(' || c == u')' || c == u'-' || c == u'.' || c == u'+';
}

} // namespace

QString recipient(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        throw AppError(u"Digite o número que vai receber o teste, com DDD, "_s + Example + u'.');
    for (const QChar c : text)
        if (!(c >= u'0' && c <= u'9') && !separator(c))
            throw AppError(
                u"Número de teste inválido: \"%1\". Use só dígitos, com DDD, %2; "
                u"espaços, parênteses, hífens e \"+\" são aceitos."_s.arg(text, Example));
    // The rule a run applies: a number the run would not send to is refused here too.
    const recipientrules::Recipient recipient = recipientrules::of(text);
    if (!recipient.valid())
        throw AppError(
            u"Número de teste inválido: \"%1\": %2. Digite o DDD e o telefone, %3."_s.arg(
                text, recipientrules::reasonText(recipient), Example));
    return recipient.numero;
}

SendOutcome send(const PreviewMessage& message, const QString& companyNumber, const QString& numero,
                 const DispatchEngine::Sender& sender) {
    try {
        // A test message is a request of its own: a key of its own.
        return sender(companyNumber, numero, message.texto, message.midia, message.tipo, QString());
    } catch (const std::exception& error) {
        SendOutcome outcome;
        outcome.kind = SendOutcome::Kind::NotSent;
        outcome.detail = errorText(error);
        return outcome;
    }
}

QString logText(const QString& numero, const SendOutcome& outcome) {
    const QString head = u"Envio de teste para %1 (fora da campanha): "_s.arg(numero);
    switch (outcome.kind) {
    case SendOutcome::Kind::Verdict:
        return head + outcome.retorno().toUpper() + u'.';
    case SendOutcome::Kind::InDoubt:
        return head + u"sem resultado do gateway; a mensagem pode ter chegado. "_s +
               outcome.detailSentence();
    case SendOutcome::Kind::NoVerdict:
    case SendOutcome::Kind::Refused:
    case SendOutcome::Kind::NotSent:
        break;
    }
    return head + u"não enviado. "_s + outcome.detailSentence();
}

} // namespace testsend
