/*
 * Lets four command-line options replace ERP.INI values for one run. The check tests each given
 * value under its key's rule; the overrides are collected without testing, so the check has to
 * come first.
 */
#include "SendingOptions.h"

#include "CliArguments.h"
#include "CliExit.h"
#include "common/AppError.h"
#include "dispatch/SendingRules.h"
#include "storage/IniKeys.h"

#include <array>
#include <utility>

namespace sendingoptions {

namespace {

// Keys are held by address, so building the table does not read strings that may be initialised
// later.
const std::array<std::pair<const char*, const QString*>, 4> Options{{
    {"horario", &inikey::SendingHours},
    {"dias", &inikey::SendingDays},
    {"limite-diario", &inikey::DailyLimit},
    {"variacao", &inikey::WaitVariation},
}};

} // namespace

void check(const CliArguments& arguments) {
    for (const auto& [option, key] : Options) {
        const QString name = QLatin1String(option);
        if (!arguments.has(name))
            continue;
        try {
            SendingRules::check(*key, arguments.option(name), QStringLiteral("--") + name);
        } catch (const AppError& error) {
            // Rethrown as UsageError so that main adds the usage reminder and returns the usage
            // exit code.
            throw UsageError(error.message());
        }
    }
}

QHash<QString, QString> overrides(const CliArguments& arguments) {
    QHash<QString, QString> result;
    for (const auto& [option, key] : Options)
        if (arguments.has(QLatin1String(option)))
            result.insert(*key, arguments.option(QLatin1String(option)));
    return result;
}

} // namespace sendingoptions
