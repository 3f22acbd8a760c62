#include "CliArguments.h"

#include "CliExit.h"
#include "CommandTable.h"

namespace {

// The options of the tool itself, valid before or after any command.
const QList<CommandOption>& globalOptions() {
    static const QList<CommandOption> options{{QStringLiteral("ini"), true},
                                              {QStringLiteral("user"), true},
                                              {QStringLiteral("password-stdin"), false},
                                              {QStringLiteral("help"), false},
                                              {QStringLiteral("quiet"), false},
                                              {QStringLiteral("version"), false}};
    return options;
}

const CommandOption* findOption(const Command* command, const QString& name) {
    for (const CommandOption& known : globalOptions())
        if (known.name == name)
            return &known;
    return command ? command->option(name) : nullptr;
}

// A lone "-" and an empty string are plain words. Anything longer with a leading dash counts as an
// option, "--" and negative numbers included, which is why such a text has to follow "--".
bool isOption(const QString& arg) {
    return arg.size() > 1 && arg.startsWith(QLatin1Char('-'));
}

} // namespace

CliArguments parseArguments(const QStringList& arguments) {
    CliArguments result;
    // Options are taken wherever they stand, before or after the command's name; whether an
    // option belongs to the command is checked once the command is known.
    struct Pending {
        QString name;
        QString value;
    };
    QList<Pending> options;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (optionsEnded || !isOption(arg)) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h")) {
            options.append({QStringLiteral("help"), {}});
            continue;
        }
        if (arg == QLatin1String("-q")) {
            options.append({QStringLiteral("quiet"), {}});
            continue;
        }
        if (!arg.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("opção desconhecida: %1").arg(arg));
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        const CommandOption* known = findOption(nullptr, name);
        for (const Command& command : commandTable())
            if (!known)
                known = findOption(&command, name);
        if (!known)
            throw UsageError(QStringLiteral("opção desconhecida: --%1").arg(name));
        if (!known->takesValue) {
            if (equals >= 0)
                throw UsageError(QStringLiteral("a opção --%1 não leva valor").arg(name));
            options.append({name, {}});
        } else if (equals >= 0) {
            options.append({name, arg.mid(equals + 1)});
        } else if (i + 1 < arguments.size()) {
            options.append({name, arguments[++i]});
        } else {
            throw UsageError(QStringLiteral("falta o valor da opção --%1").arg(name));
        }
    }

    if (!positional.isEmpty())
        result.command = positional.takeFirst();
    result.arguments = positional;
    const Command* command = result.command.isEmpty() ? nullptr : &commandNamed(result.command);
    for (const Pending& option : options) {
        if (option.name == QLatin1String("ini")) {
            result.iniPath = option.value;
        } else if (option.name == QLatin1String("user")) {
            result.user = option.value;
            result.hasUser = true;
        } else if (option.name == QLatin1String("password-stdin")) {
            result.passwordStdin = true;
        } else if (option.name == QLatin1String("help")) {
            result.help = true;
        } else if (option.name == QLatin1String("version")) {
            result.version = true;
        } else if (option.name == QLatin1String("quiet")) {
            result.quiet = true;
        } else if (!command) {
            continue; // the missing command is the error to report
        } else if (!findOption(command, option.name)) {
            throw UsageError(QStringLiteral("a opção --%1 não é do comando %2")
                                 .arg(option.name, result.command));
        } else {
            result.options.insert(option.name, option.value);
        }
    }
    if (result.help || result.version)
        return result;
    if (!command)
        throw UsageError(QStringLiteral("falta o comando"));
    if (result.passwordStdin && !result.hasUser)
        throw UsageError(QStringLiteral("--password-stdin só vale com --user"));
    if (result.hasUser && result.user.isEmpty())
        throw UsageError(QStringLiteral("--user precisa de um nome"));
    const auto count = result.arguments.size();
    if (count < command->minArguments || count > command->maxArguments)
        throw UsageError(QStringLiteral("número errado de argumentos para %1").arg(result.command));
    if (command->check)
        command->check(result);
    return result;
}

// Does not end in a line break, unlike the help texts.
QString usageReminder() {
    return QStringLiteral("Uso: kestrova-cli [--ini ARQUIVO] [--user NOME [--password-stdin]] "
                          "[--quiet] COMANDO [ARGUMENTOS]\n"
                          "Veja \"kestrova-cli --help\".");
}

// parseArguments does not call this, so "dispatch abc" gets through parsing and fails only when
// the number is asked for here. Base 10 is fixed, so "0x10" is refused, as is anything above
// 2147483647. Zero and negative numbers are returned as they are.
qint32 campaignNumber(const QString& argument) {
    bool ok = false;
    const qint32 number = argument.toInt(&ok, 10);
    if (!ok)
        throw UsageError(QStringLiteral("CAMPANHA deve ser um número inteiro: %1").arg(argument));
    return number;
}
