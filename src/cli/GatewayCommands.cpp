// status and send: the gateway client, on the logged-in company's CNPJ and number.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "SendingOptions.h"
#include "dispatch/SendingGate.h"
#include "gateway/ConnectionStatus.h"

#include <QJsonDocument>
#include <QJsonObject>

int runStatus(CliSession& session, const CliArguments& arguments) {
    session.login();
    const QString cnpj = session.dao().cnpj;
    const bool conectado = session.gateway().verificaConectado(cnpj);
    // Whether a dispatch could send now, under the same rules it would run with.
    SendingGate gate;
    gate.setOverrides(sendingoptions::overrides(arguments));
    gate.load(session.dao().ini());
    const std::optional<SendingGate::Hold> hold =
        gate.check(session.dao().con, session.dao().codigo_cliente);
    if (arguments.has(QStringLiteral("json"))) {
        const QJsonValue null(QJsonValue::Null);
        console::out(console::jsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("cnpj"), cnpj},
                        {QStringLiteral("conectado"), conectado},
                        {QStringLiteral("status"), connectionStatusText(conectado)},
                        {QStringLiteral("envio_permitido"), !hold},
                        {QStringLiteral("motivo"), hold ? QJsonValue(hold->reason) : null},
                        {QStringLiteral("recomeca_em"),
                         hold ? QJsonValue(hold->resumeAt.toString(Qt::ISODate)) : null}})));
    } else {
        console::outLine(connectionStatusText(conectado));
        // Without rules sending is always allowed, and the output stays one line.
        if (hold)
            console::outLine(QStringLiteral("Envio suspenso: ") + hold->message());
        else if (gate.rules().restricted())
            console::outLine(QStringLiteral("Envio permitido agora."));
    }
    return conectado ? exitcode::Ok : exitcode::OffLine;
}

namespace {

// A send answered without a verdict, on standard error.
QString withoutResult(const SendOutcome& outcome) {
    return QStringLiteral("O envio não teve resultado: ") + outcome.detailSentence();
}

} // namespace

int runSend(CliSession& session, const CliArguments& arguments) {
    // parseArguments has checked both.
    const QString fone = phoneNumber(arguments.arguments.at(0));
    const QString texto = arguments.arguments.at(1);
    session.login();
    const QString media = arguments.option(QStringLiteral("media"));
    const SendOutcome outcome = session.gateway().enviar(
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
