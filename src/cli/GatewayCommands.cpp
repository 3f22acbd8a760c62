// status and send: the gateway client, on the logged-in company's CNPJ and number.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "gateway/ConnectionStatus.h"
#include "gateway/HttpFailure.h"

#include <QJsonDocument>
#include <QJsonObject>

int runStatus(CliSession& session, const CliArguments& arguments) {
    session.login();
    const QString cnpj = session.dao().cnpj;
    const bool conectado = session.gateway().verificaConectado(cnpj);
    if (arguments.has(QStringLiteral("json")))
        console::out(console::jsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("cnpj"), cnpj},
                        {QStringLiteral("conectado"), conectado},
                        {QStringLiteral("status"), connectionStatusText(conectado)}})));
    else
        console::outLine(connectionStatusText(conectado));
    return conectado ? exitcode::Ok : exitcode::OffLine;
}

int runSend(CliSession& session, const CliArguments& arguments) {
    // The input is checked before anything else: nothing goes out for a wrong command line.
    const QString fone = phoneNumber(arguments.arguments.at(0));
    const QString texto = arguments.arguments.at(1);
    if (texto.trimmed().isEmpty())
        throw UsageError(QStringLiteral("TEXTO está vazio: informe a mensagem a enviar"));
    session.login();
    const QString media = arguments.option(QStringLiteral("media"));
    QString result;
    try {
        result = session.gateway().envia(session.dao().fone, fone, texto, media,
                                         media.isEmpty() ? QString() : QStringLiteral("I"));
    } catch (const HttpFailure& failure) {
        throw HttpFailure(failure.message() + QLatin1Char(' ') +
                              session.gateway().unreachableHint(),
                          failure.mayHaveReached());
    }
    console::outLine(result);
    return result == GatewayClient::ResultOk ? exitcode::Ok : exitcode::NotSent;
}
