#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The few options of the window program itself, handled before anything else starts (no
// window, no browser runtime). Every other argument is left to Qt and Qt WebEngine, which
// take options of their own from the same command line.
enum class ProgramAction { Run, Help, Version, Unknown };

struct ProgramRequest {
    ProgramAction action = ProgramAction::Run;
    QString option; // the argument that asked for it
};

// What `arguments` (without the program name) ask for. Only "-h", "--help", "-v" and
// "--version" are the program's; an argument that starts like the long ones but is not one of
// them ("--helpme", "--version=2") is Unknown. Values of Qt's own options and everything after
// "--webEngineArgs" (Chromium's switches) are not looked at.
[[nodiscard]] ProgramRequest programRequest(const QStringList& arguments);

// The help text: usage, what the program does, where ERP.INI is looked for and the file in
// use, and a pointer to kestrova-cli. Needs a QCoreApplication (the executable's folder).
[[nodiscard]] QString programHelp();

// Handles a help, version or unknown-option request: writes its text and gives the exit code
// (0, or 2 for an unknown option). Nothing when the program is to run.
[[nodiscard]] std::optional<int> handleProgramOptions(int argc, char** argv);
