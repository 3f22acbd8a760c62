#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The command line: global options, the command, its arguments and its options.
//   kestrova-cli [--ini FILE] [--user NAME [--password-stdin]] COMMAND [ARGS]
// Options may stand anywhere, as "--name value" or "--name=value"; "--" ends them, so that
// a text starting with "-" can be sent.
struct CliArguments {
    QString iniPath; // empty: ERP.INI beside the executable
    QString user;    // empty: the remembered login
    bool hasUser = false;
    bool passwordStdin = false;
    bool help = false;
    bool version = false;
    bool quiet = false; // only errors, warnings and the final summary
    QString command;    // empty with --help or --version alone
    QStringList arguments;
    QHash<QString, QString> options; // the command's own options, by name without "--"

    [[nodiscard]] bool has(const QString& option) const { return options.contains(option); }
    [[nodiscard]] QString option(const QString& name) const { return options.value(name); }
};

// Parses the arguments after the program name, with the commands of the table
// (CommandTable.h) and their checks. Throws UsageError for an unknown command or option, a
// missing option value, the wrong number of arguments, or what a command's check refuses.
[[nodiscard]] CliArguments parseArguments(const QStringList& arguments);

// The one-line usage reminder printed with a usage error.
[[nodiscard]] QString usageReminder();

// A campaign number argument. Throws UsageError when it is not a whole number.
[[nodiscard]] qint32 campaignNumber(const QString& argument);
