#include "CommandTable.h"

#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"

// A new command is its own file (building its Command, help included), one entry here, its
// line in Commands.h and its file in CMakeLists.txt; the parser, the tool's help and the
// manual page test find it through this table.
const QList<Command>& commandTable() {
    static const QList<Command> table{statusCommand(),   campaignsCommand(), sendCommand(),
                                      dispatchCommand(), reportCommand(),    previewCommand(),
                                      protectCommand(),  helpCommand()};
    return table;
}

const Command* findCommand(const QString& name) {
    for (const Command& command : commandTable())
        if (command.name == name)
            return &command;
    return nullptr;
}

const Command& commandNamed(const QString& name) {
    if (const Command* command = findCommand(name))
        return *command;
    QStringList names;
    for (const Command& command : commandTable())
        names << command.name;
    const QString last = names.takeLast();
    throw UsageError(QStringLiteral("comando desconhecido: %1 (os comandos são %2 e %3)")
                         .arg(name, names.join(QStringLiteral(", ")), last));
}

int runCommand(const CliArguments& arguments) {
    const Command& command = commandNamed(arguments.command);
    if (command.run)
        return command.run(arguments);
    CliSession session(arguments);
    return command.runInSession(session, arguments);
}
