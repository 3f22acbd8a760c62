// status and send: the gateway client, on the logged-in company's CNPJ and number.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "gateway/ConnectionStatus.h"

int runStatus(CliSession& session) {
    session.login();
    const bool conectado = session.gateway().verificaConectado(session.dao().cnpj);
    console::outLine(connectionStatusText(conectado));
    return conectado ? exitcode::Ok : exitcode::OffLine;
}

int runSend(CliSession& session, const CliArguments& arguments) {
    session.login();
    const QString media = arguments.option(QStringLiteral("media"));
    const QString result = session.gateway().envia(
        session.dao().fone, arguments.arguments.at(0), arguments.arguments.at(1), media,
        media.isEmpty() ? QString() : QStringLiteral("I"));
    console::outLine(result);
    return result == GatewayClient::ResultOk ? exitcode::Ok : exitcode::NotSent;
}
