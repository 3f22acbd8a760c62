#pragma once

#include <QList>
#include <QString>

class CliSession;
struct CliArguments;

// An option of a command, as given on the command line without its "--".
struct CommandOption {
    QString name;
    bool takesValue = false;
};

// One kestrova-cli command: what the parser needs to accept it, what the tool's help lists
// for it, its own help, and what runs it. Each command's file builds its value; the table
// (CommandTable.cpp) lists them all.
struct Command {
    QString name;
    QString synopsis; // its entry in the tool's help: the name and its arguments
    QString summary;  // the line beside it there
    int minArguments = 0;
    int maxArguments = 0;
    QList<CommandOption> options;
    QString help; // the command's own --help
    // Checks the parsed arguments and options before anything is read or sent; throws
    // UsageError. May be empty.
    void (*check)(const CliArguments& arguments) = nullptr;
    // Exactly one of the two runs it: `run` alone (no ERP.INI, no database needed), or
    // `runInSession` on the session the table opens first. Each returns the exit code and
    // throws the errors.
    int (*run)(const CliArguments& arguments) = nullptr;
    int (*runInSession)(CliSession& session, const CliArguments& arguments) = nullptr;

    [[nodiscard]] const CommandOption* option(const QString& optionName) const {
        for (const CommandOption& known : options)
            if (known.name == optionName)
                return &known;
        return nullptr;
    }
};
