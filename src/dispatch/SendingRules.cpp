/*
 * Turns the texts of the four sending settings into one set of rules, and checks a single typed
 * setting by the same parsers. For a run, each text comes from the overrides or from ERP.INI, and
 * the first one a parser rejects ends the reading, so half-read rules are never returned.
 */
#include "SendingRules.h"

#include "DailyLimit.h"
#include "WaitVariation.h"
#include "common/AppError.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"

using namespace Qt::StringLiterals;

void SendingRules::check(const QString& key, const QString& value, const QString& label) {
    if (key == inikey::SendingHours)
        SendingWindow::checkHours(value, label);
    else if (key == inikey::SendingDays)
        SendingWindow::checkDays(value, label);
    else if (key == inikey::DailyLimit)
        (void)dailylimit::parse(value, label);
    else if (key == inikey::WaitVariation)
        (void)waitvariation::parse(value, label);
}

SendingRules SendingRules::read(const ErpIni& ini, const QHash<QString, QString>& overrides) {
    // An override that is present wins even when its text is empty, so an empty one can lift hours
    // or days that the file restricts.
    auto value = [&](const QString& key) {
        return overrides.contains(key) ? overrides.value(key) : ini.read(key);
    };
    try {
        SendingRules rules;
        rules.window = SendingWindow::parse(value(inikey::SendingHours), value(inikey::SendingDays),
                                            inikey::SendingHours, inikey::SendingDays);
        rules.dailyLimit = dailylimit::parse(value(inikey::DailyLimit), inikey::DailyLimit);
        rules.variation = waitvariation::parse(value(inikey::WaitVariation), inikey::WaitVariation);
        return rules;
    } catch (const AppError& error) {
        throw AppError(
            error.message() +
            u" Corrija-o no ERP.INI (%1) ou em Menu → Configuração → Configurações."_s.arg(
                ini.path()));
    }
}
