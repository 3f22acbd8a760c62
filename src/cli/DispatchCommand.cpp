// dispatch: the program's dispatch engine on one campaign, reporting to the terminal.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "InterruptWatcher.h"
#include "SendingOptions.h"
#include "TerminalSink.h"
#include "common/DesktopNotifier.h"
#include "dispatch/DispatchEngine.h"
#include "dispatch/SendingGate.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const char* const Help = R"(Uso: kestrova-cli [opções] dispatch CAMPANHA [--reenviar-duvidosos |
                                              --marcar-duvidosos-enviados]
                                             [--horario H] [--dias D]
                                             [--limite-diario N] [--variacao P]

Dispara a campanha para os contatos pendentes, com o intervalo e as pausas da empresa,
como o botão "Iniciar disparo da campanha:" do programa. Cada linha do log vai para a
saída padrão; num terminal, a barra de progresso e o tempo restante vão para a saída de
erros. Ctrl+C (SIGINT) ou SIGTERM pausa o disparo: o contato em andamento termina, a
espera é interrompida e os demais continuam pendentes para o próximo disparo.

Um contato fica em dúvida quando o envio saiu mas a resposta do gateway não voltou
(conexão caída, tempo esgotado, uma página de erro HTTP 500, 502 ou 504 de um proxy,
processo encerrado no meio do envio). Ele nunca é reenviado sem que você diga: o
disparo lista os contatos em dúvida na saída de erros e os deixa de fora, a menos que
receba uma destas opções:

  --reenviar-duvidosos          envia de novo a mensagem aos contatos em dúvida
  --marcar-duvidosos-enviados   registra os contatos em dúvida como enviados (S)

Horário, dias, limite e variação de envio: valem só para este disparo, no lugar de
HORARIO_ENVIO, DIAS_ENVIO, LIMITE_DIARIO e VARIACAO_ENVIO do ERP.INI ("" desliga):

  --horario HH:MM-HH:MM   envia só nesse horário, na hora local (08:00-20:00;
                          22:00-06:00 passa da meia-noite e conta no dia em que começa)
  --dias DIAS             envia só nesses dias: seg, ter, qua, qui, sex, sab, dom, em
                          faixas ou listas (seg-sex, seg,qua,sex; sex-seg dá a volta)
  --limite-diario N       no máximo N mensagens enviadas (S) por dia pela empresa,
                          contadas no banco com as do programa e de outros computadores
                          (0: sem limite)
  --variacao P            cada intervalo após uma mensagem é sorteado entre P % a menos
                          e P % a mais que o da empresa (0 a 50; a pausa entre lotes
                          fica como está)

Fora do horário ou dos dias, ou com o limite do dia atingido, o disparo espera até
poder enviar e diz no log por que e até quando ("Fora do horário de envio; recomeça
em 15/12/2026 08:00."); Ctrl+C ou SIGTERM encerra essa espera como uma pausa.

O disparo se pausa sozinho quando o gateway falha em 5 envios seguidos, recusa o token
ou o banco de dados para de responder; os contatos pendentes continuam pendentes. A
campanha só é encerrada (E) quando nenhum contato ficou pendente por erro.

Saída: 0 quando terminou ou não havia o que enviar, 3 quando o número está OFF LINE,
4 quando a campanha não existe na empresa, já está sendo disparada em outro processo
ou não tem mensagem ativa, 5 quando foi pausado por sinal, 7 quando se pausou por
falhas ou terminou com contatos pendentes por erro, 8 quando a campanha está pausada
ou encerrada (nada a fazer), 1 em caso de erro.
)";

// Turns two switches into one choice and throws UsageError when both are given, since they ask for
// opposite things. With neither, the result is Skip. runDispatch calls it before login(), so a
// contradictory command line ends there.
DoubtChoice doubtChoice(const CliArguments& arguments) {
    const bool resend = arguments.has(QStringLiteral("reenviar-duvidosos"));
    const bool markSent = arguments.has(QStringLiteral("marcar-duvidosos-enviados"));
    if (resend && markSent)
        throw UsageError(
            QStringLiteral("use --reenviar-duvidosos ou --marcar-duvidosos-enviados, não os dois"));
    if (resend)
        return DoubtChoice::Resend;
    return markSent ? DoubtChoice::MarkSent : DoubtChoice::Skip;
}

