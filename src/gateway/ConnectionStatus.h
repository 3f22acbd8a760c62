#pragma once

#include <QString>

// How the company's number stands at the gateway, as the window's label and kestrova-cli
// status show it.
[[nodiscard]] inline QString connectionStatusText(bool connected) {
    return connected ? QStringLiteral("ON LINE") : QStringLiteral("OFF LINE");
}

// The same place when the check itself failed (no answer from the gateway, a refused token, a
// wrong address): the error's text goes with it as a tip.
[[nodiscard]] inline QString connectionErrorText() {
    return QStringLiteral("ERRO NO GATEWAY");
}
