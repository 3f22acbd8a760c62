#pragma once

#include <QString>

// How the company's number stands at the gateway, as the window's label and kestrova-cli
// status show it.
[[nodiscard]] inline QString connectionStatusText(bool conectado) {
    return conectado ? QStringLiteral("ON LINE") : QStringLiteral("OFF LINE");
}
