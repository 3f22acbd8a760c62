// kestrova-cli: the program without its windows, for servers, scheduled jobs and terminals.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "common/AppError.h"
#include "common/funcoes.h"
#include "platform/CoreDumps.h"
#include "platform/Interrupts.h"
#include "storage/IniLocation.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The end of the main help: where ERP.INI is looked for and the file this run would use.
QString iniInUse(const CliArguments& arguments) {
    QString text =
        QStringLiteral("\nArquivo de configuração: o primeiro ERP.INI que existir entre\n");
    for (const QString& place : IniLocation::searchOrder(QCoreApplication::applicationDirPath()))
        text += QStringLiteral("  ") + place + QLatin1Char('\n');
    const IniLocation location = arguments.iniPath.isEmpty() ? IniLocation::forThisProgram()
                                                             : IniLocation::at(arguments.iniPath);
    text += QStringLiteral("Em uso: ") + QFileInfo(location.readPath).absoluteFilePath();
    if (!location.found)
        text += QStringLiteral(" (não existe: valem os padrões)");
    return text + QLatin1Char('\n');
}

QString help(const CliArguments& arguments, const QString& topic) {
    const QString text = helpText(topic);
    return text == helpText(QString()) ? text + iniInUse(arguments) : text;
}

int runCommand(const CliArguments& arguments) {
    if (arguments.command == QLatin1String("help")) {
        const QString topic = arguments.arguments.value(0);
        if (!topic.isEmpty() && topic != QLatin1String("help") &&
            helpText(topic) == helpText(QString()))
            throw UsageError(QStringLiteral("comando desconhecido: %1").arg(topic));
        console::out(help(arguments, topic));
        return exitcode::Ok;
    }
    if (arguments.command == QLatin1String("protect"))
        return runProtect(arguments);
    CliSession session(arguments);
    if (arguments.command == QLatin1String("status"))
        return runStatus(session, arguments);
    if (arguments.command == QLatin1String("campaigns"))
        return runCampaigns(session, arguments);
    if (arguments.command == QLatin1String("send"))
        return runSend(session, arguments);
    if (arguments.command == QLatin1String("dispatch"))
        return runDispatch(session, arguments);
    if (arguments.command == QLatin1String("preview"))
        return runPreview(session, arguments);
    return runReport(session, arguments);
}

} // namespace

int main(int argc, char* argv[]) {
    // Before anything holds a secret: a crash leaves no copy of the process's memory.
    const QString coreProblem = coredumps::forbid();
    // A closed pipe shows up as a failed write, reported and ended with exit 1, instead of
    // killing the process in the middle of a dispatch.
    interrupts::ignoreBrokenPipe();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-cli"));
    QCoreApplication::setApplicationVersion(VersaoExe());
    if (!coreProblem.isEmpty())
        console::errLine(QStringLiteral("kestrova-cli: aviso: não foi possível impedir cópias da "
                                        "memória em caso de falha (core dumps): ") +
                         coreProblem);
    try {
        const CliArguments arguments = parseArguments(QCoreApplication::arguments().mid(1));
        if (arguments.help) {
            console::out(help(arguments, arguments.command));
            return exitcode::Ok;
        }
        if (arguments.version) {
            console::outLine(QStringLiteral("kestrova-cli ") + VersaoExe());
            return exitcode::Ok;
        }
        return runCommand(arguments);
    } catch (const UsageError& e) {
        console::errLine(QStringLiteral("kestrova-cli: ") + e.message());
        console::errLine(usageReminder());
        return exitcode::Usage;
    } catch (const CliExit& e) {
        if (!e.message().isEmpty())
            console::errLine(e.message());
        return e.code();
    } catch (const std::exception& e) {
        console::errLine(errorText(e));
        return exitcode::Error;
    }
}
