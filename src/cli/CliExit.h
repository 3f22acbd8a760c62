#pragma once

#include <QString>
#include <exception>

// The tool's exit codes.
namespace exitcode {
constexpr int Ok = 0;
constexpr int Error = 1;
constexpr int Usage = 2;
constexpr int OffLine = 3;
constexpr int CampaignRefused = 4;
constexpr int Paused = 5;
constexpr int NotSent = 6;
constexpr int Unfinished = 7; // a dispatch stopped by failures, or ended with contacts pending
// A dispatch of a campaign that is paused or finished: nothing to do. Apart from the other
// refusals (4) so that a scheduled job can count it as success.
constexpr int NothingToDo = 8;
} // namespace exitcode

// Ends the command with `code`, after `message` (if any) on standard error.
class CliExit : public std::exception {
public:
    CliExit(int code, QString message) : m_code(code), m_message(std::move(message)) {}
    [[nodiscard]] int code() const noexcept { return m_code; }
    [[nodiscard]] const QString& message() const noexcept { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return "kestrova-cli exit"; }

private:
    int m_code;
    QString m_message;
};

// A command line the tool does not understand: exit 2 with a usage message.
class UsageError : public std::exception {
public:
    explicit UsageError(QString message) : m_message(std::move(message)) {}
    [[nodiscard]] const QString& message() const noexcept { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return "kestrova-cli usage"; }

private:
    QString m_message;
};
