#pragma once

#include "Command.h"

#include <QList>

struct CliArguments;

// Every command of kestrova-cli, in the order of the tool's help.
[[nodiscard]] const QList<Command>& commandTable();

// The command of that name, or null.
[[nodiscard]] const Command* findCommand(const QString& name);
// The command of that name. Throws UsageError ("comando desconhecido") for any other name.
[[nodiscard]] const Command& commandNamed(const QString& name);

// Runs the parsed command: opens the session first when the command needs one. Returns the
// exit code; throws UsageError for a name the table does not hold, and the command's errors.
int runCommand(const CliArguments& arguments);

// The help of the tool (empty or unknown `command`) or of one command.
[[nodiscard]] QString helpText(const QString& command);
// The help as printed: the tool's help ends with the ERP.INI files it looks for and the one
// this run would use.
[[nodiscard]] QString printedHelp(const CliArguments& arguments, const QString& command);
