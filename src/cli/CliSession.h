#pragma once

#include "CliArguments.h"
#include "gateway/GatewayClient.h"
#include "storage/SecretProtector.h"
#include "storage/uBotDAO.h"

#include <memory>

// The ERP.INI the command works on: --ini FILE, or the first of the program's own places.
// Throws CliExit (exit 1) when the file named by --ini does not exist.
[[nodiscard]] IniLocation iniLocation(const CliArguments& arguments);

// What every command stands on: ERP.INI read as the program reads it, the data module, the
// gateway client, and the company's login.
class CliSession {
public:
    // Throws CliExit (exit 1) when the ERP.INI named by --ini does not exist or a connection
    // setting in it is wrong, and UsageError when --user comes without --password-stdin and
    // standard input is no terminal to type the password on.
    explicit CliSession(const CliArguments& arguments);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Logs the company in: as --user with the password typed on the terminal or, with
    // --password-stdin, on the first line of standard input; or with the login the program
    // remembered. Throws CliExit (exit 1) when it fails. Never writes ERP.INI.
    void login();

    [[nodiscard]] TBotDAO& dao() { return *m_dao; }
    [[nodiscard]] GatewayClient& gateway() { return *m_gateway; }

private:
    const CliArguments& m_arguments;
    std::unique_ptr<SecretProtector> m_protector;
    std::unique_ptr<TBotDAO> m_dao;
    std::unique_ptr<GatewayClient> m_gateway;
};
