#pragma once

#include "SendingWindow.h"

#include <QHash>
#include <QString>

class ErpIni;

// The sending rules of a run: the hours and days, the daily limit and the wait's variation.
struct SendingRules {
    SendingWindow window;
    int dailyLimit = 0; // 0: none
    int variation = 0;  // percent, 0 … 50

    // The rules in ERP.INI, where a value in `overrides` (by key, e.g. from kestrova-cli's
    // options) stands in for the file's. Throws AppError naming the key, the accepted form
    // and the file when a value is not valid.
    [[nodiscard]] static SendingRules read(const ErpIni& ini,
                                           const QHash<QString, QString>& overrides = {});

    // Throws AppError "`label` inválido: use …" when `value` is not valid for the ERP.INI
    // `key` (one of the four above).
    static void check(const QString& key, const QString& value, const QString& label);

    // Whether sending is restricted at all (hours, days or a limit).
    [[nodiscard]] bool restricted() const { return window.limited() || dailyLimit > 0; }
};
