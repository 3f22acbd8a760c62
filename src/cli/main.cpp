// kestrova-cli: the program without its windows, for servers, scheduled jobs and terminals.
#include "CliArguments.h"
#include "CliExit.h"
#include "CommandTable.h"
#include "Console.h"
#include "common/AppError.h"
#include "common/funcoes.h"
#include "platform/CoreDumps.h"
#include "platform/Interrupts.h"

#include <QCoreApplication>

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
            console::out(printedHelp(arguments, arguments.command));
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
