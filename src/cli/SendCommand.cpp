// send: one message from the company's number through the gateway.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"

using namespace Qt::StringLiterals;

namespace {

const char* const Help = R"(Uso: kestrova-cli [opções] send NUMERO TEXTO [--media URL]

Envia uma mensagem do número da empresa para NUMERO e escreve o resultado do gateway:
"OK", "NUMERO NAO WHATSAP" ou "ERRO NA CONEXAO". NUMERO são dígitos, com DDI e
DDD; "+", espaços, parênteses e hífens são retirados. TEXTO não pode ser vazio.

  --media URL   envia também a imagem deste endereço

Um TEXTO que começa com "-" vem depois de "--": send 5511999990000 -- "-10% hoje".
Saída: 0 com "OK", 6 com outro resultado, 1 em caso de erro.
)";

// A NUMBER argument as the gateway takes it: its digits, once "+", blanks, "(", ")" and "-"
// are left out. Throws UsageError when anything else is in it or no digit is.
QString phoneNumber(const QString& argument) {
    QString digits;
    for (const QChar c : argument) {
        if (c == QLatin1Char('+') || c == QLatin1Char(' ') || c == QLatin1Char('(') ||
            c == QLatin1Char(')') || c == QLatin1Char('-'))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw UsageError(
                QStringLiteral("NUMERO deve ter só dígitos (com DDI e DDD, por exemplo "
                               "5511987654321): \"%1\"")
                    .arg(argument));
        digits += c;
    }
    if (digits.isEmpty())
        throw UsageError(QStringLiteral("NUMERO está vazio: informe o telefone com DDI e DDD, por "
                                        "exemplo 5511987654321"));
    return digits;
}

// Both arguments, before anything is read or sent.
void checkSend(const CliArguments& arguments) {
    (void)phoneNumber(arguments.arguments.at(0));
    if (arguments.arguments.at(1).trimmed().isEmpty())
        throw UsageError(QStringLiteral("TEXTO está vazio: informe a mensagem a enviar"));
}

// A send answered without a verdict, on standard error.
QString withoutResult(const SendOutcome& outcome) {
    return QStringLiteral("O envio não teve resultado: ") + outcome.detailSentence();
}

int runSend(CliSession& session, const CliArguments& arguments) {
    // checkSend has checked both.
    const QString fone = phoneNumber(arguments.arguments.at(0));
    const QString texto = arguments.arguments.at(1);
    session.login();
    const QString media = arguments.option(QStringLiteral("media"));
    const SendOutcome outcome = session.gateway().send(
        session.dao().fone, fone, texto, media, media.isEmpty() ? QString() : QStringLiteral("I"));
    switch (outcome.kind) {
    case SendOutcome::Kind::Verdict:
        console::outLine(outcome.retorno());
        return outcome.verdict == Verdict::Ok ? exitcode::Ok : exitcode::NotSent;
    case SendOutcome::Kind::NoVerdict:
    case SendOutcome::Kind::Refused:
        // The result as the program records it, and on standard error what went wrong.
        console::outLine(gatewayresult::Failed);
        console::errLine(withoutResult(outcome));
        return exitcode::NotSent;
    case SendOutcome::Kind::NotSent:
    case SendOutcome::Kind::InDoubt:
        break;
    }
    // An answer that is no verdict, or the transport's failure; then what to check about the
    // gateway, unless it answered and was not down.
    QString message = outcome.httpStatus == 0 ? outcome.detailSentence() : withoutResult(outcome);
    if (outcome.httpStatus == 0 || outcome.httpStatus >= 500)
        message += QLatin1Char(' ') + session.gateway().unreachableHint();
    if (outcome.kind == SendOutcome::Kind::InDoubt)
        message += QStringLiteral(" A mensagem pode ter chegado: confira antes de enviar de novo.");
    throw CliExit(exitcode::Error, message);
}

} // namespace

Command sendCommand() {
    Command command;
    command.name = u"send"_s;
    command.synopsis = u"send NUMERO TEXTO"_s;
    command.summary = u"envia uma mensagem"_s;
    command.minArguments = 2;
    command.maxArguments = 2;
    command.options = {{u"media"_s, true}};
    command.help = QString::fromUtf8(Help);
    command.check = checkSend;
    command.runInSession = runSend;
    return command;
}
