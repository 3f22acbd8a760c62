#pragma once

class CliSession;
struct CliArguments;

// The commands. Each logs in, does its work and returns the exit code; errors are thrown.
int runStatus(CliSession& session, const CliArguments& arguments);
int runCampaigns(CliSession& session, const CliArguments& arguments);
int runSend(CliSession& session, const CliArguments& arguments);
int runDispatch(CliSession& session, const CliArguments& arguments);
int runReport(CliSession& session, const CliArguments& arguments);
int runPreview(CliSession& session, const CliArguments& arguments);
// Works on ERP.INI alone: no login, no database.
int runProtect(const CliArguments& arguments);
