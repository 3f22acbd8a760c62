// status: whether the company's number is connected to the gateway, and whether a dispatch
// could send now.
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

using namespace Qt::StringLiterals;

namespace {

const char* const Help = R"(Uso: kestrova-cli [opções] status [--json] [--horario H] [--dias D]
                                   [--limite-diario N]

Verifica no gateway se o número da empresa está conectado e escreve "ON LINE" ou
"OFF LINE". Quando há horário, dias ou limite diário de envio (no ERP.INI, ou nas
opções, que funcionam como em dispatch), diz também, numa segunda linha, se o envio é
permitido agora e, se não, quando volta a ser: "Envio permitido agora." ou "Envio
suspenso: Fora do horário de envio; recomeça em 15/12/2026 08:00."

  --json   um objeto JSON: {"cnpj": ..., "conectado": true|false, "status":
           "ON LINE"|"OFF LINE", "envio_permitido": true|false, "motivo":
           null|"...", "recomeca_em": null|"2026-12-15T08:00:00-03:00"}

Saída: 0 quando ON LINE, 3 quando OFF LINE, 1 em caso de erro (token recusado,
endereço errado ou gateway fora do ar: a mensagem diz qual chave do ERP.INI conferir).
)";

int runStatus(CliSession& session, const CliArguments& arguments) {
    session.login();
    const QString cnpj = session.dao().cnpj;
    const bool connected = session.gateway().verificaConectado(cnpj);
    // Whether a dispatch could send now, under the same rules it would run with.
    SendingGate gate;
    gate.setOverrides(sendingoptions::overrides(arguments));
    gate.load(session.dao().ini());
    const std::optional<SendingGate::Hold> hold =
        gate.check(session.dao(), session.dao().codigo_cliente);
    if (arguments.has(QStringLiteral("json"))) {
        const QJsonValue null(QJsonValue::Null);
        console::out(console::jsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("cnpj"), cnpj},
                        {QStringLiteral("conectado"), connected},
                        {QStringLiteral("status"), connectionStatusText(connected)},
                        {QStringLiteral("envio_permitido"), !hold},
                        {QStringLiteral("motivo"), hold ? QJsonValue(hold->reason) : null},
                        {QStringLiteral("recomeca_em"),
                         hold ? QJsonValue(hold->resumeAt.toString(Qt::ISODate)) : null}})));
    } else {
        console::outLine(connectionStatusText(connected));
        // Without rules sending is always allowed, and the output stays one line.
        if (hold)
            console::outLine(QStringLiteral("Envio suspenso: ") + hold->message());
        else if (gate.rules().restricted())
            console::outLine(QStringLiteral("Envio permitido agora."));
    }
    return connected ? exitcode::Ok : exitcode::OffLine;
}

} // namespace

Command statusCommand() {
    Command command;
    command.name = u"status"_s;
    command.synopsis = command.name;
    command.summary = u"o número da empresa está conectado ao gateway?"_s;
    command.options = {
        {u"json"_s, false}, {u"horario"_s, true}, {u"dias"_s, true}, {u"limite-diario"_s, true}};
    command.help = QString::fromUtf8(Help);
    command.check = sendingoptions::check;
    command.runInSession = runStatus;
    return command;
}
