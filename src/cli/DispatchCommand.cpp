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
#include "dispatch/GatewaySender.h"
#include "dispatch/SendingGate.h"

#include <memory>

namespace {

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
    if (const QString refusal = DispatchEngine::refusal(dao.con, campaign); !refusal.isEmpty())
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
    DispatchEngine engine({dao.con, dao.qdisparos, dao.ini()}, sink, gatewaysender::of(gateway));
    engine.setConnectionCheck(gatewaysender::connectionCheck(gateway));
    engine.sendingGate().setOverrides(sendingoptions::overrides(arguments));
    engine.prepare();
    const DispatchOutcome outcome =
        engine.run({campaign, dao.fone, dao.cnpj, Pacing::read(dao.con, campaign.empresa)});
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