// Desktop notifications only where a desktop session bus is known; a server has none.
std::unique_ptr<DesktopNotifier> makeNotifier() {
    // True for an unset variable as well as for one set to nothing.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return std::make_unique<NoDesktopNotifier>();
    return makeDesktopNotifier();
}

} // namespace

int runDispatch(CliSession& session, const CliArguments& arguments) {
    const qint32 campanha = campaignNumber(arguments.arguments.at(0));
    const DoubtChoice choice = doubtChoice(arguments);
    session.login();
    TBotDAO& dao = session.dao();
    const CampaignRef campaign{dao.codigo_cliente, campanha};
    if (const QString refusal = DispatchEngine::refusal(dao, campaign); !refusal.isEmpty())
        throw CliExit(refusal == DispatchEngine::PausedOrFinishedText ? exitcode::NothingToDo
                                                                      : exitcode::CampaignRefused,
                      refusal);
    if (!session.gateway().verificaConectado(dao.cnpj))
        throw CliExit(exitcode::OffLine, QStringLiteral("É necessário conectar primeiro!"));
    // Until here nothing was written, and a signal simply ends the process. From here on it
    // pauses the run instead.
    InterruptWatcher interrupts;

    auto notifier = makeNotifier();
    TerminalSink sink(interrupts, *notifier, arguments.quiet);
    sink.setDoubtChoice(choice);
    GatewayClient& gateway = session.gateway();
    DispatchEngine engine(dao, sink,
                          [&](const QString& fone, const QString& texto, const QString& img,
                              const QString& tipo, const QString& chave) {
                              return gateway.enviar(dao.fone, fone, texto, img, tipo, chave);
                          });
    engine.setConnectionCheck([&] { return gateway.verificaConectado(dao.cnpj); });
    engine.sendingGate().setOverrides(sendingoptions::overrides(arguments));
    engine.prepare();
    const DispatchOutcome outcome = engine.run(campaign);
    if (!sink.outputFailure().isEmpty())
        throw CliExit(
            exitcode::Error,
            sink.outputFailure() +
                QStringLiteral(" O disparo foi pausado: %1 de %2 contatos processados; os "
                               "demais continuam pendentes.")
                    .arg(sink.handled())
                    .arg(sink.pending()));
    switch (outcome) {
    case DispatchOutcome::Paused:
        return exitcode::Paused; // the run has said so, with its counts
    case DispatchOutcome::Refused:
        return exitcode::CampaignRefused; // the sink has shown why
    case DispatchOutcome::Stopped:
        return exitcode::Unfinished; // the sink has shown why
    case DispatchOutcome::EndedWithPending:
        return exitcode::Unfinished; // the sink has shown the summary
    case DispatchOutcome::Completed:
    case DispatchOutcome::NothingToSend:
    case DispatchOutcome::NotLoggedIn:
    case DispatchOutcome::AlreadyRunning:
        break;
    }
    return exitcode::Ok;
}

Command dispatchCommand() {
    Command command;
    command.name = u"dispatch"_s;
    command.synopsis = u"dispatch CAMPANHA"_s;
    command.summary = u"dispara uma campanha"_s;
    command.minArguments = 1;
    command.maxArguments = 1;
    command.options = {{u"reenviar-duvidosos"_s, false},
                       {u"marcar-duvidosos-enviados"_s, false},
                       {u"horario"_s, true},
                       {u"dias"_s, true},
                       {u"limite-diario"_s, true},
                       {u"variacao"_s, true}};
    command.help = QString::fromUtf8(Help);
    command.check = sendingoptions::check;
    command.runInSession = runDispatch;
    return command;
}
